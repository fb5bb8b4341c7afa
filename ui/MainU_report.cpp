// The last run's report: kept when the run is dropped, and saved from
// File > "Save report…" as the command line's JSON or as CSV, written off the
// window's thread.

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>

#include "display/report_csv.h"
#include "display/run_refresh.h"
#include "ui/MainU.h"
#include "ui/disk_writes.h"
#include "ui/engine_text.h"
#include "ui/failure_list.h"

namespace {

const QString kJsonFilter = "JSON report (*.json)";
const QString kCsvFilter = "CSV report (*.csv)";

// The run waits for the user: its figures stand still, so its report can be
// taken as it is.
bool waitsForStartOrContinue(morvick::ButtonTag tag) {
    return tag == morvick::ButtonTag::Start || tag == morvick::ButtonTag::Continue;
}

}  // namespace

void TMain::buildFileItems(QMenu* file) {
    FailuresItem = file->addAction("&Failures\u2026", this, [this] { FailuresMenuClick(); });
    FailuresItem->setObjectName("FailuresItem");
    buildFindings(file);
    SaveReport = file->addAction("Save &report\u2026", this, [this] { SaveReportClick(); });
    SaveReport->setObjectName("SaveReport");
    SaveReport->setEnabled(false);
    file->addSeparator();
}

void TMain::keepRunResult() {
    if (const morvick::TWorkThread* w = Run.worker(); w && runLog_.begun()) {
        lastResult_ = runLog_.result(*w, Figures, morvick::refreshTick());
        // The last failures kept before the record goes with the run.
        FailureList->addFrom(w->progress().Failures);
        // Kept once: the run is dropped next, or the window is closing.
        runLog_ = morvick::RunResultBuilder{};
        appendRunToHistory(*lastResult_);
    }
    enableSaveReport();
    showFindings();
}

std::optional<morvick::RunResult> TMain::lastRunResult() const {
    if (const morvick::TWorkThread* w = Run.worker()) {
        if (runLog_.begun() && waitsForStartOrContinue(Button1Tag)) {
            return runLog_.result(*w, Figures, morvick::refreshTick());
        }
        return std::nullopt;
    }
    return lastResult_;
}

void TMain::enableSaveReport() {
    const bool has = Run.active() ? runLog_.begun() && waitsForStartOrContinue(Button1Tag) : lastResult_.has_value();
    SaveReport->setEnabled(has);
}

QString TMain::reportFileName(const QString& startDir, const QDateTime& when, const QString& suffix) {
    // Either separator: the name is for a file the user keeps, and a folder
    // name with a backslash in it (POSIX) only gives a shorter default.
    const QStringList parts = startDir.split(QRegularExpression("[/\\\\]"), Qt::SkipEmptyParts);
    QString base = parts.isEmpty() ? QString("root") : parts.last();
    // A drive's root ("C:") has no name of its own either.
    if (parts.size() == 1 && base.size() == 2 && base[1] == ':') base = "root";
    // Characters that a name may not hold on some system.
    for (QChar& c : base)
        if (QString("<>:\"|?*\\").contains(c) || c.unicode() < 0x20) c = '_';
    return base + when.toString("-yyyy-MM-dd-HHmm.") + suffix;
}

bool TMain::saveReportTo(const QString& path) {
    const std::optional<morvick::RunResult> r = lastRunResult();
    const QString shown = QDir::toNativeSeparators(path);
    if (!r) {
        openBox(QMessageBox::Warning, "Tolvane Morvick",
                QString("There is no report to save to \"%1\": no run has results yet.").arg(shown));
        return false;
    }
    const bool csv = path.endsWith(".csv", Qt::CaseInsensitive);
    const std::string content = csv ? morvick::csvReport(*r) : morvick::jsonReport(*r);
    DiskWrites->write(
        "The report", shown,
        [path, shown, content] {
            QSaveFile file(path);
            // A folder where a new file cannot be made but this one may be rewritten.
            file.setDirectWriteFallback(true);
            const bool written = file.open(QIODevice::WriteOnly) &&
                                 file.write(content.data(), qint64(content.size())) == qint64(content.size()) &&
                                 file.commit();
            if (written) return QString();
            const QString cause = file.errorString();
            file.cancelWriting();
            return QString("Cannot save the report to \"%1\": %2.").arg(shown, cause);
        },
        [this](const QString& problem) {
            // The user asked for this file: its failure is also said in a box.
            if (!problem.isEmpty() && isVisible()) openBox(QMessageBox::Critical, "Tolvane Morvick", problem);
        });
    // Taken from the name alone: the folder is not asked anything here.
    lastSaveFolder_ = QFileInfo(path).absolutePath();
    return true;
}

void TMain::SaveReportClick() {
    const std::optional<morvick::RunResult> r = lastRunResult();
    if (!r) return;
    // The run's own time, as its history line has it, not the saving's.
    const QDateTime now = runStartedAt_.isValid() ? runStartedAt_ : QDateTime::currentDateTime();
    const QString startDir = fromEngineText(r->startDir);
    // Never the start directory itself: a share that stopped answering would
    // hold the dialog.
    const QString folder = lastSaveFolder_.isEmpty() ? QDir::homePath() : lastSaveFolder_;
    auto* dialog = new QFileDialog(this, "Save report", folder, kJsonFilter + ";;" + kCsvFilter);
    dialog->setObjectName("SaveReportDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix("json");
    dialog->selectFile(reportFileName(startDir, now, "json"));
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, startDir, now](const QString& filter) {
        const QString suffix = filter == kCsvFilter ? "csv" : "json";
        dialog->setDefaultSuffix(suffix);
        dialog->selectFile(reportFileName(startDir, now, suffix));
    });
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { saveReportTo(path); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}
