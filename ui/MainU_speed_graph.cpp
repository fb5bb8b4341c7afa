// The speed graph's side of the main window: its menu item, the run's file
// observer, and the refresh tick's feed of the chart data.

#include <QMenu>

#include "ui/MainU.h"
#include "ui/speed_graph_window.h"

void TMain::addSpeedGraphItem() {
    QAction* item = viewMenu()->addAction("&Speed graph", this, [this] { showSpeedGraph(); });
    item->setObjectName("SpeedGraphItem");
}

void TMain::showSpeedGraph() {
    if (!SpeedGraph) SpeedGraph = new TSpeedGraph(this);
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
    if (SpeedGraph) SpeedGraph->showData(SpeedChart, true);
}

void TMain::speedGraphTick(bool last) {
    // The figures' own test time (halts taken off) and bytes, as just shown.
    SpeedChart.refresh(Figures.Elapsed, Figures.progressTotalPosition, last);
    if (SpeedGraph && SpeedGraph->isVisible()) SpeedGraph->showData(SpeedChart, last);
}
