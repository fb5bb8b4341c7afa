// When a change of the directory, the mask, the recursion choice or the
// drive abandons a run: while the survey or the test runs every change does;
// while paused or waiting for Start only a change of drive does.

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>

#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::RunState;
using morvick::test::Gate;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

// Paused and WaitingForStart phases keep their run when the directory, mask or recursion changes,
// and every phase is abandoned by a change of drive.
enum class Phase { SurveyRunning, TestRunning, SurveyPaused, TestPaused, WaitingForStart };
enum class Change { Directory, Mask, Recursion, Drive };

// Brings the window's run into `phase`, holding the worker at the gate where
// the phase must still be running.
bool bringInto(ShownWindow& s, Phase phase) {
    // A gate left holding the worker is released by cleanup after each row, not here.
    Gate& gate = Gate::instance();
    if (phase == Phase::SurveyRunning || phase == Phase::SurveyPaused) {
        // Arming before the click holds the worker in its listing, so the survey is still running
        // when the button is checked.
        gate.arm(Gate::Where::List);
        s.w.Button1Click();
        if (!gate.waitUntilHeld()) return false;
        // A second click on the held survey pauses it, so the button turns to Continue.
        if (phase == Phase::SurveyPaused) s.w.Button1Click();
        return s.w.Button1Tag == (phase == Phase::SurveyPaused ? ButtonTag::Continue : ButtonTag::PauseSurvey);
    }
    s.w.Button1Click();
    // No gate is armed here, so the survey runs to its end, and the Start caption shows that the
    // run is waiting for the test.
    if (!tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; })) return false;
    if (phase == Phase::WaitingForStart) return true;
    // The Read gate holds the test's first read, keeping the test phase running.
    gate.arm(Gate::Where::Read);
    s.w.Button1Click();
    if (!gate.waitUntilHeld()) return false;
    if (phase == Phase::TestPaused) s.w.Button1Click();
    return s.w.Button1Tag == (phase == Phase::TestPaused ? ButtonTag::Continue : ButtonTag::PauseTest);
}

}  // namespace

Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(Change)

class WindowAbandonTest : public QObject {
    Q_OBJECT
private slots:
    // Releases any worker still held, so it can end before the next row's window and trees are
    // built.
    void cleanup() { Gate::instance().disarm(); }

    void changesAbandonOnlyWhereTheyShould_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("abandons");
        const std::pair<const char*, Phase> phases[] = {
            {"survey running", Phase::SurveyRunning}, {"test running", Phase::TestRunning},
            {"survey paused", Phase::SurveyPaused},   {"test paused", Phase::TestPaused},
            {"waiting for Start", Phase::WaitingForStart}};
        const std::pair<const char*, Change> changes[] = {{"directory", Change::Directory},
                                                          {"mask", Change::Mask},
                                                          {"recursion", Change::Recursion},
                                                          {"drive", Change::Drive}};
        for (const auto& [phaseName, phase] : phases) {
            const bool running = phase == Phase::SurveyRunning || phase == Phase::TestRunning;
            for (const auto& [changeName, change] : changes)
                QTest::addRow("%s, %s", phaseName, changeName) << phase << change << (running || change == Change::Drive);
        }
    }

    void changesAbandonOnlyWhereTheyShould() {
        QFETCH(Phase, phase);
        QFETCH(Change, change);
        QFETCH(bool, abandons);
        morvick::test::FreshSettings settings;
        morvick::test::TempTree tree, other;
        // sub/b.bin gives the tree a "sub" directory for the Directory change to select.
        tree.fileOfSize("a.bin", 1000);
        tree.fileOfSize("sub/b.bin", 2000);
        other.dir("elsewhere");
        const QString root = QString::fromStdString(tree.root());
        const QString otherRoot = QString::fromStdString(other.root());

        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(root));
        QVERIFY(bringInto(s, phase));
        // The caption, tag and totals are taken before the change, so a kept run can be shown to
        // be untouched.
        const ButtonTag tagBefore = s.w.Button1Tag;
        const QString buttonBefore = s.button();
        const QString totalsBefore = s.w.STotalFiles->text();

        QString expectedSelected = root;
        switch (change) {
            case Change::Directory:
                QVERIFY(s.w.DirectoryListBox1->setDirectory(root + "/sub"));
                expectedSelected = root + "/sub";
                break;
            case Change::Mask: s.w.Edit1->setText("*.bin"); break;
            case Change::Recursion: s.w.CheckBox1->setChecked(false); break;
            case Change::Drive:
                // The item's data is the other tree's root, so choosing it moves the selection to
                // that root. settle lets the change's follow-up work finish before any check.
                s.w.DriveComboBox1->addItem("fixture drive", otherRoot);
                s.w.DriveComboBox1->setCurrentIndex(s.w.DriveComboBox1->count() - 1);
                QVERIFY(morvick::test::settle(s.w));
                expectedSelected = otherRoot;
                break;
        }

        // The shown selection follows the change even when the run is kept.
        QCOMPARE(s.w.StaticText2->text(), expectedSelected);
        if (abandons) {
            QVERIFY(!s.w.Run.active());
            QCOMPARE(s.button(), QString("&Info"));
            QCOMPARE(s.w.Button1Tag, ButtonTag::Info);
            QCOMPARE(s.status(), QString("Ready to get information"));
            QCOMPARE(s.w.ProgressTotal->value(), 0);
            QCOMPARE(s.w.ProgressCurrent->value(), 0);
            QCOMPARE(s.w.STotalFiles->text(), totalsBefore);  // the figures stay
            // ... and no later tick moves them: the abandoned run is gone.
            const QStringList shown = {s.w.SPrTime->text(), s.w.SPrSize->text(), s.w.SMaxTime->text(),
                                       s.w.SMaxSpeed->text()};
            // A direct tick after abandoning must leave the figures unchanged, which shows that no
            // update from the old worker reaches the window.
            s.w.Timer1Timer();
            QCOMPARE((QStringList{s.w.SPrTime->text(), s.w.SPrSize->text(), s.w.SMaxTime->text(),
                                  s.w.SMaxSpeed->text()}),
                     shown);
        } else {
            QVERIFY(s.w.Run.active());
            QCOMPARE(s.w.Button1Tag, tagBefore);
            QCOMPARE(s.button(), buttonBefore);
            // The kept run goes on with what it was started with.
            QCOMPARE(QString::fromStdString(s.w.Run.worker()->startDir()), root);
            QVERIFY(s.w.Run.worker()->recursive());
        }
    }
};

// Provides the test program's entry point for this class.
MORVICK_WINDOW_TEST_MAIN(WindowAbandonTest)
#include "window_abandon_test.moc"
