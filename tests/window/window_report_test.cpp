// The last run's report from the window: what it holds after a run that
// completed, waits for Start or was abandoned; File > "Save report…" writes
// the command line's JSON for the same tree, or its CSV flattening, and says
// so when it cannot write.

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <optional>
#include <regex>

#include "cli/cli_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/worker_clock.h"
#include "text/csv.h"
#include "refusing_disk.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::FreshSettings;
using morvick::test::RefusingDisk;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;
using nlohmann::json;

namespace {

// Three files in two folders, one of which cannot be opened.
struct ReportTree {
    morvick::test::TempTree tree;
    ReportTree() {
        tree.fileOfSize("a.bin", 50'000);
        tree.fileOfSize("sub/b.bin", 70'000);
        tree.fileOfSize("sub/locked.bin", 10);
        tree.file("notes.txt", "not matched");
    }
    QString root() const { return QString::fromStdString(tree.root()); }
};

// RefusingDisk that, once armed, holds the worker at the next directory it
// opens until released: armed after the survey, that is the test's first
// step after the worker has taken its own test start.
class HeldRefusingDisk : public RefusingDisk {
public:
    using RefusingDisk::RefusingDisk;
    void arm() {
        std::lock_guard g(m_);
        armed_ = true;
    }
    bool waitUntilHeld() {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, std::chrono::milliseconds(morvick::test::kPatienceMs), [&] { return held_; });
    }
    void release() {
        {
            std::lock_guard g(m_);
            armed_ = false;
        }
        cv_.notify_all();
    }
    int openDirectory(const std::string& dir) override {
        {
            std::unique_lock lk(m_);
            if (armed_) {
                held_ = true;
                cv_.notify_all();
                cv_.wait(lk, [&] { return !armed_; });
            }
        }
        return RefusingDisk::openDirectory(dir);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false, held_ = false;
};

std::string readAll(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

std::string cliJson(const std::string& dir, const std::string& masks) {
    morvick::cli::CliOptions o;
    o.directory = dir;
    o.maskText = masks;
    o.json = true;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    morvick::cli::runCli(o, out, err, false);
    std::string s = readAll(out);
    std::fclose(out);
    std::fclose(err);
    return s;
}

std::string fileText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// A whole run in the window: Info, Start, and ticks until it completed.
bool wholeRun(ShownWindow& s, const QString& dir, const QString& masks) {
    if (!s.w.DirectoryListBox1->setDirectory(dir)) return false;
    s.w.Edit1->setText(masks);
    s.w.Button1Click();
    if (!tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; })) return false;
    s.w.Button1Click();
    return tickUntil(s.w, [&] { return !s.w.Run.active(); });
}

// As wholeRun, with one refresh of the window between the worker's own
// start of the test and its first step, as a tick that comes at once after
// Start may land; on a clock that only the worker moves, the worker's taking
// of its start moves the time on. The rest of the test runs without a
// refresh, as the command line's short test does.
bool runWithARefreshAtTheTestsStart(ShownWindow& s, HeldRefusingDisk& disk, const QString& dir, const QString& masks) {
    if (!s.w.DirectoryListBox1->setDirectory(dir)) return false;
    s.w.Edit1->setText(masks);
    s.w.Button1Click();
    if (!tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; })) return false;
    disk.arm();
    s.w.Button1Click();
    if (!disk.waitUntilHeld()) return false;
    s.w.Timer1Timer();
    disk.release();
    QElapsedTimer t;
    t.start();
    while (s.w.Run.worker()->state() != morvick::RunState::Completed) {
        if (t.elapsed() > morvick::test::kPatienceMs) return false;
        QTest::qWait(2);
    }
    return tickUntil(s.w, [&] { return !s.w.Run.active(); });
}

// The fields that depend on the clock.
const char* const kTimes[] = {"survey_ms",       "elapsed_ms",       "average_file_ms",    "max_file_ms",
                              "speed_bytes_per_ms", "max_speed_bytes_per_ms", "read_seconds", "bytes_per_second",
                              "files_per_second", "file_time_ns", "open_time_ns", "close_time_ns", "slowest",
                              "per_thread", "all_active", "timeline"};
// The values of an object that are not objects themselves, at any depth.
std::size_t leaves(const json& object) {
    std::size_t n = 0;
    for (const auto& v : object) n += v.is_object() ? leaves(v) : 1;
    return n;
}

