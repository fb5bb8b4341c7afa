// A run that waits for Start or Continue keeps what it was started with
// while the window's fields show a new choice: a status panel says what the
// button will read, its tooltip the masks and recursion of both. Only the
// fields are compared, never the file system.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

#include "display/waiting_run.h"
#include "text/mask_list.h"
#include "ui/MainU.h"
#include "ui/engine_text.h"

void TMain::buildWaitingRunPanel() { WaitingRunPanel = addStatusPanel("WaitingRunPanel"); }

morvick::RunChoice TMain::shownChoice() const {
    morvick::RunChoice c;
    c.directory = toEngineText(StaticText2->text());
    morvick::ParseMasks(toEngineText(Edit1->text()), c.masks);
    c.recursive = CheckBox1->isChecked();
    return c;
}

void TMain::showWaitingRun() {
    if (!WaitingRunPanel) return;  // not built yet
    std::optional<morvick::WaitingRunNote> note;
    if (Run.active()) note = morvick::waitingRunNote(Button1Tag, Run.pausedPhase(), runChoice_, shownChoice());
    if (!note) {
        if (WaitingRunPanel->isVisible() || !WaitingRunPanel->text().isEmpty()) {
            WaitingRunPanel->hide();
            WaitingRunPanel->clear();
            WaitingRunPanel->setToolTip(QString());
            WaitingRunPanel->setAccessibleDescription(QString());
        }
        return;
    }
    const QString text = fromEngineText(note->text);
    if (WaitingRunPanel->text() != text) WaitingRunPanel->setText(text);
    WaitingRunPanel->setToolTip(fromEngineText(note->tooltip));
    WaitingRunPanel->setAccessibleDescription(WaitingRunPanel->toolTip());
    WaitingRunPanel->show();
}
