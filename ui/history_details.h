#pragma once
// The History window's Details fold: every field of two runs, by the name a
// person reads, its JSON name in the row's tooltip, the values in the user's
// locale and the change in per cent where both are numbers.

#include <QString>
#include <vector>

#include "display/history_view.h"

class QTableWidget;

// Fills `table` (made to four columns: field, older, newer, change) with
// `fields`; the headers name the runs by `olderName` and `newerName`. Rows
// whose values differ are bold.
void showDetails(QTableWidget* table, const std::vector<morvick::ComparedField>& fields, const QString& olderName,
                 const QString& newerName);

// One value in the user's locale: integers grouped and exact, decimals in
// fixed point with the locale's mark, "-" for a missing one.
QString fieldValueText(const morvick::FieldValue& v);

// A figure of a group that its run marks as not measured ("known": false).
inline constexpr const char* kNotKnown = "not known";
