// Options > Readers: the choice of how many read at once, remembered as
// "Readers", used for the next run and said in the status while more than
// one reads; a run at 8 readers counts what the command line counts.

#include <QActionGroup>
#include <QFile>
#include <QMenu>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/cli_run.h"
#include "tests/support/temp_tree.h"
#include "refusing_disk.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::FreshSettings;
using morvick::test::Gate;
using morvick::test::RefusingDisk;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;
using nlohmann::json;

namespace {

// Runs the command line in the same process with JSON output into a temporary file, reads the
// whole file back in 4096-byte pieces until fread returns 0, and parses it. What goes to stderr is
// discarded, and output that is not JSON makes the parse throw.
json cliJson(const std::string& dir, int readers) {
    morvick::cli::CliOptions o;
    o.directory = dir;
    o.json = true;
    o.readers = readers;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    morvick::cli::runCli(o, out, err, false);
    std::rewind(out);
    std::string s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) s.append(buf, n);
    std::fclose(out);
    std::fclose(err);
    return json::parse(s);
}

// Finds the menu item whose data is n; for a count the menu does not offer it gives nullptr, which
// the callers do not check, so they ask only for offered counts.
QAction* readersItem(TMain& w, int n) {
    for (QAction* a : w.ReadersChoice->actions())
        if (a->data().toInt() == n) return a;
    return nullptr;
}

}  // namespace

class WindowReadersTest : public QObject {
    Q_OBJECT
private slots:
    void theMenuOffersTheChoicesOneByDefault() {
        FreshSettings settings;
        ShownWindow s;
        QVERIFY(s.w.ReadersChoice->isExclusive());
        QStringList texts;
        for (QAction* a : s.w.ReadersChoice->actions()) {
            QVERIFY(a->isCheckable());
            texts << a->text();
        }
        // The seven powers of two from 1 to 64, in menu order.
        QCOMPARE(texts, QStringList({"1", "2", "4", "8", "16", "32", "64"}));
        QCOMPARE(s.w.chosenReaders(), 1);
        auto* menu = qobject_cast<QMenu*>(readersItem(s.w, 1)->parent());
        QVERIFY(menu);
        QCOMPARE(menu->title(), QString("&Readers"));
        auto* options = qobject_cast<QMenu*>(s.w.OneFileSystem->parent());
        QVERIFY(options);
        QCOMPARE(options->title(), QString("&Options"));
        // The Readers menu is a submenu inside Options, beside "Stay on one file system".
        QVERIFY(options->actions().contains(menu->menuAction()));
        readersItem(s.w, 16)->trigger();
        QCOMPARE(s.w.chosenReaders(), 16);
        // The group is exclusive, so choosing 16 unchecks the default 1.
        QVERIFY(!readersItem(s.w, 1)->isChecked());
    }

