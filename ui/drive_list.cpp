#include "ui/drive_list.h"

#include <QComboBox>
#include <QDir>
#include <QSignalBlocker>
#include <QStorageInfo>

namespace {

QString driveText(const QString& root, const QString& name) {
    const QString shown = QDir::toNativeSeparators(root);
    return name.isEmpty() || name == root ? shown : shown + "  [" + name + "]";
}

QString volumeName(const QStorageInfo& v) {
    if (!v.name().isEmpty()) return v.name();
    return QString::fromUtf8(v.fileSystemType());
}

}  // namespace

void fillDriveList(QComboBox* list) {
    const QSignalBlocker quiet(list);
    list->clear();
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid()) continue;
        list->addItem(driveText(v.rootPath(), volumeName(v)), v.rootPath());
    }
}

void showDrive(QComboBox* list, const QString& root) {
    const QSignalBlocker quiet(list);
    int at = list->findData(root);
    if (at < 0) {
        const QStorageInfo v(root);
        list->addItem(driveText(root, v.isValid() && v.rootPath() == root ? volumeName(v) : QString()), root);
        at = list->count() - 1;
    }
    list->setCurrentIndex(at);
}

QString currentDriveRoot(const QComboBox* list) { return list->currentData().toString(); }
