#include "ui/history_details.h"

#include <QFont>
#include <QLocale>
#include <QTableWidget>

#include "ui/history_measures.h"

namespace {

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QTableWidgetItem* cell(const QString& text, bool number) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

bool isNumber(const morvick::FieldValue& v) {
    using Kind = morvick::FieldValue::Kind;
    return v.kind == Kind::Integer || v.kind == Kind::Decimal;
}

}  // namespace

QString fieldValueText(const morvick::FieldValue& v) {
    using Kind = morvick::FieldValue::Kind;
    switch (v.kind) {
        case Kind::Missing: return "-";
        case Kind::Integer: {
            // As a 64-bit integer: exact whatever its size.
            const QString n = QLocale().toString(static_cast<qlonglong>(v.integer));
            return v.unit.empty() ? n : n + ' ' + fromUtf8(v.unit);
        }
        case Kind::Decimal: {
            // 'f': never an exponent, however large or small.
            const QString n = QLocale().toString(v.decimal, 'f', v.decimals);
            return v.unit.empty() ? n : n + ' ' + fromUtf8(v.unit);
        }
        case Kind::Text: return fromUtf8(v.text);
        case Kind::List: {
            if (v.items.empty()) return "none";
            // "; ": neither a thousands mark nor a decimal mark in any locale.
            QStringList parts;
            for (const morvick::FieldValue& e : v.items) parts << fieldValueText(e);
            return parts.join("; ");
        }
    }
    return "-";
}

void showDetails(QTableWidget* table, const std::vector<morvick::ComparedField>& fields, const QString& olderName,
                 const QString& newerName) {
    table->setRowCount(0);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({"Field", olderName, newerName, "Change"});
    table->setRowCount(static_cast<int>(fields.size()));
    int row = 0;
    for (const morvick::ComparedField& f : fields) {
        auto* name = cell(fromUtf8(f.name), false);
        // Where to find it in the JSON.
        name->setToolTip(fromUtf8(f.field));
        table->setItem(row, 0, name);
        table->setItem(row, 1, cell(fieldValueText(f.first), isNumber(f.first)));
        table->setItem(row, 2, cell(fieldValueText(f.second), isNumber(f.second)));
        table->setItem(row, 3, cell(changeText(f.changePercent), true));
        if (f.differs) {
            for (int c = 0; c < 4; ++c) {
                QFont bold = table->item(row, c)->font();
                bold.setBold(true);
                table->item(row, c)->setFont(bold);
            }
        }
        ++row;
    }
    table->resizeColumnsToContents();
}
