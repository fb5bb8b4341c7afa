#pragma once
// The list of a run's failures: each failed path with the operation that
// failed, the system's cause and the walk it failed in, as the failure
// record kept them (the first FailureRecord::kKept), and how many more there
// were. Non-modal; rows can be selected and copied (Ctrl+C) as tab-separated
// lines, or all at once with "Copy all".

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "display/failure_text.h"
#include "worker/failure_record.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TFailureList : public QDialog {
    Q_OBJECT
public:
    explicit TFailureList(QWidget* parent = nullptr);

    // Forgets every row (a new run).
    void clearFailures();
    // Adds the failures of `record` that were kept since the last call (the
    // record's kept entries never change, so rows are only appended); reads
    // the record without waiting, from any state of the run.
    void addFrom(const morvick::FailureRecord& record);
    // Adds the failures in `kept` beyond the rows shown, and takes `total`
    // as the number that failed (a run whose record is gone).
    void addFrom(const std::vector<morvick::Failure>& kept, const morvick::FailureCounts& counts);

    int rows() const;
    // The rows as copied: "path<TAB>operation<TAB>cause<TAB>walk" lines,
    // each ending in a newline; only the selected rows when `selectedOnly`.
    QString rowsText(bool selectedOnly) const;
    // The line under the table: what is listed, and how many more failed.
    QString summaryText() const;

    QTableWidget* Table;
    QPushButton* CopyAll;
    // How long "Copied N rows" stays on the button.
    static constexpr int kCopiedMs = 2000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addRow(const morvick::Failure& f);
    void showTotal(const morvick::FailureCounts& counts);
    void fitColumns();

    QLabel* summary_;
    morvick::FailureCounts counts_;
    QTimer copiedShown_;
};
