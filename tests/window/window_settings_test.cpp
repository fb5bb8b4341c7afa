// The three remembered values: defaults on a first start, a round trip
// through close and start, the odd values, and stored files that cannot be
// used, after which the window starts with its defaults, says so, and writes
// a sound file on close.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <filesystem>

#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::FreshSettings;
using morvick::test::ShownWindow;

namespace {

// The parent folder is made first, since the settings folder may not exist yet. Truncate keeps old
// bytes from trailing the new ones. A failed open records the failure and returns from this helper
// only, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The three values, each read as text, and the status QSettings gave after reading. This lets a
// test check both what was kept and whether the file could be parsed.
struct Stored {
    QString mask, workPath, recurse;
    QSettings::Status status;
};

// QVERIFY needs a function returning void, hence the lambda. A failed check leaves only the
// lambda, and the settings are still read. A key that is missing reads back as an empty string
// through toString.
Stored readBack() {
    [] { QVERIFY(morvick::test::writesDone()); }();
    QSettings s("Tolvane", "Morvick");
    return {s.value("Mask").toString(), s.value("WorkPath").toString(), s.value("Recurse").toString(), s.status()};
}

// Native separators, so this matches the directory text the window shows when no stored path is
// used.
QString current() { return QDir::toNativeSeparators(QDir::currentPath()); }

}  // namespace

class WindowSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // On a first start the defaults are "*.*", the current directory and recursion on, with no
    // message box. Closing writes recursion as the text "1".
    void firstStartShowsTheDefaultsAndSavesThemOnClose() {
        FreshSettings settings;
        ShownWindow s;
        QCOMPARE(s.w.Edit1->text(), QString("*.*"));
        QCOMPARE(s.w.StaticText2->text(), current());
        QVERIFY(s.w.CheckBox1->isChecked());
        QVERIFY(!morvick::test::openBox(s.w));
        QVERIFY(s.w.close());
        const Stored back = readBack();
        QCOMPARE(back.mask, QString("*.*"));
        QCOMPARE(back.workPath, current());
        QCOMPARE(back.recurse, QString("1"));
    }

    // The key exists from the window's showing on, before anything is saved.
    void theKeyIsCreatedWhenTheWindowIsShown() {
        // The file is absent before the window exists and present after it is shown, with no close
        // in between.
        FreshSettings settings;
        QVERIFY(!QFile::exists(settings.file()));
        ShownWindow s;
        QVERIFY(QFile::exists(settings.file()));
        QVERIFY(!morvick::test::openBox(s.w));
    }

    // The settings hold the directories the user measured: the folder and
    // the file are made for the user alone, and a save keeps it so.
    void theFolderAndTheFileAreTheUsersAlone() {
        FreshSettings settings;
        QVERIFY(!QFile::exists(settings.folder()));
        {
            // This block ends the window before the permissions are read, so they are the ones the
            // close left behind.
            ShownWindow s;
            QVERIFY(!morvick::test::openBox(s.w));
            QVERIFY(s.w.close());
        }
        QVERIFY(morvick::test::writesDone());
        namespace fs = std::filesystem;
        // The mask with perms::all keeps only the nine read, write and execute bits. The folder
        // must equal owner_all (0700) and the file owner_read | owner_write (0600).
        const auto mode = [](const QString& p) { return fs::status(p.toStdString()).permissions() & fs::perms::all; };
        QVERIFY(mode(settings.folder()) == fs::perms::owner_all);
        QVERIFY(mode(settings.file()) == (fs::perms::owner_read | fs::perms::owner_write));
        QCOMPARE(readBack().mask, QString("*.*"));  // it was saved, and stays private
    }

    void valuesSurviveCloseAndStart() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.dir("one");
        // A leading dot and a space in the name check that an odd directory name is kept as it is.
        tree.dir(".hidden two");
        const QString one = QString::fromStdString(tree.path("one"));
        const QString two = QString::fromStdString(tree.path(".hidden two"));
        {
            // Seeding happens in its own block. The QSettings object writes its values out when
            // destroyed, before the window reads them.
            QSettings st("Tolvane", "Morvick");
            // Separators, quotes and an equals sign in the mask must come back unchanged.
            st.setValue("Mask", "*.txt;*.doc, \"q\" =x");
            st.setValue("WorkPath", one);
            st.setValue("Recurse", "0");
        }
        {
            ShownWindow s;
            QCOMPARE(s.w.Edit1->text(), QString("*.txt;*.doc, \"q\" =x"));
            QCOMPARE(s.w.StaticText2->text(), one);
            QVERIFY(!s.w.CheckBox1->isChecked());
            s.w.Edit1->setText("");
            QVERIFY(s.w.DirectoryListBox1->setDirectory(two));
            s.w.CheckBox1->setChecked(true);
            QVERIFY(s.w.close());
        }
        const Stored back = readBack();
        QCOMPARE(back.mask, QString());  // empty stays empty, not "*.*"
        QCOMPARE(back.workPath, two);
        QCOMPARE(back.recurse, QString("1"));
        ShownWindow again;
        QCOMPARE(again.w.Edit1->text(), QString());
        QCOMPARE(again.w.StaticText2->text(), two);
        QVERIFY(again.w.CheckBox1->isChecked());
    }

    // Integer text turns recursion off only when its value is 0, so "0" and "00" are off while "7"
    // and "-1" are on. Text that does not parse as an integer, is empty, or overflows counts as
    // missing and gives the default, on. No case raises a box.
    void recurseIsReadAsIntegerText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("7") << "7" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("00") << "00" << false;
        QTest::newRow("x counts as missing") << "x" << true;
        QTest::newRow("empty counts as missing") << "" << true;
        QTest::newRow("too big counts as missing") << "99999999999999999999999" << true;
    }
    void recurseIsReadAsIntegerText() {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        FreshSettings settings;
        QSettings("Tolvane", "Morvick").setValue("Recurse", stored);
        ShownWindow s;
        QCOMPARE(s.w.CheckBox1->isChecked(), on);
        QVERIFY(!morvick::test::openBox(s.w));
    }

    // Values of the wrong type are each named; the rest of the showing still
    // happens, and the file on close holds text again.
    void valuesOfTheWrongTypeAreReportedByName() {
        FreshSettings settings;
        // Each of the three values is stored in a form that does not read back as plain text. So
        // the window must fall back to every default and name all three keys in one box.
        writeFile(settings.file(),
                  "[General]\nMask=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x7)\nWorkPath=a, b\nRecurse=@ByteArray(0)\n");
        ShownWindow s;
        QMessageBox* box = morvick::test::openBox(s.w);
        QVERIFY(box);
        for (const char* name : {"\"Mask\"", "\"WorkPath\"", "\"Recurse\""}) QVERIFY2(box->text().contains(name), name);
        QCOMPARE(s.w.Edit1->text(), QString("*.*"));
        QCOMPARE(s.w.StaticText2->text(), current());
        QVERIFY(s.w.CheckBox1->isChecked());
        QCOMPARE(s.button(), QString("&Info"));
        QCOMPARE(s.status(), QString("Ready to get information"));
        // These two checks show that the showing carried on past the box instead of stopping at
        // it.
        QVERIFY(s.w.UiLock);
        QVERIFY(s.about.isSplash() || s.w.Tag == TMain::TickStage::Running);
        morvick::test::answer(box, QMessageBox::Ok);
        QVERIFY(s.w.close());
        const Stored back = readBack();
        // After close the stored values are text again, so the defaults are read back as "*.*" and
        // "1".
        QCOMPARE(back.mask, QString("*.*"));
        QCOMPARE(back.recurse, QString("1"));
    }

    // Only the missing work path falls back to the current directory. The stored mask and
    // recursion are still used, and the box names both the key and the path.
    void aWorkPathThatIsGoneIsReportedAndTheRestIsUsed() {
        FreshSettings settings;
        {
            QSettings st("Tolvane", "Morvick");
            st.setValue("Mask", "*.log");
            st.setValue("WorkPath", "/no/such/directory/here");
            st.setValue("Recurse", "0");
        }
        ShownWindow s;
        QMessageBox* box = morvick::test::openBox(s.w);
        QVERIFY(box);
        QVERIFY(box->text().contains("\"WorkPath\""));
        QVERIFY(box->text().contains("/no/such/directory/here"));
        QCOMPARE(s.w.Edit1->text(), QString("*.log"));
        QVERIFY(!s.w.CheckBox1->isChecked());
        QCOMPARE(s.w.StaticText2->text(), current());
        morvick::test::answer(box, QMessageBox::Ok);
    }

    void aFileThatCannotBeUsedGivesTheDefaultsAndIsWrittenAnew_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("unreadable (a link to itself)") << "loop";
    }
    void aFileThatCannotBeUsedGivesTheDefaultsAndIsWrittenAnew() {
        QFETCH(QString, kind);
        FreshSettings settings;
        if (kind == "garbage") {
            // The bytes include a NUL, so the length 31 is passed explicitly. Without it the
            // QByteArray constructor would stop at the first byte, and the file would be empty.
            writeFile(settings.file(), QByteArray("\x00\xff\xfe Mask=*.x\n[[[\n===\nRecurse\n\x01\x02", 31));
        } else {
            QDir().mkpath(settings.folder());
            // A symbolic link pointing at itself, so opening the settings file fails instead of
            // reading anything.
            QVERIFY(QFile::link(settings.file(), settings.file()));
        }
        {
            ShownWindow s;
            QMessageBox* box = morvick::test::openBox(s.w);
            QVERIFY(box);
            QVERIFY(box->text().contains("defaults"));
            QCOMPARE(s.w.Edit1->text(), QString("*.*"));
            QVERIFY(s.w.CheckBox1->isChecked());
            QCOMPARE(s.w.StaticText2->text(), current());
            morvick::test::answer(box, QMessageBox::Ok);
            s.w.Edit1->setText("*.dat");
            QVERIFY(s.w.close());
        }
        const Stored back = readBack();
        // NoError together with the absence of "[[" shows the broken file was replaced by a newly
        // written one, not patched.
        QCOMPARE(back.status, QSettings::NoError);
        QCOMPARE(back.mask, QString("*.dat"));
        QCOMPARE(back.workPath, current());
        QCOMPARE(back.recurse, QString("1"));
        QFile f(settings.file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("[["));
    }

    // What is saved is the directory list's directory, not the start
    // directory of the run still paused.
    void closeSavesTheListedDirectoryNotTheRunsStart() {
        // The close comes while a run waits for Start. The directory changed after the survey must
        // be the one saved.
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 5);
        tree.dir("later");
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.Button1Click();
        QVERIFY(morvick::test::tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.path("later"))));
        QVERIFY(s.w.Run.active());  // waiting for Start: kept
        QVERIFY(s.w.close());
        QCOMPARE(readBack().workPath, QString::fromStdString(tree.path("later")));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowSettingsTest)
#include "window_settings_test.moc"
