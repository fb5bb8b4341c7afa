#include "ui/failure_list.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "display/failure_text.h"
#include "text/utf8.h"
#include "ui/engine_text.h"

namespace {

enum Column { PathColumn, OpColumn, CauseColumn, WalkColumn, ColumnCount };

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

    Table = new QTableWidget(0, ColumnCount, this);
    Table->setObjectName("FailureTable");
    Table->setHorizontalHeaderLabels({"Path", "Operation", "Cause", "Walk"});
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setWordWrap(false);
    Table->verticalHeader()->setVisible(false);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->setColumnWidth(PathColumn, 330);
    Table->setColumnWidth(OpColumn, 70);
    Table->setColumnWidth(CauseColumn, 160);
    Table->setColumnWidth(WalkColumn, 60);
    Table->installEventFilter(this);

    summary_ = new QLabel(this);
    summary_->setObjectName("FailureSummary");
    summary_->setTextFormat(Qt::PlainText);
    CopyAll = new QPushButton("Copy &all", this);
    CopyAll->setObjectName("CopyAll");
    auto* close = new QPushButton("&Close", this);
    connect(CopyAll, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(rowsText(false)); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summary_, 1);
    buttons->addWidget(CopyAll);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Table, 1);
    layout->addLayout(buttons);
    showTotal(0);
}

void TFailureList::clearFailures() {
    Table->setRowCount(0);
    showTotal(0);
}

void TFailureList::addRow(const morvick::Failure& f) {
    const int row = Table->rowCount();
    Table->insertRow(row);
    Table->setItem(row, PathColumn, cell(fromEngineText(morvick::failurePath(f))));
    Table->setItem(row, OpColumn, cell(QString::fromUtf8(morvick::failedOpName(f.op))));
    Table->setItem(row, CauseColumn, cell(fromEngineText(morvick::escapeInvalidUtf8(f.error))));
    Table->setItem(row, WalkColumn, cell(f.phase == morvick::WalkPhase::Survey ? "survey" : "test"));
}

void TFailureList::addFrom(const morvick::FailureRecord& record) {
    const std::size_t kept = record.keptCount();
    if (kept > std::size_t(Table->rowCount())) {
        Table->setUpdatesEnabled(false);
        for (std::size_t i = std::size_t(Table->rowCount()); i < kept; ++i) addRow(record.kept(i));
        Table->setUpdatesEnabled(true);
    }
    showTotal(record.total());
}

void TFailureList::addFrom(const std::vector<morvick::Failure>& kept, std::int64_t total) {
    if (kept.size() > std::size_t(Table->rowCount())) {
        Table->setUpdatesEnabled(false);
        for (std::size_t i = std::size_t(Table->rowCount()); i < kept.size(); ++i) addRow(kept[i]);
        Table->setUpdatesEnabled(true);
    }
    showTotal(total);
}

void TFailureList::showTotal(std::int64_t total) {
    total_ = std::max<std::int64_t>(total, Table->rowCount());
    const QString text = summaryText();
    if (summary_->text() != text) summary_->setText(text);
    CopyAll->setEnabled(Table->rowCount() > 0);
}

int TFailureList::rows() const { return Table->rowCount(); }

QString TFailureList::summaryText() const {
    const std::int64_t shown = Table->rowCount();
    if (shown == 0) return "Nothing has failed.";
    QString text = shown == 1 ? QString("1 failure") : QString("%1 failures").arg(shown);
    if (total_ > shown) {
        const std::int64_t more = total_ - shown;
        text += QString(" listed; %1 more %2 counted but not kept").arg(more).arg(more == 1 ? "was" : "were");
    }
    return text + ".";
}

QString TFailureList::rowsText(bool selectedOnly) const {
    QString out;
    for (int row = 0; row < Table->rowCount(); ++row) {
        if (selectedOnly && !Table->item(row, PathColumn)->isSelected()) continue;
        QStringList fields;
        for (int c = 0; c < ColumnCount; ++c) fields << Table->item(row, c)->text();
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
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
