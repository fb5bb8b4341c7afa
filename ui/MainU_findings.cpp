// What a run's figures rest on, in the window: the cache warning beside the
// failure count when a run read mostly from memory, and File > "Findings…",
// the command line's text report of the last run: its method, figures, cache
// share, open and close times and slowest files.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include "display/run_findings.h"
#include "display/run_report.h"
#include "ui/MainU.h"
#include "ui/engine_text.h"
#include "ui/findings_window.h"
#include "ui/locale_numbers.h"
#include "ui/status_panel.h"

void TMain::buildFindings(QMenu* file) {
    FindingsItem = file->addAction("Fin&dings\u2026", this, [this] { FindingsMenuClick(); });
    FindingsItem->setObjectName("FindingsItem");
    FindingsItem->setEnabled(false);
    StatusPanel2 = new TStatusPanel(statusBar());
    StatusPanel2->setObjectName("CacheWarningPanel");
    StatusPanel2->setTextFormat(Qt::PlainText);
    StatusPanel2->hide();
    // Placed in the status bar with the others, after the failure panel.
}

void TMain::showFindings() {
    const std::string warning = lastResult_ ? morvick::cacheWarning(*lastResult_) : std::string();
    if (warning.empty()) {
        StatusPanel2->clear();
        StatusPanel2->setToolTip(QString());
        StatusPanel2->hide();
    } else {
        // The panel has room for the share; the sentence is in its tooltip
        // and in the findings.
        const QString whole = fromEngineText(warning);
        const qsizetype colon = whole.indexOf(':');
        StatusPanel2->setText(colon > 0 ? whole.left(colon) : whole);
        StatusPanel2->setToolTip(whole);
        StatusPanel2->show();
    }
    FindingsItem->setEnabled(lastResult_.has_value());
    if (Findings) Findings->showFindings(findingsReport());
}

QString TMain::findingsReport() const {
    if (!lastResult_) return QString();
    return fromEngineText(morvick::textReport(*lastResult_, localeForms()));
}

void TMain::FindingsMenuClick() {
    if (!Findings) Findings = new TFindingsWindow(this);
    Findings->showFindings(findingsReport());
    Findings->show();
    Findings->raise();
    Findings->activateWindow();
}
