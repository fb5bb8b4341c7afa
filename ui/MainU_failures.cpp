// The run's failures in the window: the count beside the status, and the
// list of what failed, both fed on the tick from the worker's failure record
// (its counters and kept table are read without waiting).

#include <QStatusBar>

#include "display/failure_count_text.h"
#include "ui/MainU.h"
#include "ui/failure_list.h"
#include "ui/failure_panel.h"

void TMain::buildFailurePanel() {
    StatusPanel1 = new TFailurePanel(statusBar());
    statusBar()->addWidget(StatusPanel1, 1);
    connect(StatusPanel1, &TFailurePanel::clicked, this, [this] { FailuresMenuClick(); });
    FailureList = new TFailureList(this);
}

void TMain::showFailures() {
    if (const morvick::TWorkThread* w = Run.worker()) {
        const morvick::FailureRecord& record = w->progress().Failures;
        StatusPanel1->showCount(QString::fromStdString(morvick::failureCountText(record, runLog_.isTestStarted())));
        FailureList->addFrom(record);
    } else if (lastResult_) {
        StatusPanel1->showCount(
            QString::fromStdString(morvick::failureCountText(lastResult_->failures, lastResult_->testStarted)));
        FailureList->addFrom(lastResult_->failed, lastResult_->failures);
    } else {
        StatusPanel1->showCount(QString());
        FailureList->clearFailures();
    }
}

void TMain::clearFailures() {
    StatusPanel1->showCount(QString());
    FailureList->clearFailures();
    StatusPanel2->hide();
}

void TMain::FailuresMenuClick() {
    FailureList->show();
    FailureList->raise();
    FailureList->activateWindow();
}
