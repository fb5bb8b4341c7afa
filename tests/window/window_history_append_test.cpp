// Each run the window drops goes to the run history as one line: the report
// the window saves, with the time it finished; a history that cannot be
// written is said so in the status bar.

#include <QCheckBox>
#include <QFile>

#include <nlohmann/json.hpp>

#include "display/run_history.h"
#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::FreshSettings;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;
using nlohmann::json;

namespace {

// The history in a folder of the test's own while it lives.
class FreshHistory {
public:
    FreshHistory() : before_(qgetenv("XDG_DATA_HOME")) { point(dir_.path()); }
    ~FreshHistory() { qputenv("XDG_DATA_HOME", before_); }
    void point(const QString& folder) { qputenv("XDG_DATA_HOME", folder.toLocal8Bit()); }
    QString folder() const { return dir_.path(); }
    morvick::HistoryRead read() const {
        [] { QVERIFY(morvick::test::writesDone()); }();
        std::string problem;
        return morvick::readHistory(morvick::historyFilePath(problem));
    }

private:
    QTemporaryDir dir_;
    QByteArray before_;
};

json withoutTime(json j) {
    j.erase("finished_at");
    return j;
}

}  // namespace

class WindowHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void completedAndAbandonedRunsAreAppended() {
        FreshSettings settings;
        FreshHistory history;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 70000);
        tree.fileOfSize("sub/b.bin", 10);
        QTemporaryDir out;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QVERIFY(history.read().runs.empty());  // waiting for Start: not over yet
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QVERIFY(!morvick::test::openBox(s.w));
        morvick::HistoryRead h = history.read();
        QVERIFY(h.problems.empty());
        QCOMPARE(h.runs.size(), std::size_t(1));
        QVERIFY(h.runs[0].run.contains("finished_at"));
        QVERIFY(s.w.saveReportTo(out.path() + "/r.json"));
        QVERIFY(morvick::test::writesDone());
        QFile saved(out.path() + "/r.json");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(withoutTime(h.runs[0].run) == json::parse(saved.readAll().toStdString()));
        QVERIFY(!h.runs[0].run["partial"].get<bool>());

        // A survey abandoned by a change of the choice is a stopped run.
        morvick::test::Gate::instance().arm(morvick::test::Gate::Where::List);
        s.w.Button1Click();
        QVERIFY(morvick::test::Gate::instance().waitUntilHeld());
        s.w.CheckBox1->setChecked(false);
        morvick::test::Gate::instance().disarm();
        h = history.read();
        QCOMPARE(h.runs.size(), std::size_t(2));
        QVERIFY(h.runs[1].run["partial"].get<bool>());
        QVERIFY(h.runs[1].run["elapsed_ms"].is_null());  // no test was run

        // A run left waiting for Start when the window closes.
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QVERIFY(s.w.close());
        h = history.read();
        QCOMPARE(h.runs.size(), std::size_t(3));
        QVERIFY(h.runs[2].run["partial"].get<bool>());
        QVERIFY(!h.runs[2].run["recursive"].get<bool>());
    }

    void aHistoryThatCannotBeWrittenIsSaidSo() {
        FreshSettings settings;
        FreshHistory history;
        // The data folder is a file: no folder can be made in it.
        const QString blocker = history.folder() + "/a file";
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        history.point(blocker);
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 10);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QVERIFY(morvick::test::writesDone());
        const QString said = s.w.DiskWrites->problem();
        QVERIFY2(said.startsWith("The run was not added to the history: "), qPrintable(said));
        QVERIFY2(said.contains(blocker), qPrintable(said));
        QVERIFY(!morvick::test::openBox(s.w));
        // The run's own end is shown as ever.
        QCOMPARE(s.status(), QString("Work Completed"));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowHistoryTest)
#include "window_history_append_test.moc"
