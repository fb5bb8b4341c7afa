// The History window: the runs of a history file, newest first, with what
// could not be read said above them, and two runs side by side.

#include <QLocale>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <chrono>
#include <fstream>

#include "display/speed_terms.h"
#include "display/fleet_json.h"
#include "display/fleet_merge.h"
#include "display/run_history.h"
#include "tests/support/fleet_reports.h"
#include "tests/support/temp_tree.h"
#include "ui/history_window.h"
#include "window_test_support.h"

using morvick::test::FreshSettings;
using morvick::test::ShownWindow;

namespace {

// `elapsedMs`: the test's time, which the headline speed divides; the read
// time's speed is `bytesPerSecond`, another figure on purpose.
nlohmann::json run(const std::string& dir, std::int64_t files, bool cold, double bytesPerSecond,
                   std::int64_t elapsedMs = 1000) {
    // Each figure is derived from `files` so the comparisons can be checked by hand: 10 files give
    // 10000 bytes, 100 ns median file time, 1234.5 files a second and total bytes 2^53 + 11. No
    // `read_seconds` is written, so the read time later shows as "-".
    return {{"start_dir", dir}, {"masks", {"*.bin", "*.txt"}}, {"cold", cold}, {"partial", false},
            {"processed_files", files}, {"processed_bytes", files * 1000}, {"bytes_per_second", bytesPerSecond},
            {"elapsed_ms", elapsedMs}, {"failures", 0}, {"file_time_ns", {{"p50", files * 10}}},
            // Above 2^53: a double would lose its last digit.
            {"total_bytes", (std::int64_t(1) << 53) + 1 + files}, {"files_per_second", files * 123.45}};
}

// Three runs a day apart, with a line torn between the first two.
struct HistoryFile {
    // Declared before `path`, so the tree exists when `path`'s initializer asks it for a path;
    // swapping the two members would call into an unbuilt tree.
    morvick::test::TempTree tree;
    std::string path = tree.path("Tolvane/Morvick/history.jsonl");
    HistoryFile() {
        using namespace std::chrono;
        // A fixed instant, so the times shown in the rows do not depend on the test machine's
        // clock.
        const system_clock::time_point t0(seconds(1797427126));
        // `appendHistory` answers an empty string when the line was written, so any problem text
        // it returns fails the comparison and shows up in the output. This oldest run has 10 cold
        // files, 2.5e6 bytes a second and 5 ms elapsed.
        QCOMPARE(QString::fromStdString(morvick::appendHistory(path, run("/mnt/old", 10, true, 2.5e6, 5), t0)), QString());
        std::ofstream(path, std::ios::app) << "{\"start_dir\":\"/mnt/torn\",\"proc\n";
        // One day after the first run, and the third run two days after: the list must put them
        // newest first.
        QCOMPARE(QString::fromStdString(morvick::appendHistory(path, run("/mnt/mid", 20, false, 5e7, 4), t0 + hours(24))),
                 QString());
        QCOMPARE(QString::fromStdString(morvick::appendHistory(path, run("/mnt/new", 30, false, 1e8, 3), t0 + hours(48))),
                 QString());
    }
};

// Answers "?" for an empty cell, so a missing item fails the comparison with readable output
// instead of dereferencing null.
QString text(QTableWidget* t, int row, int column) { return t->item(row, column) ? t->item(row, column)->text() : "?"; }

// Finds the first row whose label in column 0 matches exactly, or -1, so the figure checks do not
// depend on row positions.
int rowOf(QTableWidget* t, const QString& field) {
    for (int r = 0; r < t->rowCount(); ++r)
        if (text(t, r, 0) == field) return r;
    return -1;
}

// True only if `loaded` arrives within 10 seconds of the reload.
bool loadedWindow(THistoryWindow& w) {
    QSignalSpy spy(&w, &THistoryWindow::loaded);
    w.reload();
    return spy.wait(10000);
}

// Opening a report ends with the same `loaded` signal that a reload emits.
bool openedReport(THistoryWindow& w, const std::string& file) {
    QSignalSpy spy(&w, &THistoryWindow::loaded);
    w.openReport(QString::fromStdString(file));
    return spy.wait(10000);
}

// The merged report of three hosts, 300 MB over 10 s, as a file.
std::string fleetReportFile(morvick::test::TempTree& tree) {
    using morvick::test::hostReport;
    // Three hosts, each holding one of three shards of 100 MB, their starts 100 ms apart.
    std::vector<morvick::HostReportFile> files;
    for (int i = 0; i < 3; ++i)
        files.push_back({"h" + std::to_string(i) + ".json",
                         hostReport({.host = "h" + std::to_string(i), .shard = i, .shards = 3,
                                     .startMs = 100 * i, .bytes = 100'000'000}),
                         {}});
    // The merge's `report` is dereferenced with no check; the three reports are built to merge
    // cleanly.
    const morvick::FleetMerge m = morvick::mergeFleet(files);
    // Writes the merged report as `fleet.json` under the tree's root, and the path returned is
    // what `openReport` is given.
    return morvick::test::writeReport(tree.root(), "fleet.json", morvick::fleetReportObject(*m.report));
}

}  // namespace