bool isTime(const std::string& key) {
    for (const char* t : kTimes)
        if (key == t) return true;
    return false;
}

}  // namespace

class WindowReportTest : public QObject {
    Q_OBJECT
private slots:
    // Field by field, the saved JSON is what morvick-cli --json prints for
    // the same tree, failures included; on a clock that only the worker
    // moves, the times agree too.
    void theSavedJsonIsTheCommandLines_data() {
        QTest::addColumn<bool>("workerClock");
        QTest::newRow("system clock: all but the times") << false;
        QTest::newRow("worker-driven clock: every field") << true;
    }
    void theSavedJsonIsTheCommandLines() {
        QFETCH(bool, workerClock);
        FreshSettings settings;
        ReportTree t;
        HeldRefusingDisk disk({}, {"locked.bin"});
        QTemporaryDir out;
        const QString path = out.path() + "/report.json";
        std::string expected;
        {
            std::optional<morvick::test::WorkerDrivenTick> clock;
            if (workerClock) clock.emplace();
            ShownWindow s;
            QVERIFY(!s.w.SaveReport->isEnabled());
            if (workerClock) QVERIFY(runWithARefreshAtTheTestsStart(s, disk, t.root(), "*.bin"));
            else QVERIFY(wholeRun(s, t.root(), "*.bin"));
            QVERIFY(s.w.SaveReport->isEnabled());
            QVERIFY(s.w.saveReportTo(path));
            QVERIFY(morvick::test::writesDone());
            QVERIFY(!morvick::test::openBox(s.w));
            QCOMPARE(s.w.DiskWrites->problem(), QString());
            expected = cliJson(t.tree.root(), "*.bin");
        }
        const std::string saved = fileText(path);
        json w = json::parse(saved), c = json::parse(expected);
        // The wall-clock second each run started in; the rest of the method
        // (mount, host, version, read size) is the same.
        QVERIFY(w["method"]["started"].is_string());
        QVERIFY(c["method"]["started"].is_string());
        w["method"].erase("started");
        c["method"].erase("started");
        // The test's start and end by the system clock, which no test
        // drives: each run's own moments.
        for (const char* stamp : {"test_started_at", "test_ended_at"}) {
            QVERIFY(w[stamp].is_string());
            QVERIFY(c[stamp].is_string());
            w.erase(stamp);
            c.erase(stamp);
        }
        QVERIFY(w.is_object());
        QVERIFY(w["failures"] == json(1));
        QCOMPARE(w["failed"].size(), std::size_t(1));
        QVERIFY(w["failed"][0]["path"] == json(t.tree.path("sub/locked.bin")));
        QVERIFY(w["total_files"] == json(3));
        QVERIFY(w["partial"] == json(false));
        QVERIFY(w["masks"] == json::array({"*.bin"}));
        for (auto it = c.begin(); it != c.end(); ++it) {
            QVERIFY2(w.contains(it.key()), it.key().c_str());
            if (!workerClock && isTime(it.key())) continue;
            if (it.key() == "timeline") {
                // Both start at the worker's own test start: the first
                // bucket holds bytes, and the buckets are as many within
                // one; how a refresh cut the bytes may share them out
                // otherwise, their sum is the same.
                const auto bytes = [](const json& t) { return t["bytes"].get<std::vector<std::int64_t>>(); };
                const std::vector<std::int64_t> wb = bytes(w["timeline"]), cb = bytes(it.value());
                QVERIFY2(!wb.empty() && wb[0] > 0, w["timeline"].dump().c_str());
                QVERIFY2(!cb.empty() && cb[0] > 0, it.value().dump().c_str());
                QVERIFY2(std::abs(std::int64_t(wb.size()) - std::int64_t(cb.size())) <= 1,
                         ("window " + w["timeline"].dump() + ", cli " + it.value().dump()).c_str());
                QVERIFY(w["timeline"]["interval_ms"] == it.value()["interval_ms"]);
                QCOMPARE(std::accumulate(wb.begin(), wb.end(), std::int64_t{0}),
                         c["processed_bytes"].get<std::int64_t>());
                QCOMPARE(std::accumulate(cb.begin(), cb.end(), std::int64_t{0}),
                         c["processed_bytes"].get<std::int64_t>());
                continue;
            }
            QVERIFY2(w[it.key()] == it.value(),
                     (it.key() + ": window " + w[it.key()].dump() + ", cli " + it.value().dump()).c_str());
        }
        QCOMPARE(w.size(), c.size());
        // The same text, byte for byte, but for the timeline's buckets
        // (held above).
        w.erase("timeline");
        c.erase("timeline");
        if (workerClock) QCOMPARE(w.dump(2), c.dump(2));
    }

