// The window's showing and hiding: the settings it remembers between uses,
// the objects it owns while shown, and the start-up splash.

#include <QCheckBox>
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
    MaskList = std::make_unique<std::vector<std::string>>();
    Settings = std::make_unique<QSettings>("Tolvane", "Morvick");
    const QStringList problems = loadSettings();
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
            if (!DirectoryListBox1->setDirectory(workPath))
                problems << QString("The stored directory \"%1\" (value \"WorkPath\") cannot be entered.").arg(workPath);
            break;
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
    Settings->setValue("WorkPath", DirectoryListBox1->directory());
    Settings->setValue("Recurse", QString(CheckBox1->isChecked() ? "1" : "0"));
    Settings->sync();
}

void TMain::FormHide() {
    saveSettings();
    MaskList.reset();
    Settings.reset();
    UiLock.reset();
}
