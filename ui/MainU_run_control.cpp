// Run control: what a click of Button1 does in each state, when a change of
// the choice abandons a run, and the question asked on closing mid-run.

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>

#include "platform/tick.h"
#include "text/mask_list.h"
#include "ui/MainU.h"
#include "ui/directory_tree.h"
#include "ui/drive_list.h"
#include "ui/engine_text.h"

using morvick::RunState;

namespace {

std::int64_t now() { return static_cast<std::int64_t>(morvick::platform::tickMs()); }

}  // namespace

void TMain::Button1Click() {
    if (!UiLock) return;  // not shown yet, or already hidden
    QMutexLocker hold(UiLock.get());
    if (!Worker && Button1Tag != 0) {
        ShowRunState();
        return;
    }
    switch (Button1Tag) {
        case 0: startInfo(); break;
        case 1: continueRun(); break;
        case 2: pauseRun(RunState::Calculating); break;
        case 3: pauseRun(RunState::Testing); break;
        case 4: close(); break;
        case 5: startTest(); break;
        default: break;
    }
}

void TMain::startInfo() {
    Figures.beginInfo();
    morvick::ParseMasks(toEngineText(Edit1->text()), *MaskList);
    coldRun_ = ReadPastCache->isChecked() && ReadPastCache->isEnabled();
    Worker = std::make_unique<morvick::TWorkThread>(toEngineText(StaticText2->text()), *MaskList,
                                                    CheckBox1->isChecked(), morvick::WorkOptions{coldRun_});
    Worker->setState(RunState::Calculating);
    ShowRunState();
    ClearFigures();
    Worker->Resume();
}

void TMain::continueRun() {
    const bool pausedDuringTest = Worker->progress().SurveyDone.load(std::memory_order_acquire);
    Figures.continueRun(now(), pausedDuringTest);
    Timer1Timer();
    if (!Worker) return;
    Worker->setState(pausedDuringTest ? RunState::Testing : RunState::Calculating);
    ShowRunState();
    Worker->Resume();
}

void TMain::pauseRun(RunState phase) {
    if (!Worker->pauseFrom(phase)) {
        // The worker finished the phase just before the click: show where it
        // is instead, and the run goes on as if nobody had clicked.
        Timer1Timer();
        return;
    }
    if (phase == RunState::Testing) {
        Figures.pauseTest(now());
        Timer1Timer();
    }
    ShowRunState();
}

void TMain::startTest() {
    const morvick::ProgressRecord& r = Worker->progress();
    Figures.beginTest(now(), r.TotalSize.load(std::memory_order_relaxed), r.CurSize.load(std::memory_order_relaxed));
    showProgressBars();
    Worker->setState(RunState::Testing);
    ShowRunState();
    Worker->Resume();
}

void TMain::discardWorker() {
    // Never waits: a worker stuck in a read finishes it on its own later.
    Worker.reset();
    ShowRunState();
    setStatusText("Ready to get information");
    Figures.progressTotalPosition = 0;
    Figures.progressCurrentPosition = 0;
    showProgressBars();
}

void TMain::abandonRun() { discardWorker(); }

void TMain::DirectoryListBox1Change() {
    StaticText2->setText(DirectoryListBox1->directory());
    if (Worker && Button1Tag != 1 && Button1Tag != 4 && Button1Tag != 5) {
        abandonRun();
        Figures.beginInfo();
    }
}

// Runs once the directory list has entered the new drive (TMain::chooseDrive).
void TMain::DriveComboBox1Change() {
    if (Worker && (Button1Tag == 1 || Button1Tag == 4 || Button1Tag == 5)) abandonRun();
}

bool TMain::FormCloseQuery() {
    if (closeConfirmed_ || !Worker) return true;
    const RunState s = Worker->state();
    if (s != RunState::Calculating && s != RunState::Testing) return true;
    if (!closeQuestion_) {
        QMessageBox* q = openBox(QMessageBox::Warning, "Warning", "The Morvick is working. Are you shure?",
                                 QMessageBox::Yes | QMessageBox::No);
        connect(q, &QMessageBox::buttonClicked, this,
                [this, q](QAbstractButton* b) { closeQuestionAnswered(q->standardButton(b) == QMessageBox::Yes); });
        closeQuestion_ = q;
    }
    return false;
}

void TMain::closeQuestionAnswered(bool yes) {
    if (!yes) return;
    // Only a Pause is wanted here: while the question was open the phase may
    // have ended and the button moved on to Start or Info, which must not run.
    if (Worker && (Button1Tag == 2 || Button1Tag == 3)) Button1Click();
    closeConfirmed_ = true;
    close();
}

void TMain::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

QMessageBox* TMain::openBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons) {
    auto* box = new QMessageBox(icon, title, text, buttons, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}
