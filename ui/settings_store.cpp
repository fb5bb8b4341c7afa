#include "ui/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// The store takes a file that it cannot open (a link loop, say) for a
// missing one, which would lose the user's settings without a word.
bool readableOrAbsent(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) return true;
    QFile f(file);
    return f.open(QIODevice::ReadOnly);
}

// The folders that are missing on the way to `dir`, made for the user alone
// (0700, as the base-directory rules ask); those already there keep their
// modes. False when one could not be made.
bool makePrivatePath(const QString& dir) {
    QStringList missing;
    for (QString d = QDir::cleanPath(dir); !QFileInfo::exists(d);) {
        missing.prepend(d);
        const QString up = QFileInfo(d).path();
        if (up == d) break;
        d = up;
    }
    for (const QString& d : missing)
        if (!QDir().mkdir(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo(d).isDir())
            return false;
    return QFileInfo(dir).isDir();
}

// Where the store is a file (not the registry, whose key the store creates
// when it opens it), an empty one is made, for the user alone (0600: it holds
// the directories measured; a later save keeps its mode). False, with the
// reason, when it could not be made.
bool createKey(const QSettings& settings, QString& why) {
    const QString file = settings.fileName();
    if (settings.format() != QSettings::NativeFormat || !QDir::isAbsolutePath(file)) return true;
    const QFileInfo info(file);
    if (info.exists() || info.isSymLink()) return true;
    if (!makePrivatePath(info.path())) {
        why = QString("The settings folder \"%1\" cannot be made.").arg(info.path());
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) &&
        !QFileInfo::exists(file)) {
        why = QString("The settings file \"%1\" cannot be made: %2.").arg(file, f.errorString());
        return false;
    }
    return true;
}

}  // namespace

StoredSettings readStoredSettings() {
    QSettings settings("Tolvane", "Morvick");
    StoredSettings s;
    s.fileName = settings.fileName();
    s.unsound = settings.status() != QSettings::NoError || !readableOrAbsent(s.fileName);
    if (s.unsound) return s;
    s.mask = settings.value("Mask");
    s.workPath = settings.value("WorkPath");
    s.recurse = settings.value("Recurse");
    s.cold = settings.value("Cold");
    s.oneFileSystem = settings.value("OneFileSystem");
    s.readers = settings.value("Readers");
    createKey(settings, s.keyProblem);
    return s;
}

QString writeStoredSettings(const SettingsToSave& values) {
    QSettings settings("Tolvane", "Morvick");
    if (values.replaceWhole) settings.clear();
    settings.setValue("Mask", values.mask);
    settings.setValue("WorkPath", values.workPath);
    settings.setValue("Recurse", values.recurse);
    settings.setValue("Cold", values.cold);
    settings.setValue("OneFileSystem", values.oneFileSystem);
    settings.setValue("Readers", values.readers);
    settings.sync();
    switch (settings.status()) {
        case QSettings::NoError: return QString();
        case QSettings::AccessError:
            return QString("The settings file \"%1\" cannot be written: it or its folder cannot be written to.")
                .arg(QDir::toNativeSeparators(settings.fileName()));
        case QSettings::FormatError: break;
    }
    return QString("The settings file \"%1\" cannot be written: its contents cannot be read back.")
        .arg(QDir::toNativeSeparators(settings.fileName()));
}

QString settingsPlace() {
    // Qt's own default for the user's native store on this system; a path
    // set with QSettings::setPath is not seen here.
    if (QSysInfo::productType() == "windows")
        return "HKEY_CURRENT_USER\\Software\\Tolvane\\Morvick";
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tolvane/Morvick.conf";
}
