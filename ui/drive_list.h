#pragma once
// The drive list: the mounted volumes, each shown by its root and name, with
// the root as the item's data.

#include <QString>

class QComboBox;

// Replaces the items with the volumes mounted now.
void fillDriveList(QComboBox* list);
// Makes the volume at `root` the current item, adding it when it is not
// listed (a volume mounted after the list was filled); emits no signal.
void showDrive(QComboBox* list, const QString& root);
// The root of the current item; empty when there is none.
QString currentDriveRoot(const QComboBox* list);
