#include "ui/history_details.h"

#include <QLocale>
#include <QTableWidget>
#include <set>
#include <string>

#include "ui/engine_text.h"
#include "ui/history_measures.h"

namespace {

bool isNumber(const morvick::FieldValue& v) {
    using Kind = morvick::FieldValue::Kind;
    return v.kind == Kind::Integer || v.kind == Kind::Decimal;
}

// The groups of fields that a report marks as not measured ("all_active":
// {"known": false, "bytes": 0, ...}: no moment when every reader read), for
// one run: their zeros are no figures.
std::set<std::string> unknownGroups(const std::vector<morvick::ComparedField>& fields, bool first) {
    std::set<std::string> groups;
    const std::string known = ".known";
    for (const morvick::ComparedField& f : fields) {
        const morvick::FieldValue& v = first ? f.first : f.second;
        if (f.field.size() > known.size() && f.field.ends_with(known) && v.kind == morvick::FieldValue::Kind::Text &&
            v.text == "no")
            groups.insert(f.field.substr(0, f.field.size() - known.size() + 1));
    }
    return groups;
}

bool inGroup(const std::set<std::string>& groups, const std::string& field) {
    for (const std::string& g : groups)
        if (field.starts_with(g) && field != g + "known") return true;
    return false;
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
    const std::set<std::string> unknownFirst = unknownGroups(fields, true), unknownSecond = unknownGroups(fields, false);
    int row = 0;
    for (const morvick::ComparedField& f : fields) {
        const bool firstKnown = !inGroup(unknownFirst, f.field), secondKnown = !inGroup(unknownSecond, f.field);
        const QString older = firstKnown ? fieldValueText(f.first) : QString(kNotKnown);
        const QString newer = secondKnown ? fieldValueText(f.second) : QString(kNotKnown);
        // A change from or to a figure that is not known is none.
        const bool bothKnown = firstKnown && secondKnown;
        const bool differs = bothKnown ? f.differs : older != newer;
        // The tooltip says where to find it in the JSON.
        setComparedRow(table, row, {fromEngineText(f.name), fromEngineText(f.field), older, newer,
                                    bothKnown ? changeText(f.changePercent) : QString(),
                                    firstKnown && isNumber(f.first), secondKnown && isNumber(f.second), differs});
        ++row;
    }
    table->resizeColumnsToContents();
}