class WindowHistoryTest : public QObject {
    Q_OBJECT
private slots:
    // The history file has four lines; only three runs are listed.
    void listsTheRunsNewestFirstAndSaysWhichLineWasSkipped() {
        HistoryFile h;
        THistoryWindow w(nullptr, QString::fromStdString(h.path));
        w.show();
        QVERIFY(loadedWindow(w));
        QTableWidget* t = w.Runs;
        // The torn second line is skipped, not shown as an empty row.
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(text(t, 0, 1), QString("/mnt/new"));
        QCOMPARE(text(t, 1, 1), QString("/mnt/mid"));
        QCOMPARE(text(t, 2, 1), QString("/mnt/old"));
        // The list joins masks with a space; the Details table uses "; " for the same field.
        QCOMPARE(text(t, 2, 2), QString("*.bin *.txt"));
        // A run with `cold` false reads "as found".
        QCOMPARE(text(t, 2, 3), QString("cold"));
        QCOMPARE(text(t, 1, 3), QString("as found"));
        QCOMPARE(text(t, 0, 4), QString("30"));
        // 30 files give 30 × 1000 = 30000 bytes, written with the default locale's grouping.
        QCOMPARE(text(t, 0, 5), QLocale().toString(30000));
        // The headline speed, over the test's time, not the read time's.
        QCOMPARE(text(t, 0, 6), QLocale().toString(10.0, 'f', 1) + " MB/s");
        // The newest run's headline is 30000 bytes over 3 ms, which is 10 MB/s, while its
        // `bytes_per_second` of 1e8 would read 100 MB/s. That difference is the reason for the
        // column's tooltip.
        QCOMPARE(t->horizontalHeaderItem(6)->text(), QString("Speed"));
        QCOMPARE(t->horizontalHeaderItem(6)->toolTip(), QString("Speed (bytes over the test's elapsed time)"));
        QCOMPARE(text(t, 0, 7), QString("0"));
        // Local time, a day apart.
        const QDateTime newest = QDateTime::fromString(text(t, 0, 0), "yyyy-MM-dd HH:mm:ss");
        // Both times are parsed in the same local format, so the check holds in any time zone: the
        // appended times are 24 hours apart.
        const QDateTime middle = QDateTime::fromString(text(t, 1, 0), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(newest.isValid(), qPrintable(text(t, 0, 0)));
        QCOMPARE(middle.secsTo(newest), 24 * 3600);

        QVERIFY(w.Problems->isVisible());
        // In plain words; what the parser said, and where, in the tooltip.
        const QString said = w.Problems->text();
        QCOMPARE(said, QString("Line 2 of the history is damaged and was skipped."));
        const QString cause = w.Problems->toolTip();
        // The tooltip names both the file and the line, followed by the parser's own message.
        QVERIFY2(cause.contains(QString::fromStdString(h.path)) && cause.contains("line 2: "), qPrintable(cause));
    }

    // Qt Test runs `cleanup` after every test function, so a default locale set by the data-driven
    // test does not carry into the tests that follow it.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The English and German rows swap the grouping and decimal marks, so a figure formatted
    // without the locale would fail one of the two rows.
    void comparesTwoChosenRunsFieldByField_data() {
        QTest::addColumn<QLocale>("locale");
        // 2^53 + 11 and 2^53 + 31, exact, and 1,234.5 and 3,703.5.
        QTest::addColumn<QString>("olderTotal");
        QTest::addColumn<QString>("newerTotal");
        QTest::addColumn<QString>("olderRate");
        QTest::addColumn<QString>("newerRate");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "9,007,199,254,741,003"
                                 << "9,007,199,254,741,023" << "1,234.5" << "3,703.5";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "9.007.199.254.741.003"
                                << "9.007.199.254.741.023" << "1.234,5" << "3.703,5";
    }

    void comparesTwoChosenRunsFieldByField() {
        QFETCH(QLocale, locale);
        QFETCH(QString, olderTotal);
        QFETCH(QString, newerTotal);
        QFETCH(QString, olderRate);
        QFETCH(QString, newerRate);
        // Set before the window is built, so both the window and `here` below format with this
        // locale.
        QLocale::setDefault(locale);
        HistoryFile h;
        THistoryWindow w(nullptr, QString::fromStdString(h.path));
        w.show();
        QVERIFY(loadedWindow(w));
        // Compare is enabled only once a second run is chosen.
        QVERIFY(!w.CompareButton->isEnabled());
        w.Runs->selectRow(0);
        QVERIFY(!w.CompareButton->isEnabled());
        w.Runs->selectRow(2);
        QVERIFY(w.CompareButton->isEnabled());
        // Rows 0 and 2 are the newest and oldest runs, but the table shows the older run first.
        QTest::mouseClick(w.CompareButton, Qt::LeftButton);

        // The figures that matter, in words and units, with the change.
        QTableWidget* m = w.Measures;
        QVERIFY(m->isVisible());
        QCOMPARE(m->columnCount(), 4);
        const QLocale here;
        // The changes are relative to the older run: speed goes from 2.0 to 10.0 MB/s, which is
        // (10 − 2) / 2 = +400 %. The read-time speed goes from 2.5 to 100 MB/s, which is +3900 %.
        // A figure equal in both runs gets no change text.
        const struct { const char* what; QString older, newer, change; } figures[] = {
            {"Speed (bytes over the test's elapsed time)", here.toString(2.0, 'f', 1) + " MB/s",
             here.toString(10.0, 'f', 1) + " MB/s", "+" + here.toString(400.0, 'f', 1) + " %"},
            {"Read-time speed (bytes over the time inside the reads)", here.toString(2.5, 'f', 1) + " MB/s",
             here.toString(100.0, 'f', 1) + " MB/s", "+" + here.toString(3900.0, 'f', 1) + " %"},
            {"Files read", "10", "30", "+" + here.toString(200.0, 'f', 1) + " %"},
            {"Bytes read", here.toString(10000.0, 'f', 0) + " bytes", here.toString(30000.0, 'f', 0) + " bytes",
             "+" + here.toString(200.0, 'f', 1) + " %"},
            {"Failures", "0", "0", ""},
            {"Read time", "-", "-", ""},
        };
        // Rows are looked up by label, so the only positions this test fixes are the three leading
        // rows checked below.
        for (const auto& f : figures) {
            const int row = rowOf(m, f.what);
            QVERIFY2(row >= 0, f.what);
            QCOMPARE(text(m, row, 1), f.older);
            QCOMPARE(text(m, row, 2), f.newer);
            QCOMPARE(text(m, row, 3), f.change);
        }
        // What was measured first, marked where the runs differ in it: the
        // reason a change may have before any figure.
        QCOMPARE(text(m, 0, 0), QString("Directory"));
        QCOMPARE(text(m, 0, 1), QString("/mnt/old"));
        QCOMPARE(text(m, 0, 2), QString("/mnt/new"));
        // Bold marks a field the two runs differ in. Readers is absent from both lines, so both
        // cells show "-" and neither is bold.
        QVERIFY(m->item(0, 1)->font().bold());
        QCOMPARE(text(m, 1, 0), QString("Readers"));
        QCOMPARE(text(m, 1, 1), QString("-"));  // lines from before the readers were counted
        QVERIFY(!m->item(1, 1)->font().bold());
        QCOMPARE(text(m, 2, 0), QString("Speed (bytes over the test's elapsed time)"));

        // The rest under the Details fold, closed at first.
        QTableWidget* c = w.Comparison;
        QVERIFY(w.DetailsButton->isVisible());
        // The Details table stays hidden until its button is pressed.
        QVERIFY(!c->isVisible());
        w.DetailsButton->click();
        QVERIFY(c->isVisible());
        QCOMPARE(c->columnCount(), 4);
        QCOMPARE(c->horizontalHeaderItem(3)->text(), QString("Change"));
        // No number in either table is written with an exponent.
        for (QTableWidget* t : {m, c})
            for (int r = 0; r < t->rowCount(); ++r)
                for (int col = 1; col < t->columnCount(); ++col)
                    QVERIFY2(!text(t, r, col).contains("e+") && !text(t, r, col).contains("e-"),
                             qPrintable(text(t, r, col)));
        // By names a person reads, the JSON's own in the tooltip; numbers in
        // the locale's forms; the older run first.
        const QString plus200 = "+" + locale.toString(200.0, 'f', 1) + " %";
        // Total bytes go from 2^53 + 11 to 2^53 + 31; the change of about 2e-15 shows as an
        // unsigned 0.0 %. The expected totals are only reached if the values are never passed
        // through a double. `bytes_per_second` is shown as a raw integer here, not in MB/s.
        const struct { const char* name; const char* field; QString older, newer, change; } expected[] = {
            {"Directory", "start_dir", "/mnt/old", "/mnt/new", ""},
            {"Cold cache (each file evicted before its read)", "cold", "yes", "no", ""},
            {"Files read", "processed_files", "10", "30", plus200},
            {"Bytes counted", "total_bytes", olderTotal, newerTotal, locale.toString(0.0, 'f', 1) + " %"},
            {"Read-time speed, or a fleet's over its span (bytes a second)", "bytes_per_second",
             locale.toString(2500000), locale.toString(100000000), "+" + locale.toString(3900.0, 'f', 1) + " %"},
            {"Files a second, over the read time", "files_per_second", olderRate, newerRate, plus200},
            {"Masks", "masks", "*.bin; *.txt", "*.bin; *.txt", ""},
            {"File time, median (ns)", "file_time_ns.p50", "100", "300", plus200},
        };
        for (const auto& e : expected) {
            const int row = rowOf(c, e.name);
            QVERIFY2(row >= 0, e.name);
            // The tooltip holds the JSON key, with a nested figure written as a dotted path such
            // as `file_time_ns.p50`.
            QCOMPARE(c->item(row, 0)->toolTip(), QString(e.field));
            QCOMPARE(text(c, row, 1), e.older);
            QCOMPARE(text(c, row, 2), e.newer);
            QCOMPARE(text(c, row, 3), e.change);
        }
        // What was measured leads.
        QCOMPARE(text(c, 0, 0), QString("Finished (UTC)"));
        QCOMPARE(text(c, 1, 0), QString("Directory"));
    }

    // A fleet's merged report, opened from its file: one row above the
    // history's, named by its host count, compared with a host's run.
    void opensAMergedReportAsOneRowAndComparesIt() {
        HistoryFile h;
        morvick::test::TempTree reports;
        const std::string fleet = fleetReportFile(reports);
        THistoryWindow w(nullptr, QString::fromStdString(h.path));
        w.show();
        QVERIFY(loadedWindow(w));
        QVERIFY(openedReport(w, fleet));
        QTableWidget* t = w.Runs;
        // The opened report is inserted above the three history runs without replacing them.
        QCOMPARE(t->rowCount(), 4);
        QCOMPARE(text(t, 0, 1), QString("Fleet of 3 hosts, run run-1"));
        QVERIFY2(text(t, 0, 0).endsWith(" (report)"), qPrintable(text(t, 0, 0)));
        QCOMPARE(text(t, 0, 4), QString("30"));
        QCOMPARE(text(t, 0, 6), QString("30.0 MB/s"));  // 300 MB over the 10 s span
        QCOMPARE(text(t, 1, 1), QString("/mnt/new"));
        // A reload of the history keeps it.
        QVERIFY(loadedWindow(w));
        QCOMPARE(t->rowCount(), 4);
        QCOMPARE(text(t, 0, 1), QString("Fleet of 3 hosts, run run-1"));

        // Row 0 is the fleet and row 1 is the newest history run, "/mnt/new".
        w.Runs->selectRow(0);
        w.Runs->selectRow(1);
        QVERIFY(w.CompareButton->isEnabled());
        QTest::mouseClick(w.CompareButton, Qt::LeftButton);
        QTableWidget* m = w.Measures;
        QVERIFY(m->isVisible());
        const QLocale here;
        // `kSpeedLabel` is the same headline label as the list's tooltip text. Column 1 holds the
        // history run and column 2 the fleet.
        const int speed = rowOf(m, morvick::kSpeedLabel);
        QVERIFY(speed >= 0);
        QCOMPARE(text(m, speed, 1), here.toString(10.0, 'f', 1) + " MB/s");  // the newest run: its bytes over its elapsed 1 s
        QCOMPARE(text(m, speed, 2), here.toString(30.0, 'f', 1) + " MB/s");
        const int hosts = rowOf(m, "Hosts");
        QVERIFY(hosts >= 0);
        // A single host's run has no host count, so it shows "-".
        QCOMPARE(text(m, hosts, 1), QString("-"));
        QCOMPARE(text(m, hosts, 2), QString("3"));
        QVERIFY(rowOf(m, "Speed while every host read (common window)") >= 0);
        w.DetailsButton->click();
        const int kind = rowOf(w.Comparison, "Kind of report");
        QVERIFY(kind >= 0);
        QCOMPARE(text(w.Comparison, kind, 2), QString("fleet"));
    }

    // After a Compare, Open report… lists the report as the first row,
    // chosen and in sight, and the list takes back the height the
    // comparison had.
    void anOpenedReportIsChosenAndInSightAfterACompare() {
        HistoryFile h;
        morvick::test::TempTree reports;
        const std::string fleet = fleetReportFile(reports);
        THistoryWindow w(nullptr, QString::fromStdString(h.path));
        // A fixed size, so the splitter's share of the height can be checked against known pixels.
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(loadedWindow(w));
        w.Runs->selectRow(1);
        w.Runs->selectRow(2);
        QTest::mouseClick(w.CompareButton, Qt::LeftButton);
        QVERIFY(w.Measures->isVisible());
        // Scrolling to the bottom first means the report's row 0 would be out of sight unless
        // opening the report brings it back.
        w.Runs->scrollToBottom();
        QVERIFY(openedReport(w, fleet));
        // Lets the pending layout and scrolling take effect before geometry is read.
        QCoreApplication::processEvents();
        QVERIFY(w.Measures->isHidden());
        const QModelIndexList chosen = w.Runs->selectionModel()->selectedRows();
        // The earlier two-row choice is replaced by the report's row alone.
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0].row(), 0);
        QVERIFY2(text(w.Runs, 0, 0).endsWith(" (report)"), qPrintable(text(w.Runs, 0, 0)));
        QVERIFY(w.Runs->viewport()->rect().contains(w.Runs->visualRect(chosen[0])));
        auto* split = w.findChild<QSplitter*>("HistorySplit");
        QVERIFY(split);
        // Allows 2 px beyond the splitter handle: the list should get back almost all the height
        // the comparison had taken.
        QVERIFY2(w.Runs->height() >= split->height() - split->handleWidth() - 2,
                 qPrintable(QString("the list has %1 px of the %2 px").arg(w.Runs->height()).arg(split->height())));
    }

    void aReportThatCannotBeOpenedIsSaidAndTheListStays() {
        HistoryFile h;
        morvick::test::TempTree reports;
        // A report cut off mid-key, so it cannot be parsed as JSON.
        const std::string cut = reports.file("cut.json", "{\"kind\": \"fleet\", \"host_co");
        THistoryWindow w(nullptr, QString::fromStdString(h.path));
        w.show();
        QVERIFY(loadedWindow(w));
        QVERIFY(openedReport(w, cut));
        // A failed open adds no row and leaves the history's rows as they were.
        QCOMPARE(w.Runs->rowCount(), 3);
        const QString said = w.Problems->text();
        // The history's own problem is kept, and the report's error is added beside it.
        QVERIFY2(said.contains("Line 2 of the history is damaged"), qPrintable(said));
        QVERIFY2(said.contains("The report could not be opened: the report '" + QString::fromStdString(cut) +
                               "' is not JSON"),
                 qPrintable(said));
    }

    void escapeAndTheCloseButtonCloseIt() {
        HistoryFile h;
        THistoryWindow w(nullptr, QString::fromStdString(h.path));
        w.show();
        QVERIFY(loadedWindow(w));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Activating the window gives it key focus, and QTRY waits because the close can be
        // processed after the key event.
        w.activateWindow();
        QTest::keyClick(&w, Qt::Key_Escape);
        QTRY_VERIFY(!w.isVisible());
        // Shown again, so the Close button is tried on the same window after Escape.
        w.show();
        QVERIFY(w.CloseButton->isVisible());
        w.CloseButton->click();
        QVERIFY(!w.isVisible());
    }

    void aHistoryThatCannotBeReadIsSaidAndListsNothing() {
        morvick::test::TempTree tree;
        const std::string path = tree.path("history.jsonl");
        // A folder at the history's path makes the read fail without anything being parsed.
        tree.dir("history.jsonl");  // a folder where the file should be
        THistoryWindow w(nullptr, QString::fromStdString(path));
        w.show();
        QVERIFY(loadedWindow(w));
        QCOMPARE(w.Runs->rowCount(), 0);
        QVERIFY(w.Problems->isVisible());
        QVERIFY2(w.Problems->text().contains(QString::fromStdString(path)), qPrintable(w.Problems->text()));
    }

    // View > History… lists the user's history file.
    void theViewMenuOpensItOnTheUsersHistory() {
        FreshSettings settings;
        morvick::test::TempTree data;
        // The history file is looked up under `XDG_DATA_HOME`, so pointing it at a temporary
        // folder lets the window find the run appended just below.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.root()));
        QCOMPARE(QString::fromStdString(morvick::appendHistory(data.path("Tolvane/Morvick/history.jsonl"),
                                                               run("/srv/share", 5, false, 1e6))),
                 QString());
        ShownWindow s;
        QMenu* view = nullptr;
        // The menu is found by its text, including the mnemonic's ampersand.
        for (QAction* a : s.w.menuBar()->actions())
            if (a->text() == "&View") view = a->menu();
        QVERIFY(view);
        QAction* item = view->findChild<QAction*>("HistoryItem");
        QVERIFY(item);
        item->trigger();
        QVERIFY(s.w.HistoryWindow);
        QVERIFY(s.w.HistoryWindow->isVisible());
        // Loading finishes after the window is shown, so the row count is polled for up to 10
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(s.w.HistoryWindow->Runs->rowCount(), 1, 10000);
        QCOMPARE(text(s.w.HistoryWindow->Runs, 0, 1), QString("/srv/share"));
        QVERIFY(!s.w.HistoryWindow->Problems->isVisible());
        // Unset so later tests in the same process do not read from this temporary folder.
        qunsetenv("XDG_DATA_HOME");
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowHistoryTest)
#include "window_history_test.moc"
