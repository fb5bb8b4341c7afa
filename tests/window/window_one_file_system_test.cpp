// Options > "Stay on one file system": off by default, remembered as
// "OneFileSystem" beside "Cold", and handed to the worker as the command
// line's -x is, so a mount inside the tree is left out of the run.

#include <QMenuBar>

#ifdef __linux__
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>

#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::test::FreshSettings;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

class WindowOneFileSystemTest : public QObject {
    Q_OBJECT
private slots:
    void offByDefaultAndRemembered() {
        FreshSettings settings;
        {
            ShownWindow s;
            QAction* one = s.w.OneFileSystem;
            QVERIFY(one->isCheckable());
            QVERIFY(!one->isChecked());
            QVERIFY(!one->toolTip().isEmpty());
            // The Options menu is the action's parent; qobject_cast gives null when that parent is
            // not a QMenu, which the next check catches.
            QMenu* menu = qobject_cast<QMenu*>(one->parent());
            QVERIFY(menu);
            QCOMPARE(menu->title(), QString("&Options"));
            one->setChecked(true);
            // The window must accept the close before the scope ends; the stored value is checked
            // only after the window is gone and the off-thread writes have finished.
            QVERIFY(s.w.close());
        }
        // The settings are written off the window's thread.
        QVERIFY(morvick::test::writesDone());
        // A checked item is stored as the text "1".
        QCOMPARE(QSettings("Tolvane", "Morvick").value("OneFileSystem").toString(), QString("1"));
        {
            ShownWindow again;
            QVERIFY(again.w.OneFileSystem->isChecked());
            QVERIFY(!morvick::test::openBox(again.w));
        }
        QSettings("Tolvane", "Morvick").setValue("OneFileSystem", "x");  // not a number: off
        ShownWindow third;
        QVERIFY(!third.w.OneFileSystem->isChecked());
    }

    void theRunStaysOnTheStartFoldersDevice_data() {
        QTest::addColumn<bool>("one");
        QTest::newRow("one file system") << true;
        QTest::newRow("every file system") << false;
    }
    void theRunStaysOnTheStartFoldersDevice() {
        QFETCH(bool, one);
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 1000);
        const std::string other = tree.dir("other");
#ifdef __linux__
        // A 4 MB tmpfs is mounted over "other" so that it sits on a device other than the start
        // folder's; where mounting is refused, the test skips and gives the reason from errno.
        if (::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=4m") != 0)
            QSKIP(qPrintable(QString("mount -t tmpfs: ") + std::strerror(errno)));
        // The mount is detached lazily when the test leaves the scope, also when a QVERIFY returns
        // early, so the scratch tree can still be removed.
        struct Unmount {
            std::string at;
            ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
        } unmount{other};
        // This is written after the mount, so b.bin lies on the tmpfs and not in the tree's own
        // file system.
        tree.fileOfSize("other/b.bin", 2000);
#else
        QSKIP("a mount of the test's own needs Linux");
#endif
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.OneFileSystem->setChecked(one);
        s.w.Button1Click();
        // The worker holds the option from the moment Info is pressed, before the survey ends.
        QCOMPARE(s.w.Run.worker()->options().oneFileSystem, one);
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == morvick::ButtonTag::Start; }));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QCOMPARE(s.status(), QString("Work Completed"));
        // On one file system only a.bin is read, and the one mounted folder is counted as skipped;
        // otherwise both files are read and nothing is skipped.
        QCOMPARE(s.w.SPrFiles->text(), QString(one ? "1" : "2"));
        QCOMPARE(s.w.lastRunResult()->method.skippedOtherDeviceDirs, one ? 1 : 0);
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowOneFileSystemTest)
#include "window_one_file_system_test.moc"
