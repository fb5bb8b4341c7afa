// View > Status details…: the status bar's panels said whole, for a bar too
// narrow for them and for readers that do not hover.

#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include "ui/MainU.h"
#include "ui/status_details.h"

void TMain::addStatusDetailsItem() {
    QAction* item = viewMenu()->addAction("Status &details…", this, [this] { StatusDetailsClick(); });
    item->setObjectName("StatusDetailsItem");
}

void TMain::StatusDetailsClick() {
    if (!StatusDetails) StatusDetails = new TStatusDetails(this);
    StatusDetails->showPanels(statusBar());
    StatusDetails->show();
    StatusDetails->raise();
    StatusDetails->activateWindow();
}

void TMain::showStatusDetails() {
    if (StatusDetails && StatusDetails->isVisible()) StatusDetails->showPanels(statusBar());
}