    // The CSV's header and row parse back and hold the JSON's values:
    // nested objects as dotted keys, arrays as their length, but the masks
    // as the mask field takes them.
    void theCsvHoldsTheJsonsValues() {
        FreshSettings settings;
        ReportTree t;
        RefusingDisk disk({}, {"locked.bin"});
        QTemporaryDir out;
        ShownWindow s;
        QVERIFY(wholeRun(s, t.root(), "*.bin;*.none"));
        QVERIFY(s.w.saveReportTo(out.path() + "/r.json"));
        QVERIFY(s.w.saveReportTo(out.path() + "/r.CSV"));
        QVERIFY(morvick::test::writesDone());
        const json j = json::parse(fileText(out.path() + "/r.json"));
        const std::string csv = fileText(out.path() + "/r.CSV");
        QVERIFY(csv.ends_with("\r\n"));
        const auto rows = morvick::parseCsv(csv);
        QVERIFY(rows);
        QCOMPARE(rows->size(), std::size_t(2));
        const auto& header = (*rows)[0];
        const auto& row = (*rows)[1];
        QCOMPARE(row.size(), header.size());
        for (std::size_t i = 0; i < header.size(); ++i) {
            const std::string& key = header[i];
            const json& v = j.at(json::json_pointer("/" + std::regex_replace(key, std::regex("\\."), "/")));
            std::string want;
            if (key == "masks") want = "*.bin;*.none";
            else if (v.is_array()) want = std::to_string(v.size());
            else if (v.is_string()) want = v.get<std::string>();
            else if (!v.is_null()) want = v.dump();
            QVERIFY2(row[i] == want, (key + ": csv " + row[i] + ", json " + want).c_str());
        }
        QCOMPARE(row[std::find(header.begin(), header.end(), "failed") - header.begin()], std::string("1"));
        QCOMPARE(row[std::find(header.begin(), header.end(), "start_dir") - header.begin()], t.tree.root());
        QVERIFY(std::find(header.begin(), header.end(), "file_time_ns.p50") != header.end());
        // Every field of the JSON is there: each value that is not an object,
        // at any depth.
        QCOMPARE(header.size(), leaves(j));
    }

    // What the report says of a run that waits for Start, and of one that
    // was abandoned; Save report is off while a phase runs.
    void aRunNotCompletedIsReportedAsPartial() {
        FreshSettings settings;
        ReportTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        QVERIFY(!s.w.lastRunResult());
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QVERIFY(s.w.SaveReport->isEnabled());
        std::optional<morvick::RunResult> r = s.w.lastRunResult();
        QVERIFY(r);
        QVERIFY(r->partial);
        QVERIFY(!r->testStarted);
        QCOMPARE(r->totalFiles, std::int64_t(4));
        QCOMPARE(r->startDir, t.tree.root());
        QCOMPARE(r->masks, std::vector<std::string>{"*.*"});
        QVERIFY(r->recursive);

        morvick::test::Gate::instance().arm(morvick::test::Gate::Where::Read);
        s.w.Button1Click();
        QVERIFY(morvick::test::Gate::instance().waitUntilHeld());
        QVERIFY(!s.w.SaveReport->isEnabled());
        QVERIFY(!s.w.lastRunResult());
        s.w.CheckBox1->setChecked(false);  // abandons the test
        morvick::test::Gate::instance().disarm();
        QVERIFY(!s.w.Run.active());
        QVERIFY(s.w.SaveReport->isEnabled());
        r = s.w.lastRunResult();
        QVERIFY(r);
        QVERIFY(r->partial);
        QVERIFY(r->testStarted);
        QVERIFY(r->recursive);  // as the run was started
        QVERIFY(json::parse(morvick::jsonReport(*r))["partial"].get<bool>());

        // Info forgets it until the new run has results.
        s.w.Button1Click();
        QVERIFY(!s.w.SaveReport->isEnabled());
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QVERIFY(!s.w.lastRunResult()->recursive);
    }

