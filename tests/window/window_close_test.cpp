// The question asked on closing mid-run, and a read that never returns (a dead
// share): Pause, abandoning and closing must each come back at once.

#include <QElapsedTimer>
#include <QSettings>

#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::RunState;
using morvick::test::Gate;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

// A bound on operations that must not wait for the worker; they take
// microseconds when they do not, and a blocked read would hold them forever,
// so seconds of margin tell the two apart on a loaded machine too.
constexpr qint64 kAtOnceMs = 3000;

}  // namespace

class WindowCloseTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Gate::instance().disarm(); }

    void closingDuringTheSurveyAsks_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the run going") << false;
        QTest::newRow("Yes pauses the run and closes") << true;
    }
    void closingDuringTheSurveyAsks() {
        QFETCH(bool, yes);
        morvick::test::FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 10);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        Gate::instance().arm(Gate::Where::List);
        s.w.Button1Click();
        QVERIFY(Gate::instance().waitUntilHeld());

        QVERIFY(!s.w.close());
        QVERIFY(s.w.isVisible());
        QMessageBox* q = morvick::test::openBox(s.w);
        QVERIFY(q);
        QCOMPARE(q->windowTitle(), QString("Warning"));
        QCOMPARE(q->text(), QString("The Morvick is working. Are you shure?"));
        QCOMPARE(q->icon(), QMessageBox::Warning);
        QCOMPARE(q->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // A second close while the question is open asks nothing more.
        QVERIFY(!s.w.close());
        QCOMPARE(s.w.findChildren<QMessageBox*>().size(), 1);

        morvick::test::answer(q, yes ? QMessageBox::Yes : QMessageBox::No);
        QVERIFY(s.w.Run.active());
        if (yes) {
            QVERIFY(!s.w.isVisible());
            QCOMPARE(s.w.Run.worker()->state(), RunState::Paused);  // left halted
            QVERIFY(QFile::exists(settings.file()));       // hiding saved them
        } else {
            QVERIFY(s.w.isVisible());
            QCOMPARE(s.w.Run.worker()->state(), RunState::Calculating);
            Gate::instance().release();
            QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        }
    }

    void closingWhileWaitingForStartOrPausedAsksNothing_data() {
        QTest::addColumn<bool>("paused");
        QTest::newRow("waiting for Start") << false;
        QTest::newRow("paused") << true;
    }
    void closingWhileWaitingForStartOrPausedAsksNothing() {
        QFETCH(bool, paused);
        morvick::test::FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 10);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        if (paused) Gate::instance().arm(Gate::Where::List);
        s.w.Button1Click();
        if (paused) {
            QVERIFY(Gate::instance().waitUntilHeld());
            s.w.Button1Click();
            QCOMPARE(s.w.Button1Tag, ButtonTag::Continue);
        } else {
            QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        }
        QVERIFY(s.w.close());
        QVERIFY(!morvick::test::openBox(s.w));
        QVERIFY(!s.w.isVisible());
    }

    // Yes answered after the survey ended behind the question: the button now
    // says "&Start", and answering must close without starting the test.
    void yesAfterThePhaseEndedDoesNotStartTheTest() {
        morvick::test::FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 10);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        Gate::instance().arm(Gate::Where::List);
        s.w.Button1Click();
        QVERIFY(Gate::instance().waitUntilHeld());
        QVERIFY(!s.w.close());
        QMessageBox* q = morvick::test::openBox(s.w);
        QVERIFY(q);
        Gate::instance().release();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        morvick::test::answer(q, QMessageBox::Yes);
        QVERIFY(!s.w.isVisible());
        QVERIFY(s.w.Run.active());
        QCOMPARE(s.w.Run.worker()->state(), RunState::ReadyToTest);
    }

    void aReadThatNeverReturnsHoldsNothingUp() {
        morvick::test::FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 100000);
        tree.dir("other");
        const QString root = QString::fromStdString(tree.root());
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(root));
        Gate& gate = Gate::instance();
        QElapsedTimer t;

        auto startHeldTest = [&] {
            s.w.Button1Click();
            QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
            gate.arm(Gate::Where::Read);
            s.w.Button1Click();
            QVERIFY(gate.waitUntilHeld());
        };

        // Pause, and the tick meanwhile.
        startHeldTest();
        t.start();
        s.w.Button1Click();
        s.w.Timer1Timer();
        QVERIFY2(t.elapsed() < kAtOnceMs, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(s.w.Button1Tag, ButtonTag::Continue);

        // Continue (still held) then abandon by a change of directory.
        s.w.Button1Click();
        QCOMPARE(s.w.Button1Tag, ButtonTag::PauseTest);
        t.start();
        QVERIFY(s.w.DirectoryListBox1->setDirectory(root + "/other"));
        QVERIFY2(t.elapsed() < kAtOnceMs, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!s.w.Run.active());

        // Closing, question answered Yes.
        QVERIFY(s.w.DirectoryListBox1->setDirectory(root));
        startHeldTest();
        t.start();
        QVERIFY(!s.w.close());
        QMessageBox* q = morvick::test::openBox(s.w);
        QVERIFY(q);
        morvick::test::answer(q, QMessageBox::Yes);
        QVERIFY2(t.elapsed() < kAtOnceMs, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!s.w.isVisible());

        // And destroying the window with the worker still held.
        t.start();
        s.w.Run.discard();
        QVERIFY2(t.elapsed() < kAtOnceMs, qPrintable(QString::number(t.elapsed())));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowCloseTest)
#include "window_close_test.moc"
