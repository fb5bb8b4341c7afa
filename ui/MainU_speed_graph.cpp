// The speed graph's side of the main window: its menu item, the run's file
// observer, and the refresh tick's feed of the chart data.

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMenu>

#include "ui/MainU.h"
#include "ui/engine_text.h"
#include "ui/speed_graph_window.h"

void TMain::addSpeedGraphItem() {
    QAction* item = viewMenu()->addAction("&Speed graph", this, [this] { showSpeedGraph(); });
    item->setObjectName("SpeedGraphItem");
}

void TMain::showSpeedGraph() {
    if (!SpeedGraph) {
        SpeedGraph = new TSpeedGraph(this);
        SpeedGraph->setRun(speedGraphRun_);
    }
    SpeedGraph->show();
    SpeedGraph->raise();
    SpeedGraph->activateWindow();
    SpeedGraph->showData(SpeedChart, true);
}

morvick::WorkOptions TMain::withSpeedGraph(morvick::WorkOptions options) {
    // Every run is observed, so the graph opened mid-test has all its files.
    options.fileObserver = SpeedChart.observeNewRun();
    return options;
}

void TMain::speedGraphTestStarts() {
    SpeedChart.beginTest();
    const morvick::TWorkThread* w = Run.worker();
    // The run's own directory, which the directory field may no longer show.
    const QString dir = w ? QDir::toNativeSeparators(fromEngineText(w->startDir())) : StaticText2->text();
    const QDateTime now = QDateTime::currentDateTime();
    QString name = reportFileName(dir, now, "png");
    // "folder-2026-12-17-1309.png" as the report's, the graph's named in it.
    name.insert(name.size() - now.toString("-yyyy-MM-dd-HHmm.png").size(), "-speed-graph");
    speedGraphRun_ = GraphRun{dir, now, coldRun_, name};
    if (SpeedGraph) {
        SpeedGraph->setRun(speedGraphRun_);
        SpeedGraph->showData(SpeedChart, true);
    }
}

void TMain::speedGraphTick(bool last) {
    // The figures' own test time (halts taken off) and bytes, as just shown.
    SpeedChart.refresh(Figures.Elapsed, Figures.progressTotalPosition, last);
    if (SpeedGraph && SpeedGraph->isVisible()) SpeedGraph->showData(SpeedChart, last);
}

void TMain::speedGraphHeld() {
    // Never waits for the observer's lock; a paused worker does not hold it.
    SpeedChart.refresh(Figures.Elapsed, Figures.progressTotalPosition, false);
    if (SpeedGraph && SpeedGraph->isVisible()) SpeedGraph->showData(SpeedChart, true);
}
