#pragma once
// The History window: the runs of the history file, newest first, and two of
// them compared field by field. A report saved as a file of its own (a run's
// --json, or the merged report of a fleet, morvick-cli merge --json) can be
// opened beside them, as one row more. The file is read on a thread of its own (the
// home folder may be on a share that stops answering); what could not be
// read is said in a line above the list, in plain words (the parser's text in
// its tooltip).

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/run_history.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class ReplyGuard;

class THistoryWindow : public QWidget {
    Q_OBJECT
public:
    // Lists the history file at `path`, or the user's own (historyFilePath())
    // when `path` is empty. A window of its own, owned by `parent`.
    explicit THistoryWindow(QWidget* parent = nullptr, const QString& path = {});
    ~THistoryWindow() override;

    // Reads the file again. The list keeps what it shows until the answer
    // comes; loaded() is emitted then.
    void reload();
    // Shows the two chosen runs side by side, the older first; does nothing
    // unless exactly two are chosen.
    void compareChosen();
    // Reads the report in `file` on a thread of its own and lists it above
    // the history's runs (the last opened first), "(report)" after its date;
    // a fleet's is one row named by its host count. A file that cannot be
    // read or is no report is said above the list, and the list stays as
    // it is. loaded() is emitted when the answer comes.
    void openReport(const QString& file);

    QString path() const { return path_; }
    // The run shown in a row of the list.
    const nlohmann::json& runAt(int row) const { return runs_.at(static_cast<std::size_t>(row)); }

    QLabel* Problems;          // hidden when the last read had none
    QTableWidget* Runs;        // date, directory, masks, cache, files, bytes, speed, failures
    QPushButton* CompareButton;
    QPushButton* ReloadButton;
    QPushButton* OpenButton;   // asks for a report file, then openReport()
    // The two runs' figures in words and units with the change in per cent;
    // hidden until Compare.
    QTableWidget* Measures;
    // Every field of both runs (its name for a reader, its JSON name in the
    // tooltip; older run, newer run, change), under the Details fold: hidden
    // until DetailsButton is checked.
    QTableWidget* Comparison;
    QToolButton* DetailsButton;  // shown once two runs are compared
    QPushButton* CloseButton;    // as Escape does: hides the window

signals:
    void loaded();

private:
    void showRead(morvick::HistoryRead read);
    void showOpened(morvick::ReportFileRead read);
    // The list from history_ and opened_, and the problems above it.
    void fillList();
    void chosenChanged();

    QString path_;
    QString pathProblem_;  // why there is no path, when there is none
    std::shared_ptr<ReplyGuard> replies_;
    std::vector<nlohmann::json> runs_;  // in the list's order: opened_, then history_
    std::vector<nlohmann::json> history_;  // the file's runs, newest first
    std::vector<nlohmann::json> opened_;   // reports opened, the last first
    QStringList problemLines_, problemCauses_;  // of the history's last read
    QString openProblem_;                       // of the last report opened
};
