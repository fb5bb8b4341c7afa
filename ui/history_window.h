#pragma once
// The History window: the runs of the history file, newest first, and two of
// them compared field by field. The file is read on a thread of its own (the
// home folder may be on a share that stops answering); what could not be
// read is said in a line above the list, in plain words (the parser's text in
// its tooltip).

#include <QString>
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

    QString path() const { return path_; }
    // The run shown in a row of the list.
    const nlohmann::json& runAt(int row) const { return runs_.at(static_cast<std::size_t>(row)); }

    QLabel* Problems;          // hidden when the last read had none
    QTableWidget* Runs;        // date, directory, masks, cache, files, bytes, speed, failures
    QPushButton* CompareButton;
    QPushButton* ReloadButton;
    // The two runs' figures in words and units with the change in per cent;
    // hidden until Compare.
    QTableWidget* Measures;
    // Every field of both runs (field, first run, second run), under the
    // Details fold: hidden until DetailsButton is checked.
    QTableWidget* Comparison;
    QToolButton* DetailsButton;  // shown once two runs are compared
    QPushButton* CloseButton;    // as Escape does: hides the window

signals:
    void loaded();

private:
    void showRead(morvick::HistoryRead read);
    void chosenChanged();

    QString path_;
    QString pathProblem_;  // why there is no path, when there is none
    std::shared_ptr<ReplyGuard> replies_;
    std::vector<nlohmann::json> runs_;  // in the list's order, newest first
};
