#pragma once
// The History window's comparison of two runs as a reader takes it in: the
// figures that matter, in words, written in the user's locale with their
// units, and the change from the older run to the newer in per cent.

#include <QString>
#include <vector>

#include "display/run_comparison.h"

class QTableWidget;
class QTableWidgetItem;

// Fills `table` (made to four columns: what, older, newer, change) with
// `measures`; the headers name the runs by `olderName` and `newerName`.
void showMeasures(QTableWidget* table, const std::vector<morvick::ComparedMeasure>& measures,
                  const QString& olderName, const QString& newerName);

// One value with its unit in the user's locale ("1,234.5 MB/s"); "-" when
// there is none.
QString measureText(const std::optional<double>& value, const morvick::ComparedMeasure& m);
// "+12.5 %", "-3.0 %", "0.0 %"; "" when there is no change to give.
QString changeText(const std::optional<double>& percent);

// A cell that cannot be edited, right-aligned when it holds a number; the
// caller owns it until it is given to a table.
QTableWidgetItem* readOnlyCell(const QString& text, bool number = false);

// One row of a comparison table of four columns, as both the measures and
// the Details fold write it.
struct ComparedRow {
    QString name;
    QString nameTip;  // none when empty
    QString older, newer, change;
    bool olderIsNumber = false, newerIsNumber = false;  // right-aligned
    bool differs = false;                                // the row in bold
};
// Writes `r` into `row` of `table`, which owns the cells it is given; the
// cells cannot be edited.
void setComparedRow(QTableWidget* table, int row, const ComparedRow& r);
