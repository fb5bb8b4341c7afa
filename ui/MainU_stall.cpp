// A run that stops moving, in the window: a status panel while no answer has
// come from the disk or share for a while, with the path waited on as its
// tooltip, and a pause that the worker cannot reach yet said as such. What
// counts as a stall is the display model's (display/stall_watch.h), the same
// as the command line's.

#include <QLabel>
#include <QStatusBar>

#include "display/stall_watch.h"
#include "ui/MainU.h"
#include "ui/engine_text.h"

void TMain::buildStallPanel() { StallPanel = addStatusPanel("StallPanel"); }

void TMain::showStall() {
    const morvick::StallWatch& watch = Figures.stall;
    const std::string text = Run.active() ? watch.text() : std::string();
    if (text.empty()) {
        StallPanel->hide();
        StallPanel->clear();
        StallPanel->setToolTip(QString());
        StallPanel->setAccessibleDescription(QString());
    } else {
        StallPanel->setText(QString::fromStdString(text));
        StallPanel->setToolTip(fromEngineText(watch.path()));
        StallPanel->setAccessibleDescription(StallPanel->toolTip());
        StallPanel->show();
    }
    if (!Run.active() || Button1Tag != morvick::ButtonTag::Continue) return;
    // Paused: the pause takes only once the worker's call has returned.
    const QString waits = QString::fromUtf8(morvick::StallWatch::pauseWaitsStatus);
    if (watch.pauseWaits())
        setStatusText(waits);
    else if (statusText() == waits)
        setStatusText(QString::fromStdString(morvick::runStateText(morvick::RunState::Paused)->status));
}