    void aReportThatCannotBeWrittenIsSaidSo_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("folder missing") << "missing/r.json";
        QTest::newRow("a folder in the way") << "taken";
    }
    void aReportThatCannotBeWrittenIsSaidSo() {
        QFETCH(QString, where);
        FreshSettings settings;
        ReportTree t;
        QTemporaryDir out;
        QVERIFY(QDir(out.path()).mkdir("taken"));
        const QString path = out.path() + "/" + where;
        ShownWindow s;
        QVERIFY(wholeRun(s, t.root(), "*.*"));
        QVERIFY(s.w.saveReportTo(path));  // written off the window's thread; the failure comes later
        QVERIFY(morvick::test::writesDone());
        QMessageBox* box = morvick::test::openBox(s.w);
        QVERIFY(box);
        QVERIFY2(box->text().startsWith("Cannot save the report to \"" + path + "\": "), qPrintable(box->text()));
        QVERIFY(box->text().size() > QString("Cannot save the report to \"" + path + "\": .").size());
        QCOMPARE(s.w.DiskWrites->problem(), box->text());
        morvick::test::answer(box, QMessageBox::Ok);
        QVERIFY(!QFileInfo(path).isFile());
    }

    void theDefaultNameCarriesTheFolderTheDateAndTheTime_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("name");
        QTest::newRow("a folder") << "/home/ann/photos" << "json" << "photos-2026-12-16-1430.json";
        QTest::newRow("with its separator") << "/home/ann/photos/" << "csv" << "photos-2026-12-16-1430.csv";
        QTest::newRow("the root") << "/" << "json" << "root-2026-12-16-1430.json";
        QTest::newRow("a drive's root") << "C:\\" << "json" << "root-2026-12-16-1430.json";
        QTest::newRow("a Windows folder") << "D:\\Share\\Raw" << "csv" << "Raw-2026-12-16-1430.csv";
        QTest::newRow("what a name cannot hold") << "/x/a:b?" << "json" << "a_b_-2026-12-16-1430.json";
        QTest::newRow("non-ASCII") << "/x/\u00e9t\u00e9" << "json" << "\u00e9t\u00e9-2026-12-16-1430.json";
    }
    void theDefaultNameCarriesTheFolderTheDateAndTheTime() {
        QFETCH(QString, dir);
        QFETCH(QString, suffix);
        QFETCH(QString, name);
        const QDateTime when(QDate(2026, 12, 16), QTime(14, 30, 59));
        QCOMPARE(TMain::reportFileName(dir, when, suffix), name);
    }

    // The dialog offers the default name, in the last folder saved to (never
    // the start directory, which may be a share that does not answer).
    void theSaveDialogOffersTheDefaultName() {
        FreshSettings settings;
        ReportTree t;
        ShownWindow s;
        QVERIFY(wholeRun(s, t.root(), "*.*"));
        QMenu* file = s.w.menuBar()->findChild<QMenu*>();
        QCOMPARE(file->actions().last()->text(), QString("&Exit"));
        s.w.SaveReport->trigger();
        auto* dialog = s.w.findChild<QFileDialog*>("SaveReportDialog");
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->directory().absolutePath(), QDir::homePath());
        const QString selected = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        const QString base = QFileInfo(t.root()).fileName();
        QVERIFY2(selected.startsWith(base + "-") && selected.endsWith(".json"), qPrintable(selected));
        dialog->selectNameFilter("CSV report (*.csv)");
        emit dialog->filterSelected("CSV report (*.csv)");
        QVERIFY(dialog->selectedFiles().value(0).endsWith(".csv"));
        dialog->reject();
    }

    // The name carries the run's time (its Info), not the time of saving.
    void theOfferedNameCarriesTheRunsTime() {
        FreshSettings settings;
        ReportTree t;
        ShownWindow s;
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(wholeRun(s, t.root(), "*.*"));
        const QDateTime started = s.w.runStartedAt();
        QVERIFY(started >= before.addSecs(-1) && started <= QDateTime::currentDateTime());
        s.w.SaveReport->trigger();
        auto* dialog = s.w.findChild<QFileDialog*>("SaveReportDialog");
        QVERIFY(dialog);
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                 TMain::reportFileName(t.root(), started, "json"));
        dialog->reject();
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowReportTest)
#include "window_report_test.moc"
