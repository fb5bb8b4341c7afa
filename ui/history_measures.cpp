/*
 * Builds the table a reader sees after two runs are compared, one row per ComparedMeasure: label,
 * older value, newer value and change. showMeasures resets the table to four columns. For each
 * measure it takes either the measure's text pair or its numbers formatted by measureText, plus
 * the change from changeText. setComparedRow writes the four cells through readOnlyCell and makes
 * the whole row bold when the two shown values differ. Every number goes through a default
 * QLocale(), so the locale in force at the call sets the marks.
 */
#include "ui/history_measures.h"

#include <cmath>

#include <QFont>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>

#include "ui/engine_text.h"

QTableWidgetItem* readOnlyCell(const QString& text, bool number) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString measureText(const std::optional<double>& value, const morvick::ComparedMeasure& m) {
    if (!value) return "-";
    // 'f': never an exponent, however large.
    const QString number = QLocale().toString(*value, 'f', m.decimals);
    return m.unit.empty() ? number : number + ' ' + fromEngineText(m.unit);
}

QString changeText(const std::optional<double>& percent) {
    if (!percent) return QString();
    // Rounds to one decimal before the sign is chosen, so 0.04 becomes 0.0 and takes no sign;
    // −2.96 rounds to −3.0 and shows as "−3.0 %", a true minus sign (U+2212) before the absolute
    // value.
    const double rounded = std::round(*percent * 10) / 10;
    const QString number = QLocale().toString(std::abs(rounded), 'f', 1);
    return (rounded > 0 ? "+" : rounded < 0 ? "\u2212" : "") + number + " %";
}

void setComparedRow(QTableWidget* table, int row, const ComparedRow& r) {
    QTableWidgetItem* name = readOnlyCell(r.name, false);
    if (!r.nameTip.isEmpty()) name->setToolTip(r.nameTip);
    table->setItem(row, 0, name);
    table->setItem(row, 1, readOnlyCell(r.older, r.olderIsNumber));
    table->setItem(row, 2, readOnlyCell(r.newer, r.newerIsNumber));
    table->setItem(row, 3, readOnlyCell(r.change, true));
    if (!r.differs) return;
    for (int c = 0; c < 4; ++c) {
        QFont bold = table->item(row, c)->font();
        bold.setBold(true);
        table->item(row, c)->setFont(bold);
    }
}

void showMeasures(QTableWidget* table, const std::vector<morvick::ComparedMeasure>& measures,
                  const QString& olderName, const QString& newerName) {
    table->setRowCount(0);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({"", olderName, newerName, "Change"});
    table->setRowCount(static_cast<int>(measures.size()));
    int row = 0;
    for (const morvick::ComparedMeasure& m : measures) {
        // Text on either side makes the whole row text: both cells show text, neither is
        // right-aligned.
        const bool isText = !m.firstText.empty() || !m.secondText.empty();
        const QString a = isText ? fromEngineText(m.firstText) : measureText(m.first, m);
        const QString b = isText ? fromEngineText(m.secondText) : measureText(m.second, m);
        // differs compares the shown strings, so two numbers that print alike at m.decimals do not
        // make the row bold.
        setComparedRow(table, row, {fromEngineText(m.label), QString(), a, b, changeText(m.changePercent), !isText, !isText,
                                    a != b});
        ++row;
    }
    table->resizeColumnsToContents();
}
