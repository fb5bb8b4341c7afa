/*
 * Shows a run's failures in a four-column table that only ever grows. addFrom appends the kept
 * entries beyond the rows already shown, then refits the columns and window; showTotal stores the
 * counts and refreshes the summary line. clearFailures empties the table for a new run. Both Copy
 * all and Ctrl+C go through rowsText, which joins cells with tabs. A single-shot timer puts the
 * button's label back after it has reported the copy.
 */
#include "ui/failure_list.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "display/failure_count_text.h"
#include "display/failure_text.h"
#include "text/utf8.h"
#include "ui/engine_text.h"
#include "ui/locale_numbers.h"
#include "ui/screen_fit.h"

namespace {

// This order is both the table's column order and the field order of each copied line; ColumnCount
// sizes the table.
enum Column { PathColumn, OpColumn, CauseColumn, WalkColumn, ColumnCount };

// The button's resting label, restored when copiedShown_ fires; the ampersand makes Alt+A its
// mnemonic.
const char* const kCopyAll = "Copy &all";

// Cells can be selected but not edited, and carry their full text as a tooltip, since word wrap is
// off and long paths get cut short.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setToolTip(text);
    return item;
}

}  // namespace

TFailureList::TFailureList(QWidget* parent) : QDialog(parent) {
    setObjectName("FailureList");
    setWindowTitle("Failures");
    setModal(false);
    resize(640, 320);
    keepOnScreen(this);

    Table = new QTableWidget(0, ColumnCount, this);
    Table->setObjectName("FailureTable");
    Table->setHorizontalHeaderLabels({"Path", "Operation", "Cause", "Walk"});
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setWordWrap(false);
    Table->verticalHeader()->setVisible(false);
    Table->horizontalHeader()->setStretchLastSection(true);
    // Rows are a few pixels taller than one line of the table's font.
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->setColumnWidth(PathColumn, 330);
    Table->setColumnWidth(OpColumn, 70);
    Table->setColumnWidth(CauseColumn, 160);
    Table->setColumnWidth(WalkColumn, 60);
    // The dialog sees the table's key presses first, so Ctrl+C can copy whole rows (see
    // eventFilter).
    Table->installEventFilter(this);

    summary_ = new QLabel(this);
    summary_->setObjectName("FailureSummary");
    summary_->setTextFormat(Qt::PlainText);
    CopyAll = new QPushButton(kCopyAll, this);
    CopyAll->setObjectName("CopyAll");
    auto* close = new QPushButton("&Close", this);
    connect(CopyAll, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(rowsText(false));
        // Said on the button for a moment: the clipboard shows nothing.
        const int n = Table->rowCount();
        // One row takes the singular wording; any other count goes through countText.
        CopyAll->setText(n == 1 ? QString("Copied 1 row") : QString("Copied %1 rows").arg(countText(n)));
        // start() restarts a running timer, so the message stays up for kCopiedMs after the last
        // click.
        copiedShown_.start();
    });
    copiedShown_.setSingleShot(true);
    copiedShown_.setInterval(kCopiedMs);
    connect(&copiedShown_, &QTimer::timeout, this, [this] { CopyAll->setText(kCopyAll); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summary_, 1);
    buttons->addWidget(CopyAll);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Table, 1);
    layout->addLayout(buttons);
    // Fills the summary line and leaves Copy all disabled while the table is empty.
    showTotal({});
}

void TFailureList::clearFailures() {
    // Setting the row count to zero drops every row's cells; showTotal then resets the counts as
    // well.
    Table->setRowCount(0);
    showTotal({});
}

// Appends one row. The cause passes through escapeInvalidUtf8 first, and the walk cell reads
// "survey" for the survey phase and "test" for any other phase.
void TFailureList::addRow(const morvick::Failure& f) {
    const int row = Table->rowCount();
    Table->insertRow(row);
    Table->setItem(row, PathColumn, cell(fromEngineText(morvick::failurePath(f))));
    Table->setItem(row, OpColumn, cell(QString::fromUtf8(morvick::failedOpName(f.op))));
    Table->setItem(row, CauseColumn, cell(fromEngineText(morvick::escapeInvalidUtf8(f.error))));
    Table->setItem(row, WalkColumn, cell(f.phase == morvick::WalkPhase::Survey ? "survey" : "test"));
}

