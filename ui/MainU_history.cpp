// View > History…: the runs of the history file in a window of their own.

#include <QAction>
#include <QMenu>

#include "ui/MainU.h"
#include "ui/history_window.h"

void TMain::addHistoryItem() {
    QAction* item = viewMenu()->addAction("&History…", this, [this] { showHistory(); });
    item->setObjectName("HistoryItem");
}

void TMain::showHistory() {
    if (!HistoryWindow) HistoryWindow = new THistoryWindow(this);
    HistoryWindow->reload();
    HistoryWindow->show();
    HistoryWindow->raise();
    HistoryWindow->activateWindow();
}