    // What the window stores is what it reads back; what it cannot use is
    // said (a number the menu does not offer) or taken as missing (text).
    void theChoiceIsStoredAndReadBack_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("readers");
        QTest::addColumn<bool>("said");
        QTest::newRow("eight") << "8" << 8 << false;
        QTest::newRow("the most") << "64" << 64 << false;
        QTest::newRow("spaces around") << " 16 " << 16 << false;
        // Numbers the menu does not offer fall back to one reader and raise a box, while text that
        // is not a number falls back to one reader with no box.
        QTest::newRow("not offered") << "3" << 1 << true;
        QTest::newRow("above the menu") << "256" << 1 << true;
        QTest::newRow("not a number") << "x" << 1 << false;
    }
    void theChoiceIsStoredAndReadBack() {
        QFETCH(QString, stored);
        QFETCH(int, readers);
        QFETCH(bool, said);
        FreshSettings settings;
        {
            ShownWindow s;
            // 32 is none of the stored values in the rows, so the third window's count shows that
            // the stored text replaced it.
            readersItem(s.w, 32)->trigger();
            QVERIFY(s.w.close());
        }
        QVERIFY(morvick::test::writesDone());
        QCOMPARE(QSettings("Tolvane", "Morvick").value("Readers").toString(), QString("32"));
        {
            ShownWindow again;
            QCOMPARE(again.w.chosenReaders(), 32);
            QVERIFY(!morvick::test::openBox(again.w));
        }
        QSettings("Tolvane", "Morvick").setValue("Readers", stored);
        ShownWindow third;
        QCOMPARE(third.w.chosenReaders(), readers);
        QMessageBox* box = morvick::test::openBox(third.w);
        QCOMPARE(box != nullptr, said);
        // The box quotes the key and the stored text as stored.
        if (box) QVERIFY2(box->text().contains("\"Readers\" (" + stored + ")"), qPrintable(box->text()));
    }

    // The run takes the choice made before its Info; the status says how
    // many read while they read, and one reader's status is as it was.
    void theRunTakesTheChoiceAndTheStatusSaysIt_data() {
        QTest::addColumn<int>("readers");
        QTest::addColumn<QString>("note");
        QTest::newRow("one") << 1 << "";
        QTest::newRow("eight") << 8 << " (8 readers)";
    }
    void theRunTakesTheChoiceAndTheStatusSaysIt() {
        QFETCH(int, readers);
        QFETCH(QString, note);
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 70000);
        tree.fileOfSize("sub/b.bin", 10);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        readersItem(s.w, readers)->trigger();
        // The worker is held in the survey, so the status is seen while this phase runs and the
        // worker's options can be read at a fixed point.
        Gate::instance().arm(Gate::Where::List);
        s.w.Button1Click();
        QVERIFY(Gate::instance().waitUntilHeld());
        QCOMPARE(s.w.Run.worker()->options().readers, readers);
        // A change now is for the next run.
        readersItem(s.w, 2)->trigger();
        // A tick rewrites the status; with one reader the note is empty, so the text is as it was
        // before.
        s.w.Timer1Timer();
        QCOMPARE(s.status(), "Calculating disk information" + note);
        Gate::instance().disarm();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QCOMPARE(s.status(), QString("Ready to test speed"));
        // The second hold is in the reading phase, for the "Testing disk speed" status.
        Gate::instance().arm(Gate::Where::Read);
        s.w.Button1Click();
        QVERIFY(Gate::instance().waitUntilHeld());
        s.w.Timer1Timer();
        QCOMPARE(s.status(), "Testing disk speed" + note);
        Gate::instance().disarm();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QCOMPARE(s.status(), QString("Work Completed"));
        // The result records the count chosen before Info, not the 2 chosen during the survey, so
        // Start keeps the run's choice.
        QCOMPARE(s.w.lastRunResult()->method.readers, readers);
    }

    // At 8 readers the window counts what the command line counts at 8 on
    // the same tree, failures included, and its saved report says 8.
    void figuresAtEightReadersAreTheCommandLines() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        // Six folders d0 to d5, each holding one subfolder e0 or e1 with six files, make 36 files;
        // locked.bin makes 37. The sizes are 1000*f + 65535*(d%3), for example d2's f5 is 5000 +
        // 131070 = 136070 bytes.
        for (int d = 0; d < 6; ++d)
            for (int f = 0; f < 6; ++f)
                tree.fileOfSize("d" + std::to_string(d) + "/e" + std::to_string(d % 2) + "/f" + std::to_string(f) +
                                    ".bin",
                                1000 * f + 65535 * (d % 3));
        tree.fileOfSize("d2/locked.bin", 10);
        // The refusal lasts through both the window's run and the command line's run, so each of
        // them counts the same single failure.
        RefusingDisk disk({}, {"locked.bin"});
        QTemporaryDir out;
        json w;
        {
            ShownWindow s;
            QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
            readersItem(s.w, 8)->trigger();
            s.w.Button1Click();
            QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
            s.w.Button1Click();
            QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
            // The report is written off the window's thread, and writesDone waits for it before
            // the file is read.
            QVERIFY(s.w.saveReportTo(out.path() + "/r.json"));
            QVERIFY(morvick::test::writesDone());
            QFile saved(out.path() + "/r.json");
            QVERIFY(saved.open(QIODevice::ReadOnly));
            w = json::parse(saved.readAll().toStdString());
        }
        const json c = cliJson(tree.root(), 8);
        // The clock-dependent fields are left out; the counts, the failures, the threads and the
        // partial flag must match exactly.
        for (const char* key : {"total_dirs", "total_files", "total_bytes", "processed_dirs", "processed_files",
                                "processed_bytes", "failures", "threads", "partial"})
            QVERIFY2(w[key] == c[key], (std::string(key) + ": window " + w[key].dump() + ", cli " + c[key].dump()).c_str());
        QVERIFY(w["failures"] == json(1));
        QVERIFY(w["total_files"] == json(37));
        QVERIFY(w["threads"] == json(8));
        QVERIFY(w["method"]["readers"] == json(8));
        QCOMPARE(w["failed"].size(), std::size_t(1));
        QVERIFY(w["failed"][0] == c["failed"][0]);
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowReadersTest)
#include "window_readers_test.moc"
