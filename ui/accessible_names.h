#pragma once
// What a screen reader says of the main window's read-only fields: each
// figure with its row and column ("Processed files: 3.000"), each name field
// with its caption, said afresh as the text changes. The fields take the
// keyboard focus (Tab after the main button), so that the figures can be
// read one by one, and stay read-only.

#include <QString>

class QComboBox;
class QLabel;

// Gives `field` the name `name` ("Processed files"), said before its text.
void nameReadOnlyField(QLabel* field, const QString& name);

// Gives the list `list` the name `name` ("Drive:"), its current entry as its
// value. Qt's own interface names a list by its current entry on Linux.
void nameChoiceList(QComboBox* list, const QString& name);

// What a field says while it shows nothing (before a run, after Info).
inline constexpr const char* kNoFigureYet = "no figure yet";
