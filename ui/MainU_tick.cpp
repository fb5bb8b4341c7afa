// The refresh tick: start-up stages, the figures of a running worker, and the
// end of a completed or failed run. It reads the worker's progress record as
// it stands and never waits for the worker.

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "display/progress_scale.h"
#include "display/run_refresh.h"
#include "display/run_state_text.h"
#include "ui/About_u.h"
#include "ui/MainU.h"
#include "ui/engine_text.h"

namespace {

void setBar(QProgressBar* bar, std::int64_t maximum, std::int64_t position) {
    const morvick::ScaledBar v = morvick::scaleForBar(maximum, position);
    // An empty range would make the bar a busy indicator; show it empty.
    const int top = v.maximum > 0 ? v.maximum : 1;
    if (bar->maximum() == top && bar->value() == v.position) return;
    // A progress bar repaints itself at once, inside this call, whenever its
    // value moves visibly: 1 to 2 ms a bar under X, most of the tick. Held
    // back, it is painted with the figures' texts in the loop's next update.
    bar->setUpdatesEnabled(false);
    bar->setRange(0, top);
    bar->setValue(v.position);
    bar->setUpdatesEnabled(true);
}

QString text(const std::string& s) { return QString::fromStdString(s); }
QString name(const std::string& s) { return fromEngineText(s); }

}  // namespace

void TMain::ShowRunState() { showRunState(Run.state()); }

void TMain::showRunState(std::optional<morvick::RunState> state) {
    const auto t = morvick::runStateText(state);
    if (!t) return;
    Button1->setText(text(t->caption));
    Button1Tag = t->tag;
    if (!t->status.empty()) setStatusText(text(t->status));
    showStall();
    showWaitingRun();
    showStatusDetails();
    enableSaveReport();
}

void TMain::ClearFigures() {
    Figures.ClearFigures();
    showFigureTexts();
}

void TMain::showFigureTexts() {
    const morvick::RunFigures& f = Figures;
    STotalDirs->setText(text(f.STotalDirs));
    STotalFiles->setText(text(f.STotalFiles));
    STotalSize->setText(text(f.STotalSize));
    STotalTime->setText(text(f.STotalTime));
    SPrDirs->setText(text(f.SPrDirs));
    SPrFiles->setText(text(f.SPrFiles));
    SPrSize->setText(text(f.SPrSize));
    SPrTime->setText(text(f.SPrTime));
    SAverTime->setText(text(f.SAverTime));
    SMaxTime->setText(text(f.SMaxTime));
    SCurTime->setText(text(f.SCurTime));
    SSpeed->setText(text(f.SSpeed));
    SMaxSpeed->setText(text(f.SMaxSpeed));
    SCurSpeed->setText(text(f.SCurSpeed));
    SDirectoryProcessed->setText(name(f.SDirectoryProcessed));
    SFileProcessed->setText(name(f.SFileProcessed));
}

void TMain::showProgressBars() {
    setBar(ProgressTotal, Figures.progressTotalMaximum, Figures.progressTotalPosition);
    setBar(ProgressCurrent, Figures.progressCurrentMaximum, Figures.progressCurrentPosition);
}

void TMain::showWorkerError(const QString& message) {
    discardWorker();
    openBox(QMessageBox::Critical, "Tolvane Morvick", message);
}

void TMain::Timer1Timer() {
    if (Tag == TickStage::Starting) {
        Tag = TickStage::Settling;
        return;
    }
    if (Tag == TickStage::Settling) {
        Timer1->setInterval(50);
        if (About && About->isSplash()) About->hide();
        Tag = TickStage::Running;
    }
    if (!Run.active() || !UiLock) return;

    QMutexLocker hold(UiLock.get());
    const morvick::RefreshResult step = morvick::refreshRun(Figures, Run);
    showFailures();
    showStall();
    showWaitingRun();
    showStatusDetails();
    if (step.failed) {
        runLog_.stoppedOnError(step.error);
        showWorkerError(text(step.error));
        return;
    }
    if (step.readyToTest) {
        runLog_.surveyEnded(morvick::refreshTick());
        ShowRunState();
    }
    if (step.texts) showFigureTexts();
    if (step.bars) showProgressBars();
    if (step.bars || step.completed) {
        runLog_.testRefreshed(*Run.worker());
        speedGraphTick(step.completed);
    } else if (Run.state() == morvick::RunState::Paused && Run.pausedPhase() == morvick::RunState::Testing)
        speedGraphHeld();
    if (step.completed) {
        discardWorker();
        setStatusText(morvick::RefreshResult::completedStatus);
    }
}
