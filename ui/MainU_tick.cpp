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

#include "platform/tick.h"
#include "text/progress_scale.h"
#include "text/run_state_text.h"
#include "ui/About_u.h"
#include "ui/MainU.h"
#include "ui/engine_text.h"

using morvick::RunState;

namespace {

std::int64_t now() { return static_cast<std::int64_t>(morvick::platform::tickMs()); }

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

void TMain::ShowRunState() {
    const auto t = morvick::runStateText(Worker ? std::optional(Worker->state()) : std::nullopt);
    if (!t) return;
    Button1->setText(text(t->caption));
    Button1Tag = t->tag;
    if (!t->status.empty()) setStatusText(text(t->status));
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

void TMain::showWorkerError() {
    const QString message = text(Worker->progress().error());
    discardWorker();
    openBox(QMessageBox::Critical, "Tolvane Morvick", message);
}

void TMain::Timer1Timer() {
    if (Tag == 0) {
        Tag = 1;
        return;
    }
    if (Tag == 1) {
        Timer1->setInterval(50);
        if (About && About->isSplash()) About->hide();
        Tag = 2;
    }
    if (!Worker || !UiLock) return;

    QMutexLocker hold(UiLock.get());
    morvick::ProgressRecord& r = Worker->progress();
    if (r.failed()) {
        showWorkerError();
        return;
    }
    auto showSurvey = [&] {
        Figures.ShowSurveyFigures(r.TotalDirs.load(std::memory_order_relaxed),
                                  r.TotalFiles.load(std::memory_order_relaxed),
                                  r.TotalSize.load(std::memory_order_relaxed));
    };
    auto showCurrent = [&] {
        std::string dir, file;
        r.currentItem(dir, file);
        Figures.ShowCurrentItem(dir, file);
    };
    switch (Worker->state()) {
        case RunState::Calculating:
            showSurvey();
            showCurrent();
            showFigureTexts();
            break;
        case RunState::Testing:
            Figures.NowTick = now();
            Figures.ShowTestFigures(morvick::takeTestSample(r), now());
            showCurrent();
            showFigureTexts();
            showProgressBars();
            break;
        case RunState::Completed:
            Figures.NowTick = now();
            Figures.ShowTestFigures(morvick::takeTestSample(r), now());
            showFigureTexts();
            discardWorker();
            setStatusText("Work Completed");
            break;
        case RunState::ReadyToTest:
            ShowRunState();
            showSurvey();
            showFigureTexts();
            break;
        case RunState::Idle:
        case RunState::Paused:
            break;
    }
}
