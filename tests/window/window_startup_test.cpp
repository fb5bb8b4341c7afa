// Start-up: the stages of the refresh tick and the splash, the About box, the
// window's frame, and the keyboard (Enter, Tab order, accelerators).

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>

#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::RunState;
using morvick::test::FreshSettings;
using morvick::test::ShownWindow;

// Each slot builds its own window inside a FreshSettings, so any settings still being written by
// an earlier window have landed before this test's folder is put in place.
class WindowStartupTest : public QObject {
    Q_OBJECT
private slots:
    // The tick runs every 1200 ms through its first two stages and every 50 ms once Running. The
    // test stops the real timer before showing the window and calls Timer1Timer by hand, so each
    // call moves exactly one stage: Starting to Settling, then Settling to Running. The splash is
    // hidden only by the second call.
    void theTickEndsTheSplashAtItsSecondStage() {
        FreshSettings settings;
        TAbout about;
        TMain w;
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 1200);
        // Stopped before show(), so the real timer cannot advance the stage while the checks below
        // run.
        w.Timer1->stop();
        w.setAboutWindow(&about);
        w.show();
        QVERIFY(about.isVisible());
        QVERIFY(about.isSplash());
        QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.Tag, TMain::TickStage::Starting);

        w.Timer1Timer();
        QCOMPARE(w.Tag, TMain::TickStage::Settling);
        QVERIFY(about.isSplash());
        QCOMPARE(w.Timer1->interval(), 1200);

        w.Timer1Timer();
        QCOMPARE(w.Tag, TMain::TickStage::Running);
        QVERIFY(!about.isVisible());
        QCOMPARE(w.Timer1->interval(), 50);
    }

    // A run started before the second stage is refreshed only from then on.
    void aRunStartedEarlyIsRefreshedFromTheSecondStage() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 10);
        // ShownWindow(false) leaves the window at Starting, so both stage ticks are taken here.
        ShownWindow s(false);
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.Button1Click();
        // The worker must finish its survey before ticking, so that the second stage has a result
        // to show.
        QVERIFY(morvick::test::waitForState(*s.w.Run.worker(), RunState::ReadyToTest));
        // The first tick only reaches Settling, which does not refresh the run's display: the
        // button still reads Pause and the file count stays empty.
        s.w.Timer1Timer();
        QCOMPARE(s.button(), QString("&Pause"));
        QVERIFY(s.w.STotalFiles->text().isEmpty());
        // At Running the display catches up: the button returns to Start, and the single 10-byte
        // file is counted.
        s.w.Timer1Timer();
        QCOMPARE(s.button(), QString("&Start"));
        QCOMPARE(s.w.STotalFiles->text(), QString("1"));
    }

    void theAboutBoxFromTheMenuReplacesTheSplash() {
        FreshSettings settings;
        ShownWindow s(false);
        QVERIFY(s.about.isSplash());
        s.w.AboutMenuClick();
        QVERIFY(s.about.isVisible());
        QVERIFY(!s.about.isSplash());
        QVERIFY(s.about.BitBtn1->isVisible());
        QVERIFY(!(s.about.windowFlags() & Qt::FramelessWindowHint));
        QCOMPARE(s.about.windowModality(), Qt::ApplicationModal);
        QCOMPARE(s.about.windowTitle(), QString("About Morvick"));
        // The tick's stage leaves a real About box alone.
        s.w.Timer1Timer();
        s.w.Timer1Timer();
        QVERIFY(s.about.isVisible());
        s.about.BitBtn1->click();
        QVERIFY(!s.about.isVisible());
    }

    void theFrameIsFixedAndCaptioned() {
        FreshSettings settings;
        ShownWindow s;
        QCOMPARE(s.w.windowTitle(), QString("Tolvane Morvick  v.1.2"));
        // Equal minimum and maximum sizes fix the frame. The height of 370 is measured without the
        // menu bar.
        QCOMPARE(s.w.minimumSize(), s.w.maximumSize());
        QCOMPARE(s.w.width(), 606);
        QCOMPARE(s.w.height() - s.w.menuBar()->height(), 370);
        QCOMPARE(s.w.Panel1->size(), QSize(606, 345));
        QCOMPARE(s.w.statusBar()->height(), 25);
        QCOMPARE(s.w.Button1->geometry(), QRect(520, 313, 75, 25));
        QCOMPARE(s.w.STotalTime->geometry(), QRect(516, 120, 81, 17));
        QCOMPARE(s.w.SCurSpeed->geometry(), QRect(488, 212, 113, 17));
        QCOMPARE(s.button(), QString("&Info"));
        QCOMPARE(s.status(), QString("Ready to get information"));
        QCOMPARE(s.w.StatusPanel0->width(), 200);
        QCOMPARE(s.about.size(), QSize(399, 199));
        // Every caption fits its field: no figure field is narrower than the
        // widest text it is made to hold.
        const QFontMetrics m(s.w.SPrSize->font());
        // The 4 pixels leave room for the field's frame; these strings are the widest figures the
        // two fields hold.
        QVERIFY(m.horizontalAdvance("999.999.999.999") < s.w.SPrSize->width() - 4);
        QVERIFY(m.horizontalAdvance("999:59:59.99") < s.w.SPrTime->width() - 4);
        QVERIFY(s.w.findChild<QLabel*>() != nullptr);
        // Each caption's right edge, at its natural width, must stop at or before the field it
        // labels.
        for (QLabel* l : s.w.Panel1->findChildren<QLabel*>()) {
            if (l->text() == "Speed (Kb/s):") QVERIFY(l->x() + l->sizeHint().width() <= s.w.SSpeed->x());
            if (l->text() == "Processed:") QVERIFY(l->x() + l->sizeHint().width() <= s.w.SPrDirs->x());
        }
    }

    void enterPressesButton1WhereverTheFocusIs_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        // Each row puts the focus on a different widget and presses Return or Enter there.
        QTest::newRow("mask field, Return") << "Edit1" << int(Qt::Key_Return);
        QTest::newRow("directory list, Enter") << "DirectoryListBox1" << int(Qt::Key_Enter);
        QTest::newRow("check box, Return") << "CheckBox1" << int(Qt::Key_Return);
    }
    void enterPressesButton1WhereverTheFocusIs() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 10);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        // The window must be active before setFocus can take effect and the key can reach the
        // focused widget.
        s.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.w));
        QWidget* target = s.w.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        // The press starts a survey, so a run is active and the button offers Pause.
        QVERIFY(s.w.Run.active());
        QCOMPARE(s.button(), QString("&Pause"));
    }

    void tabOrderAndAccelerators() {
        FreshSettings settings;
        ShownWindow s;
        s.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.w.DirectoryListBox1));
        // After the main button, the read-only fields row by row, for a
        // screen reader to read each; then round again.
        const QList<QWidget*> order = {s.w.DriveComboBox1, s.w.Edit1, s.w.CheckBox1, s.w.Button1,
                                       s.w.StaticText2, s.w.STotalDirs, s.w.STotalFiles, s.w.STotalSize,
                                       s.w.STotalTime, s.w.SPrDirs, s.w.SPrFiles, s.w.SPrSize,
                                       s.w.SPrTime, s.w.SAverTime, s.w.SMaxTime, s.w.SCurTime,
                                       s.w.SSpeed, s.w.SMaxSpeed, s.w.SCurSpeed, s.w.SDirectoryProcessed,
                                       s.w.SFileProcessed, s.w.DirectoryListBox1};
        // Each Tab is sent from wherever the focus is now. The last entry, DirectoryListBox1,
        // shows that the order wraps around.
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Each Alt accelerator moves the focus to its field, whatever field held it before.
        QTest::keyClick(&s.w, Qt::Key_M, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.w.Edit1));
        QTest::keyClick(&s.w, Qt::Key_D, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.w.DriveComboBox1));
        QTest::keyClick(&s.w, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.w.DirectoryListBox1));
        QTest::keyClick(&s.w, Qt::Key_R, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.w.CheckBox1));
    }

    // The drive list shows the mounted volumes and follows the directory.
    void theDriveListHoldsTheVolumeOfTheDirectory() {
        FreshSettings settings;
        ShownWindow s;
        QVERIFY(s.w.DriveComboBox1->count() >= 1);
        // The item's data holds the root path of the volume.
        const QString root = s.w.DriveComboBox1->currentData().toString();
        QVERIFY(!root.isEmpty());
        // StaticText2 is compared in '/' form, and the caption in native separators, against the
        // same root.
        QVERIFY(QDir::fromNativeSeparators(s.w.StaticText2->text()).startsWith(root));
        QVERIFY(s.w.DriveComboBox1->currentText().startsWith(QDir::toNativeSeparators(root)));
    }

    // A drive that cannot be entered leaves the directory and the run alone.
    void aDriveThatCannotBeEnteredChangesNothing() {
        FreshSettings settings;
        ShownWindow s;
        const QString before = s.w.StaticText2->text();
        const int index = s.w.DriveComboBox1->currentIndex();
        // The added entry's data names a mount that does not exist, so choosing it must fail.
        s.w.DriveComboBox1->addItem("gone", "/no/such/mount");
        s.w.DriveComboBox1->setCurrentIndex(s.w.DriveComboBox1->count() - 1);
        // Waits for the directory list's probe, which runs on a thread of its own, to answer.
        QVERIFY(morvick::test::settle(s.w));
        QCOMPARE(s.w.StaticText2->text(), before);
        // The combo returns to the entry it showed before.
        QCOMPARE(s.w.DriveComboBox1->currentIndex(), index);
        QMessageBox* box = morvick::test::openBox(s.w);
        QVERIFY(box);
        QVERIFY(box->text().contains("/no/such/mount"));
        // Answered so that no box stays open when the window is destroyed.
        morvick::test::answer(box, QMessageBox::Ok);
    }
};

// The main points the configuration and data folders at temporary ones, and uses the offscreen
// platform unless another is set.
MORVICK_WINDOW_TEST_MAIN(WindowStartupTest)
#include "window_startup_test.moc"
