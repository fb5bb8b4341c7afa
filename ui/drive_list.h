#pragma once
// The drive list: the mounted volumes, each shown by its root and name, with
// the root as the item's data. Nothing here asks a volume anything on the
// window's thread: a share whose server is gone would hold the window.

#include <QString>
#include <functional>

class QComboBox;

// How long a volume has to answer before it is listed as not answering.
inline constexpr int kVolumeAnswerMs = 2000;

// Starts filling the list with the volumes mounted now, off the window's
// thread, and returns at once; call it again when the mounts changed. The
// list gets the volumes as the system's table has them, then each one's name
// as it answers; one that has not answered within kVolumeAnswerMs says so in
// its text ("not answering") and is still listed (a late answer still comes
// in). A volume still mounted as the last table had it keeps its text and is
// not asked again. The current item is kept: when the table no longer lists
// it, it stays current and its text says "no longer mounted". A table that
// cannot be read leaves the list as it was. A query started while an earlier
// one is under way replaces it. Emits no signal of the list.
void startDriveQuery(QComboBox* list);
// Called on the window's thread after each table came in (or could not be
// read), once the list holds it; replaces an earlier handler.
void onDriveTable(QComboBox* list, std::function<void()> told);
// The current item's root when the last table no longer listed it (it was
// unmounted while chosen); empty otherwise, and once another item is chosen.
QString chosenDriveGone(const QComboBox* list);
// Why the last table could not be read, in words for the status; empty when
// it was read.
QString driveTableProblem(const QComboBox* list);
// True while the table has not come in or a volume has neither answered nor
// run out of time.
bool driveQueryPending(const QComboBox* list);

// Makes the volume at `root` the current item, adding it when it is not
// listed (the table has not come in yet, or it was mounted later); emits no
// signal and asks the volume nothing.
void showDrive(QComboBox* list, const QString& root);
// The root of the current item; empty when there is none.
QString currentDriveRoot(const QComboBox* list);

// Makes Enter in the open list choose the item and do nothing more, as a
// click on it does. Without this, the list closes on Enter before the window
// looks for a shortcut, so the window's own Enter (its main button) fires too.
void keepEnterInOpenList(QComboBox* list);
