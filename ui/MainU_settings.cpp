// The window's showing and hiding: the settings it remembers between uses,
// the objects it owns while shown, and the start-up splash.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QShowEvent>

#include "ui/About_u.h"
#include "ui/MainU.h"
#include "ui/directory_tree.h"

namespace {

enum class Stored { Missing, Text, Unusable };

// A value is usable only as text: a number, a list or a byte block stored
// under one of the names is reported, not converted.
Stored readText(const QSettings& settings, const char* key, QString& out) {
    const QVariant v = settings.value(key);
    if (!v.isValid()) return Stored::Missing;
    if (v.typeId() != QMetaType::QString) return Stored::Unusable;
    out = v.toString();
    return Stored::Text;
}

// The store takes a file that it cannot open (a link loop, say) for a
// missing one, which would lose the user's settings without a word.
bool readableOrAbsent(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) return true;
    QFile f(file);
    return f.open(QIODevice::ReadOnly);
}

// The store writes its file only once a value changes, so the key would not
// exist until the first close. Where the store is a file (not the registry,
// whose key the store creates when it opens it), an empty one is made now.
// False, with the reason, when it could not be made.
bool createKey(const QSettings& settings, QString& why) {
    const QString file = settings.fileName();
    if (settings.format() != QSettings::NativeFormat || !QDir::isAbsolutePath(file)) return true;
    const QFileInfo info(file);
    if (info.exists() || info.isSymLink()) return true;
    if (!QDir().mkpath(info.path())) {
        why = QString("The settings folder \"%1\" cannot be made.").arg(info.path());
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(file)) {
        why = QString("The settings file \"%1\" cannot be made: %2.").arg(file, f.errorString());
        return false;
    }
    return true;
}

QString notText(const char* key) {
    return QString("The stored value \"%1\" is not text; it was left unused.").arg(key);
}

}  // namespace

void TMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !UiLock) FormShow();
}

void TMain::hideEvent(QHideEvent* event) {
    if (!event->spontaneous() && UiLock) FormHide();
    QMainWindow::hideEvent(event);
}

void TMain::FormShow() {
    closing_ = false;
    MaskList = std::make_unique<std::vector<std::string>>();
    Settings = std::make_unique<QSettings>("Tolvane", "Morvick");
    QStringList problems = loadSettings();
    if (QString why; !settingsUnsound_ && !createKey(*Settings, why)) problems << why;
    ShowRunState();
    UiLock = std::make_unique<QRecursiveMutex>();
    setStatusText("Ready to get information");
    DirectoryListBox1Change();
    DirectoryListBox1->setFocus();
    if (About) About->showAsSplash();
    if (!problems.isEmpty()) openBox(QMessageBox::Critical, "Tolvane Morvick", problems.join('\n'));
}

QStringList TMain::loadSettings() {
    QStringList problems;
    settingsUnsound_ = Settings->status() != QSettings::NoError || !readableOrAbsent(Settings->fileName());
    if (settingsUnsound_) {
        problems << QString("The settings file \"%1\" cannot be read; the defaults are used, and it is written "
                            "anew on close.")
                        .arg(Settings->fileName());
        return problems;
    }

    QString mask = "*.*";
    switch (readText(*Settings, "Mask", mask)) {
        case Stored::Unusable: problems << notText("Mask"); break;
        case Stored::Missing:
        case Stored::Text: Edit1->setText(mask); break;
    }

    QString workPath;
    switch (readText(*Settings, "WorkPath", workPath)) {
        case Stored::Unusable: problems << notText("WorkPath"); break;
        case Stored::Missing: break;  // the directory list stays where it started
        case Stored::Text:
            // Answered later: the directory may be on a mount that does not answer.
            storedPathUnshown_ = workPath;
            DirectoryListBox1->enterDirectory(workPath, [this, workPath](bool entered, const QString& why) {
                if (entered || why.isEmpty()) return;  // shown, or the user chose another meanwhile
                // One that does not answer is kept for the next start; one
                // that is gone is replaced by what the list shows on close.
                if (why != TDirectoryTree::noAnswer()) storedPathUnshown_.clear();
                DirectoryListBox1->enterDirectory(QDir::currentPath());
                if (isVisible())
                    openBox(QMessageBox::Critical, "Tolvane Morvick",
                            QString("The stored directory \"%1\" (value \"WorkPath\") cannot be entered: %2.")
                                .arg(workPath, why));
            });
            break;
    }

    QString cold;
    switch (readText(*Settings, "Cold", cold)) {
        case Stored::Unusable: problems << notText("Cold"); break;
        case Stored::Missing: break;  // off
        case Stored::Text: {
            bool number = false;
            const qlonglong n = cold.trimmed().toLongLong(&number);
            // Text that is not a number counts as missing: off. Where the
            // system cannot evict, the choice stays off and greyed out.
            ReadPastCache->setChecked(number && n != 0 && ReadPastCache->isEnabled());
            break;
        }
    }

    QString oneFileSystem;
    switch (readText(*Settings, "OneFileSystem", oneFileSystem)) {
        case Stored::Unusable: problems << notText("OneFileSystem"); break;
        case Stored::Missing: break;  // off
        case Stored::Text: {
            bool number = false;
            const qlonglong n = oneFileSystem.trimmed().toLongLong(&number);
            // Text that is not a number counts as missing: off.
            OneFileSystem->setChecked(number && n != 0);
            break;
        }
    }

    QString recurse;
    switch (readText(*Settings, "Recurse", recurse)) {
        case Stored::Unusable: problems << notText("Recurse"); break;
        case Stored::Missing: CheckBox1->setChecked(true); break;
        case Stored::Text: {
            bool number = false;
            const qlonglong n = recurse.trimmed().toLongLong(&number);
            // Text that is not a number counts as missing: on.
            CheckBox1->setChecked(!number || n != 0);
            break;
        }
    }
    return problems;
}

void TMain::saveSettings() {
    // A file that could not be read is replaced whole rather than patched.
    if (settingsUnsound_) Settings->clear();
    Settings->setValue("Mask", Edit1->text());
    Settings->setValue("WorkPath", storedPathUnshown_.isEmpty() ? DirectoryListBox1->directory() : storedPathUnshown_);
    Settings->setValue("Recurse", QString(CheckBox1->isChecked() ? "1" : "0"));
    Settings->setValue("Cold", QString(ReadPastCache->isChecked() ? "1" : "0"));
    Settings->setValue("OneFileSystem", QString(OneFileSystem->isChecked() ? "1" : "0"));
    Settings->sync();
}

void TMain::FormHide() {
    saveSettings();
    MaskList.reset();
    Settings.reset();
    UiLock.reset();
}
