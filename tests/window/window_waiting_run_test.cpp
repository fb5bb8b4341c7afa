// A run waiting for Start, or paused, goes on with the directory, masks and
// recursion it was started with while the fields show a new choice; a
// status panel says so, with the masks and recursion in its tooltip, and
// goes when the choice is back to the run's. The fields are not moved.

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QStatusBar>
#include <functional>

#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::RunState;
using morvick::test::FreshSettings;
using morvick::test::Gate;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

// Two trees: the surveyed one, and one to choose while the run waits.
struct TwoTrees {
    morvick::test::TempTree surveyed, other;
    TwoTrees() {
        surveyed.fileOfSize("a.bin", 100);
        surveyed.fileOfSize("sub/b.bin", 200);
        surveyed.fileOfSize("c.txt", 300);
        other.fileOfSize("x.bin", 10);
    }
};

}  // namespace

class WindowWaitingRunTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Gate::instance().disarm(); }

    void aChangedChoiceIsSaidUntilItIsTheRunsAgain() {
        FreshSettings settings;
        TwoTrees t;
        const QString root = QString::fromStdString(t.surveyed.root());
        const QString other = QString::fromStdString(t.other.root());
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(root));
        s.w.Edit1->setText("*.bin");
        s.w.CheckBox1->setChecked(true);
        s.w.Button1Click();  // Info
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        s.w.Timer1Timer();
        QVERIFY(!s.w.WaitingRunPanel->isVisible());

        const QString says = "Start reads " + root + " (surveyed), not the selection";
        const struct {
            const char* what;
            std::function<void()> change, back;
            QString selection;  // the tooltip's second line
        } cases[] = {
            {"directory", [&] { QVERIFY(s.w.DirectoryListBox1->setDirectory(other)); },
             [&] { QVERIFY(s.w.DirectoryListBox1->setDirectory(root)); },
             "The selection: " + other + ", masks *.bin, recursion on"},
            {"masks", [&] { s.w.Edit1->setText("*.bin;*.txt"); }, [&] { s.w.Edit1->setText("*.bin"); },
             "The selection: " + root + ", masks *.bin;*.txt, recursion on"},
            {"recursion", [&] { s.w.CheckBox1->setChecked(false); }, [&] { s.w.CheckBox1->setChecked(true); },
             "The selection: " + root + ", masks *.bin, recursion off"},
        };
        for (const auto& c : cases) {
            c.change();
            s.w.Timer1Timer();
            QVERIFY2(s.w.WaitingRunPanel->isVisible(), c.what);
            QCOMPARE(s.w.WaitingRunPanel->text(), says);
            QCOMPARE(s.w.WaitingRunPanel->toolTip(),
                     "The run: " + root + ", masks *.bin, recursion on\n" + c.selection);
            QCOMPARE(s.w.Button1Tag, ButtonTag::Start);  // the run is kept
            c.back();
            s.w.Timer1Timer();
            QVERIFY2(!s.w.WaitingRunPanel->isVisible(), c.what);
        }

        // Start reads what was surveyed, while the field keeps the new choice.
        QVERIFY(s.w.DirectoryListBox1->setDirectory(other));
        s.w.Timer1Timer();
        QVERIFY(s.w.WaitingRunPanel->isVisible());
        QCOMPARE(s.w.StaticText2->text(), other);
        // The panel follows the status text, never before it.
        QCoreApplication::processEvents();
        s.w.statusBar()->layout()->activate();
        QVERIFY(s.w.WaitingRunPanel->geometry().left() >= s.w.StatusPanel0->geometry().right());
        QCOMPARE(s.w.StatusPanel0->width(), 200);

        Gate::instance().arm(Gate::Where::Read);
        s.w.Button1Click();  // Start, held in its first read
        QVERIFY(Gate::instance().waitUntilHeld());
        s.w.Button1Click();  // Pause
        QCOMPARE(s.w.Button1Tag, ButtonTag::Continue);
        Gate::instance().disarm();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Run.state() == RunState::Paused; }));
        s.w.Timer1Timer();
        QCOMPARE(s.w.WaitingRunPanel->text(), "Continue reads " + root + ", not the selection");
        s.w.Button1Click();  // Continue
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QCOMPARE(s.w.SPrFiles->text(), QString("2"));  // a.bin and sub/b.bin of the surveyed tree
        QCOMPARE(s.w.StaticText2->text(), other);
        QVERIFY(!s.w.WaitingRunPanel->isVisible());
    }

    // Paused in the survey, a Continue surveys the run's own directory.
    void aPausedSurveySaysWhatItSurveys() {
        FreshSettings settings;
        TwoTrees t;
        const QString root = QString::fromStdString(t.surveyed.root());
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(root));
        Gate::instance().arm(Gate::Where::List);
        s.w.Button1Click();  // Info, held in the listing
        QVERIFY(Gate::instance().waitUntilHeld());
        s.w.Button1Click();  // Pause
        Gate::instance().disarm();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Run.state() == RunState::Paused; }));
        s.w.CheckBox1->setChecked(!s.w.CheckBox1->isChecked());
        s.w.Timer1Timer();
        QCOMPARE(s.w.WaitingRunPanel->text(), "Continue surveys " + root + ", not the selection");
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowWaitingRunTest)
#include "window_waiting_run_test.moc"
