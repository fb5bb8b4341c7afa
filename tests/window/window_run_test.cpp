// A whole run through the window, Pause and Continue in both phases, a click
// that lands just after a phase ended, and a run that stops on an error.

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>

#include "platform/tick.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "tests/support/worker_clock.h"
#include "text/point_breaker.h"
#include "text/time_text.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::RunState;
using morvick::test::Gate;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

QString grouped(std::int64_t v) { return QString::fromStdString(morvick::Grouped(v)); }

// Four matching files in two directories (one nested), 3 + 70,000 + 0 +
// 131,071 bytes, so the reads cross the 65,535-byte boundary.
struct SmallTree {
    morvick::test::TempTree tree;
    SmallTree() {
        tree.fileOfSize("a.bin", 3);
        tree.fileOfSize("b.bin", 70000);
        tree.fileOfSize("sub/c.bin", 0);
        tree.fileOfSize("sub/deeper/d.bin", 131071);
    }
    QString root() const { return QString::fromStdString(tree.root()); }
};

}  // namespace

class WindowRunTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Gate::instance().disarm(); }

    void wholeRunFromInfoToFinalFigures() {
        morvick::test::FreshSettings settings;
        // Every file takes 2,000 ms and the test 5,000 ms a file and 2,000 ms
        // more (tests/support/worker_clock.h), so each final figure has one
        // right value.
        morvick::test::WorkerDrivenTick clock;
        SmallTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        QCOMPARE(s.w.StaticText2->text(), t.root());
        QCOMPARE(s.button(), QString("&Info"));

        s.w.Button1Click();
        QCOMPARE(s.button(), QString("&Pause"));
        QCOMPARE(s.status(), QString("Calculating disk information"));
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QCOMPARE(s.button(), QString("&Start"));
        QCOMPARE(s.status(), QString("Ready to test speed"));
        QCOMPARE(s.w.STotalFiles->text(), QString("4"));
        QCOMPARE(s.w.STotalDirs->text(), QString("2"));
        QCOMPARE(s.w.STotalSize->text(), grouped(3 + 70000 + 0 + 131071));
        QVERIFY(s.w.SPrFiles->text().isEmpty());

        s.w.Button1Click();
        QCOMPARE(s.button(), QString("&Pause"));
        QCOMPARE(s.status(), QString("Testing disk speed"));
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));

        QCOMPARE(s.button(), QString("&Info"));
        QCOMPARE(s.w.Button1Tag, ButtonTag::Info);
        QCOMPARE(s.status(), QString("Work Completed"));
        QCOMPARE(s.w.SPrFiles->text(), QString("4"));
        QCOMPARE(s.w.SPrDirs->text(), QString("2"));
        QCOMPARE(s.w.SPrSize->text(), grouped(201074));
        QCOMPARE(s.w.STotalFiles->text(), QString("4"));
        QCOMPARE(s.w.STotalSize->text(), grouped(201074));
        QCOMPARE(s.w.STotalTime->text(), QString("00:00:22.00"));  // all of it read in 22,000 ms
        QCOMPARE(s.w.SPrTime->text(), QString("00:00:22.00"));
        QCOMPARE(s.w.SAverTime->text(), QString("00:00:05.50"));
        QCOMPARE(s.w.SMaxTime->text(), QString("00:00:02.00"));
        QCOMPARE(s.w.SCurTime->text(), QString("00:00:02.00"));
        QCOMPARE(s.w.SSpeed->text(), QString("9"));  // 201,074 bytes over 22,000 ms
        // The deepest file is read last, and it is also the fastest of all:
        // 131,071 bytes in 2,000 ms.
        QCOMPARE(s.w.SCurSpeed->text(), QString("65"));
        QCOMPARE(s.w.SMaxSpeed->text(), QString("65"));
        // The current item is shown by survey and test ticks only, so a run
        // this short may leave it empty; when shown it lies in the tree.
        const QString dir = s.w.SDirectoryProcessed->text();
        QVERIFY(dir.isEmpty() || dir.startsWith(t.root()));
        QCOMPARE(s.w.ProgressTotal->value(), 0);
        QCOMPARE(s.w.ProgressCurrent->value(), 0);

        // The figures stay until the next Info, which clears them.
        s.w.Button1Click();
        QVERIFY(s.w.SPrFiles->text().isEmpty());
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
    }

    void pauseAndContinueDuringTheSurvey() {
        morvick::test::FreshSettings settings;
        SmallTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        Gate::instance().arm(Gate::Where::List);
        s.w.Button1Click();
        QVERIFY(Gate::instance().waitUntilHeld());

        s.w.Button1Click();
        QCOMPARE(s.button(), QString("&Continue"));
        QCOMPARE(s.status(), QString("Paused"));
        QCOMPARE(s.w.Run.worker()->state(), RunState::Paused);
        Gate::instance().release();
        // Halted: the survey does not end while paused.
        QVERIFY(!s.w.Run.worker()->waitForPhaseEnd(std::chrono::milliseconds(100)));

        s.w.Button1Click();
        QCOMPARE(s.button(), QString("&Pause"));
        QCOMPARE(s.status(), QString("Calculating disk information"));
        QVERIFY(s.w.Run.worker()->state() != RunState::Paused);
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QCOMPARE(s.w.STotalFiles->text(), QString("4"));
    }

    void pauseAndContinueDuringTheTest() {
        morvick::test::FreshSettings settings;
        SmallTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        Gate::instance().arm(Gate::Where::Read);
        const auto started = static_cast<std::int64_t>(morvick::platform::tickMs());
        s.w.Button1Click();
        QVERIFY(Gate::instance().waitUntilHeld());

        const auto pausedAt = static_cast<std::int64_t>(morvick::platform::tickMs());
        s.w.Button1Click();
        QCOMPARE(s.button(), QString("&Continue"));
        QCOMPARE(s.status(), QString("Paused"));
        Gate::instance().release();
        QVERIFY(!s.w.Run.worker()->waitForPhaseEnd(std::chrono::milliseconds(100)));
        QCOMPARE(s.w.Run.worker()->state(), RunState::Paused);

        // The figures stand still while paused, however many ticks come.
        const QStringList shown = {s.w.SPrTime->text(), s.w.SPrSize->text(), s.w.SSpeed->text(),
                                   s.w.SMaxTime->text()};
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(100);
            s.w.Timer1Timer();
            QCOMPARE((QStringList{s.w.SPrTime->text(), s.w.SPrSize->text(), s.w.SSpeed->text(),
                                  s.w.SMaxTime->text()}),
                     shown);
        }
        const auto pauseMs = static_cast<std::int64_t>(morvick::platform::tickMs()) - pausedAt;
        s.w.Button1Click();
        QCOMPARE(s.button(), QString("&Pause"));
        QCOMPARE(s.status(), QString("Testing disk speed"));
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        // The test time shown leaves the pause out: it is at most the time
        // from Start to the end less the pause.
        const auto wholeMs = static_cast<std::int64_t>(morvick::platform::tickMs()) - started;
        QVERIFY2(s.w.Figures.Elapsed + pauseMs <= wholeMs,
                 qPrintable(QString("test time %1 ms, pause %2 ms, whole %3 ms")
                                .arg(s.w.Figures.Elapsed).arg(pauseMs).arg(wholeMs)));
        QCOMPARE(s.w.SPrTime->text(), QString::fromStdString(morvick::TimeText(s.w.Figures.Elapsed)));
        QCOMPARE(s.w.SPrFiles->text(), QString("4"));
        QCOMPARE(s.w.SPrSize->text(), grouped(201074));
        QCOMPARE(s.status(), QString("Work Completed"));
    }

    // The worker ended the phase but no tick has shown it yet, so the button
    // still says "&Pause": the click refreshes instead of pausing.
    void aClickJustAfterAPhaseEndedRefreshes() {
        morvick::test::FreshSettings settings;
        SmallTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        s.w.Button1Click();
        QVERIFY(morvick::test::waitForState(*s.w.Run.worker(), RunState::ReadyToTest));
        QCOMPARE(s.w.Button1Tag, ButtonTag::PauseSurvey);
        s.w.Button1Click();
        QCOMPARE(s.w.Run.worker()->state(), RunState::ReadyToTest);
        QCOMPARE(s.button(), QString("&Start"));

        s.w.Button1Click();
        QVERIFY(morvick::test::waitForState(*s.w.Run.worker(), RunState::Completed));
        QCOMPARE(s.w.Button1Tag, ButtonTag::PauseTest);
        s.w.Button1Click();
        QVERIFY(!s.w.Run.active());
        QCOMPARE(s.button(), QString("&Info"));
        QCOMPARE(s.status(), QString("Work Completed"));
        QCOMPARE(s.w.SPrFiles->text(), QString("4"));
    }

    void aPatternTooLongShowsTheErrorAndReturnsToInfo() {
        morvick::test::FreshSettings settings;
        SmallTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        s.w.Edit1->setText(QString(251, 'x'));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return morvick::test::openBox(s.w) != nullptr; }));
        QMessageBox* box = morvick::test::openBox(s.w);
        QCOMPARE(box->text(), QString("Path above 250 characters"));
        QVERIFY(!s.w.Run.active());
        QCOMPARE(s.button(), QString("&Info"));
        QCOMPARE(s.status(), QString("Ready to get information"));
        morvick::test::answer(box, QMessageBox::Ok);

        // The program goes on: the next run works.
        s.w.Edit1->setText("*.*");
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
    }

    // A mask text of separators only, recursion on: only subdirectories.
    void separatorsOnlyCountsSubdirectories() {
        morvick::test::FreshSettings settings;
        SmallTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        s.w.Edit1->setText(" ;; ");
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QCOMPARE(s.w.STotalFiles->text(), QString("0"));
        QCOMPARE(s.w.STotalDirs->text(), QString("2"));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
