// The window's showing and hiding: the settings it remembers between uses,
// the objects it owns while shown, and the start-up splash. The settings'
// file is read and written off the window's thread (settings_store.h): the
// controls keep their defaults until the values come in.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

#include "ui/About_u.h"
#include "ui/MainU.h"
#include "ui/directory_tree.h"
#include "ui/disk_writes.h"
#include "ui/off_thread.h"
#include "ui/settings_store.h"

namespace {

enum class Stored { Missing, Text, Unusable };

// A value is usable only as text: a number, a list or a byte block stored
// under one of the names is reported, not converted.
Stored readText(const QVariant& v, QString& out) {
    if (!v.isValid()) return Stored::Missing;
    if (v.typeId() != QMetaType::QString) return Stored::Unusable;
    out = v.toString();
    return Stored::Text;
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
    settingsAwaited_ = true;
    settingsRead_ = false;
    const quint64 showing = ++showing_;
    // Filled by the reading thread before its answer is posted, read on the
    // window's thread once the answer has come.
    auto stored = std::make_shared<StoredSettings>();
    DiskWrites->write(
        "The settings file", settingsPlace(),
        [stored] {
            *stored = readStoredSettings();
            return QString();
        },
        [this, showing, stored](const QString&) { settingsAnswered(showing, *stored); });
    QTimer::singleShot(TDiskWrites::kAnswerMs, this, [this, showing] {
        if (showing == showing_) settingsAwaited_ = false;
    });
    ShowRunState();
    UiLock = std::make_unique<QRecursiveMutex>();
    setStatusText("Ready to get information");
    DirectoryListBox1Change();
    DirectoryListBox1->setFocus();
    if (About) About->showAsSplash();
}

void TMain::settingsAnswered(quint64 showing, const StoredSettings& stored) {
    // A late answer is dropped: the user may have changed the controls since.
    if (showing != showing_ || !settingsAwaited_) return;
    settingsAwaited_ = false;
    settingsRead_ = true;
    QStringList problems = loadSettings(stored);
    if (!stored.keyProblem.isEmpty()) problems << stored.keyProblem;
    if (!problems.isEmpty() && isVisible()) openBox(QMessageBox::Critical, "Tolvane Morvick", problems.join('\n'));
}

QStringList TMain::loadSettings(const StoredSettings& stored) {
    QStringList problems;
    settingsUnsound_ = stored.unsound;
    if (settingsUnsound_) {
        problems << QString("The settings file \"%1\" cannot be read; the defaults are used, and it is written "
                            "anew on close.")
                        .arg(stored.fileName);
        return problems;
    }

    QString mask = "*.*";
    switch (readText(stored.mask, mask)) {
        case Stored::Unusable: problems << notText("Mask"); break;
        case Stored::Missing:
        case Stored::Text: Edit1->setText(mask); break;
    }

    QString workPath;
    switch (readText(stored.workPath, workPath)) {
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
    switch (readText(stored.cold, cold)) {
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
    switch (readText(stored.oneFileSystem, oneFileSystem)) {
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

    QString readers;
    switch (readText(stored.readers, readers)) {
        case Stored::Unusable: problems << notText("Readers"); break;
        case Stored::Missing: break;  // one
        case Stored::Text: {
            bool number = false;
            const int n = readers.trimmed().toInt(&number);
            // A number the menu does not offer is said, not rounded to one
            // it does; text that is not a number counts as missing: one.
            if (number && !chooseReaders(n))
                problems << QString("The stored value \"Readers\" (%1) is not one of the menu's numbers; 1 is "
                                    "used.")
                                .arg(readers);
            break;
        }
    }

    QString recurse;
    switch (readText(stored.recurse, recurse)) {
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
    if (!settingsRead_) {
        // Never read (the file did not answer): the defaults shown would
        // replace what the user stored.
        DiskWrites->show(QString("The settings were not saved: the settings file \"%1\" did not answer when "
                                 "the window opened.")
                             .arg(settingsPlace()));
        return;
    }
    SettingsToSave values;
    // A file that could not be read is replaced whole rather than patched.
    values.replaceWhole = settingsUnsound_;
    values.mask = Edit1->text();
    values.workPath = storedPathUnshown_.isEmpty() ? DirectoryListBox1->directory() : storedPathUnshown_;
    values.recurse = CheckBox1->isChecked() ? "1" : "0";
    values.cold = ReadPastCache->isChecked() ? "1" : "0";
    values.oneFileSystem = OneFileSystem->isChecked() ? "1" : "0";
    values.readers = QString::number(chosenReaders());
    DiskWrites->write("The settings file", settingsPlace(), [values] { return writeStoredSettings(values); });
}

void TMain::FormHide() {
    saveSettings();
    settingsAwaited_ = false;
    settingsRead_ = false;
    MaskList.reset();
    UiLock.reset();
}
