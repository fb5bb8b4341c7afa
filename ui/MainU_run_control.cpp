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

#include "display/run_history.h"
#include "display/run_refresh.h"
#include "text/mask_list.h"
#include "ui/MainU.h"
#include "ui/directory_tree.h"
#include "ui/drive_list.h"
#include "ui/engine_text.h"

using morvick::ButtonTag;
using morvick::RunState;

namespace {

// The tags under which the run waits for the user (paused, done, or waiting
// for Start), rather than running a phase.
bool waitsForUser(ButtonTag tag) {
    return tag == ButtonTag::Continue || tag == ButtonTag::Close || tag == ButtonTag::Start;
}

}  // namespace

void TMain::Button1Click() {
    if (!UiLock) return;  // not shown yet, or already hidden
    QMutexLocker hold(UiLock.get());
    if (!Run.active() && Button1Tag != ButtonTag::Info) {
        ShowRunState();
        return;
    }
    switch (Button1Tag) {
        case ButtonTag::Info: startInfo(); break;
        case ButtonTag::Continue: continueRun(); break;
        case ButtonTag::PauseSurvey:
        case ButtonTag::PauseTest: pauseRun(); break;
        case ButtonTag::Close: close(); break;
        case ButtonTag::Start: startTest(); break;
    }
}

void TMain::startInfo() {
    runStartedAt_ = QDateTime::currentDateTime();
    Figures.beginInfo();
    morvick::ParseMasks(toEngineText(Edit1->text()), *MaskList);
    coldRun_ = ReadPastCache->isChecked() && ReadPastCache->isEnabled();
    ClearFigures();
    runChoice_ = morvick::RunChoice{toEngineText(StaticText2->text()), *MaskList, CheckBox1->isChecked()};
    runLog_.begin(toEngineText(StaticText2->text()), *MaskList, CheckBox1->isChecked(), coldRun_,
                  morvick::refreshTick());
    lastResult_.reset();
    clearFailures();
    morvick::WorkOptions options = withSpeedGraph(morvick::evictingOptions(coldRun_));
    options.oneFileSystem = OneFileSystem->isChecked();
    options.followLinksOut = FollowLinks->isChecked();
    // Read once here: a change of the menu during the run is for the next.
    options.readers = chosenReaders();
    runReaders_ = options.readers;
    // The history may lie in the measured tree; it is not part of it. Only
    // its path here: the worker looks it up.
    options.ownFiles = std::make_shared<morvick::OwnFiles>();
    std::string unused;
    if (std::string history = morvick::historyFilePath(unused); !history.empty())
        options.ownFiles->add(std::move(history));
    Run.startSurvey(toEngineText(StaticText2->text()), *MaskList, CheckBox1->isChecked(), std::move(options));
    showRunState(RunState::Calculating);
}

void TMain::continueRun() {
    // The phase the pause was taken in, not whether the survey is marked
    // over: Start, Pause and Continue can all land before that mark.
    Figures.continueRun(morvick::refreshTick(), Run.pausedPhase() == RunState::Testing);
    Timer1Timer();
    if (!Run.active()) return;
    if (const auto phase = Run.continueRun()) {
        runLog_.continued(morvick::refreshTick());
        showRunState(*phase);
    }
}

void TMain::pauseRun() {
    if (!Run.pause()) {
        // The worker finished the phase just before the click: show where it
        // is instead, and the run goes on as if nobody had clicked.
        Timer1Timer();
        return;
    }
    runLog_.paused(morvick::refreshTick());
    if (Run.pausedPhase() == RunState::Testing) {
        Figures.pauseTest(morvick::refreshTick());
        Timer1Timer();
    }
    ShowRunState();
}

void TMain::startTest() {
    const morvick::ProgressRecord& r = Run.worker()->progress();
    Figures.beginTest(morvick::refreshTick(), r.TotalSize.load(std::memory_order_relaxed),
                      r.CurSize.load(std::memory_order_relaxed));
    speedGraphTestStarts();
    showProgressBars();
    if (Run.startTest()) {
        runLog_.testStarted();
        showRunState(RunState::Testing);
    }
}

void TMain::discardWorker() {
    // Never waits: a worker stuck in a read finishes it on its own later.
    keepRunResult();
    Run.discard();
    ShowRunState();
    setStatusText("Ready to get information");
    Figures.progressTotalPosition = 0;
    Figures.progressCurrentPosition = 0;
    showProgressBars();
}

void TMain::DirectoryListBox1Change() {
    StaticText2->setText(DirectoryListBox1->directory());
    if (Run.active() && !waitsForUser(Button1Tag)) {
        discardWorker();
        Figures.beginInfo();
    }
}

// Runs once the directory list has entered the new drive (TMain::chooseDrive).
void TMain::DriveComboBox1Change() {
    if (Run.active() && waitsForUser(Button1Tag)) discardWorker();
}

bool TMain::FormCloseQuery() {
    if (closeConfirmed_ || !Run.active()) return true;
    const RunState s = *Run.state();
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
    if (Run.active() && (Button1Tag == ButtonTag::PauseSurvey || Button1Tag == ButtonTag::PauseTest))
        Button1Click();
    closeConfirmed_ = true;
    close();
}

void TMain::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        // A run still there (paused, waiting for Start, or let go by the
        // close question) goes to the history as it stands.
        closing_ = true;
        if (Run.active()) keepRunResult();
        event->accept();
    } else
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
