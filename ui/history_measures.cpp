#include "ui/history_measures.h"

#include <cmath>

#include <QFont>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>

namespace {

QTableWidgetItem* cell(const QString& text, bool number) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QString measureText(const std::optional<double>& value, const morvick::ComparedMeasure& m) {
    if (!value) return "-";
    // 'f': never an exponent, however large.
    const QString number = QLocale().toString(*value, 'f', m.decimals);
    return m.unit.empty() ? number : number + ' ' + fromUtf8(m.unit);
}

QString changeText(const std::optional<double>& percent) {
    if (!percent) return QString();
    const double rounded = std::round(*percent * 10) / 10;
    const QString number = QLocale().toString(std::abs(rounded), 'f', 1);
    return (rounded > 0 ? "+" : rounded < 0 ? "\u2212" : "") + number + " %";
}

void showMeasures(QTableWidget* table, const std::vector<morvick::ComparedMeasure>& measures,
                  const QString& olderName, const QString& newerName) {
    table->setRowCount(0);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({"", olderName, newerName, "Change"});
    table->setRowCount(static_cast<int>(measures.size()));
    int row = 0;
    for (const morvick::ComparedMeasure& m : measures) {
        const bool isText = !m.firstText.empty() || !m.secondText.empty();
        const QString a = isText ? fromUtf8(m.firstText) : measureText(m.first, m);
        const QString b = isText ? fromUtf8(m.secondText) : measureText(m.second, m);
        table->setItem(row, 0, cell(fromUtf8(m.label), false));
        table->setItem(row, 1, cell(a, !isText));
        table->setItem(row, 2, cell(b, !isText));
        table->setItem(row, 3, cell(changeText(m.changePercent), true));
        if (a != b) {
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
