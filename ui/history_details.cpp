#include "ui/history_details.h"

#include <QLocale>
#include <QTableWidget>

#include "ui/engine_text.h"
#include "ui/history_measures.h"

namespace {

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
            return v.unit.empty() ? n : n + ' ' + fromEngineText(v.unit);
        }
        case Kind::Decimal: {
            // 'f': never an exponent, however large or small.
            const QString n = QLocale().toString(v.decimal, 'f', v.decimals);
            return v.unit.empty() ? n : n + ' ' + fromEngineText(v.unit);
        }
        case Kind::Text: return fromEngineText(v.text);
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
        // The tooltip says where to find it in the JSON.
        setComparedRow(table, row, {fromEngineText(f.name), fromEngineText(f.field), fieldValueText(f.first),
                                    fieldValueText(f.second), changeText(f.changePercent), isNumber(f.first),
                                    isNumber(f.second), f.differs});
        ++row;
    }
    table->resizeColumnsToContents();
}