void TFailureList::addFrom(const morvick::FailureRecord& record) {
    // Only entries past the current row count are added: with 3 rows shown and 5 kept, entries 3
    // and 4 are appended. Painting is off during the loop, columns refit only when rows were
    // added, and the summary refreshes on every call.
    const std::size_t kept = record.keptCount();
    if (kept > std::size_t(Table->rowCount())) {
        Table->setUpdatesEnabled(false);
        for (std::size_t i = std::size_t(Table->rowCount()); i < kept; ++i) addRow(record.kept(i));
        Table->setUpdatesEnabled(true);
        fitColumns();
    }
    showTotal(morvick::failureCounts(record));
}

// Works like the record overload, but takes the kept list and the counts as given.
void TFailureList::addFrom(const std::vector<morvick::Failure>& kept, const morvick::FailureCounts& counts) {
    if (kept.size() > std::size_t(Table->rowCount())) {
        Table->setUpdatesEnabled(false);
        for (std::size_t i = std::size_t(Table->rowCount()); i < kept.size(); ++i) addRow(kept[i]);
        Table->setUpdatesEnabled(true);
        fitColumns();
    }
    showTotal(counts);
}

void TFailureList::fitColumns() {
    // The columns as wide as their text, the path's up to what the screen
    // leaves; the window grows to hold them, never past the screen.
    Table->resizeColumnsToContents();
    const QScreen* screen = this->screen();
    // Without a screen, 1200 pixels is taken as the room.
    const int room = screen ? screen->availableGeometry().width() - 80 : 1200;
    int others = 0;
    for (int c = OpColumn; c < ColumnCount; ++c) others += Table->columnWidth(c);
    // Example: a 1920-pixel-wide screen gives room 1840. With the other columns 300 wide, a path
    // column wider than 1540 is cut to 1540, and never below 200.
    if (Table->columnWidth(PathColumn) > room - others) Table->setColumnWidth(PathColumn, std::max(200, room - others));
    int want = others + Table->columnWidth(PathColumn) + Table->frameWidth() * 2 + 40;
    want = std::min(want, room);
    // The window asks for every column plus both frame edges and 40 pixels, capped at the room,
    // and is only ever widened.
    if (want > width()) resize(want, height());
}

void TFailureList::showTotal(const morvick::FailureCounts& counts) {
    counts_ = counts;
    const QString text = summaryText();
    // Setting the text only when it has changed avoids a needless relayout of the button row.
    if (summary_->text() != text) summary_->setText(text);
    // Copy all is enabled only while the table has at least one row.
    CopyAll->setEnabled(Table->rowCount() > 0);
}

int TFailureList::rows() const { return Table->rowCount(); }

QString TFailureList::summaryText() const {
    // The heading is built from the stored counts and the number of rows shown, with the locale's
    // number forms.
    return QString::fromStdString(morvick::failureListHeading(counts_, Table->rowCount(), localeForms()));
}

QString TFailureList::rowsText(bool selectedOnly) const {
    QString out;
    for (int row = 0; row < Table->rowCount(); ++row) {
        // Rows are selected whole, so the path cell's selection stands for the row's.
        if (selectedOnly && !Table->item(row, PathColumn)->isSelected()) continue;
        QStringList fields;
        for (int c = 0; c < ColumnCount; ++c) fields << Table->item(row, c)->text();
        // Every line ends in a newline, the last one too; with no rows, the result is an empty
        // string.
        out += fields.join('\t') + '\n';
    }
    return out;
}

bool TFailureList::eventFilter(QObject* watched, QEvent* event) {
    // The table's own Copy takes only the current cell; this one takes the
    // selected rows whole.
    if (watched == Table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        const QString text = rowsText(true);
        if (!text.isEmpty()) QApplication::clipboard()->setText(text);
        // The key press is consumed even when nothing is selected, so the table's own single-cell
        // copy never runs.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
