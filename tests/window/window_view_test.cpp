// What the window shows and how it takes keys, as found by driving it under
// a display: the selected directory stays in sight, Enter in the open drive
// list only chooses the drive, the captions carry no suffix, the directory
// list's rows are 16 pixels high.

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include "tests/support/temp_tree.h"
#include "ui/application_identity.h"
#include "window_test_support.h"

using morvick::test::FreshSettings;
using morvick::test::ShownWindow;

namespace {

bool currentInSight(TDirectoryTree* t) {
    const QModelIndex current = t->currentIndex();
    return current.isValid() && t->viewport()->rect().contains(t->visualRect(current));
}

int currentTop(TDirectoryTree* t) { return t->visualRect(t->currentIndex()).top(); }

// Where the selected row settles: the view's own scroll after a click comes
// when the event loop gets to it, later on a loaded machine, so the row is
// watched until it has kept its place for 300 ms (5 s at the most).
int settledTop(TDirectoryTree* t) {
    int last = currentTop(t);
    QElapsedTimer still, all;
    still.start();
    all.start();
    while (still.elapsed() < 300 && all.elapsed() < 5000) {
        QTest::qWait(20);
        const int now = currentTop(t);
        if (now != last) {
            last = now;
            still.restart();
        }
    }
    return last;
}

// A folder whose chosen subdirectory sorts after many others, far below
// the first screenful. Its name sorts before every other in the system's
// temporary folder: there the other tests of a parallel run make and remove
// folders all the time, and each one above it moved the selected row while
// the test waited for the row to settle.
struct CrowdedFolder {
    QTemporaryDir folder{QDir::tempPath() + "/_morvick-view-XXXXXX"};
    QString target;
    CrowdedFolder() {
        for (int i = 0; i < 120; ++i) dir(QString("m%1").arg(i, 3, 10, QChar('0')));
        target = dir("zz target");
    }
    // Makes the subdirectory `name`; its path.
    QString dir(const QString& name) const {
        const QString path = folder.path() + "/" + name;
        if (!QDir().mkdir(path)) qFatal("cannot make the folder %s", qPrintable(path));
        return path;
    }
};

}  // namespace

class WindowViewTest : public QObject {
    Q_OBJECT
private slots:
    // Tab reaching the directory tree marks it, whether or not a row is
    // current: a frame inside the view along its edges.
    void theTreeShowsWhenItHasTheFocus() {
        FreshSettings settings;
        ShownWindow s;
        s.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.w));
        TDirectoryTree* tree = s.w.DirectoryListBox1;
        s.w.Edit1->setFocus(Qt::TabFocusReason);
        const QImage without = tree->viewport()->grab().toImage();
        tree->setFocus(Qt::TabFocusReason);
        QVERIFY(tree->hasFocus());
        const QImage with = tree->viewport()->grab().toImage();
        QCOMPARE(with.size(), without.size());
        int marked = 0;
        for (int y = 0; y < with.height(); ++y) marked += with.pixel(0, y) != without.pixel(0, y);
        for (int x = 0; x < with.width(); ++x) marked += with.pixel(x, 0) != without.pixel(x, 0);
        QVERIFY2(marked > (with.height() + with.width()) / 2, qPrintable(QString::number(marked)));
        s.w.Edit1->setFocus(Qt::TabFocusReason);
        QCOMPARE(tree->viewport()->grab().toImage(), without);
    }

    // The stored directory is in sight once the list has loaded, not the
    // top of the file system.
    void theStoredDirectoryIsInSightAfterStartUp() {
        FreshSettings settings;
        CrowdedFolder f;
        QSettings("Tolvane", "Morvick").setValue("WorkPath", f.target);
        ShownWindow s;
        TDirectoryTree* t = s.w.DirectoryListBox1;
        QCOMPARE(t->directory(), f.target);
        // The folder's hundred and twenty rows arrive from the model's own
        // thread, and push the target down as they do.
        QTRY_VERIFY_WITH_TIMEOUT(t->model()->rowCount(t->currentIndex().parent()) == 121, 10000);
        // In sight below the first screenful: the view has scrolled to it.
        QTRY_VERIFY_WITH_TIMEOUT(currentInSight(t) && t->verticalScrollBar()->value() > 0, 5000);
        QTest::qWait(100);
        QVERIFY(currentInSight(t));
    }

    // Folders that appear above it during a run neither hide the selected
    // directory nor move it on screen.
    void foldersAppearingAboveDoNotMoveTheSelectedDirectory() {
        FreshSettings settings;
        CrowdedFolder f;
        ShownWindow s;
        TDirectoryTree* t = s.w.DirectoryListBox1;
        QVERIFY(t->setDirectory(f.target));
        QTRY_VERIFY_WITH_TIMEOUT(t->model()->rowCount(t->currentIndex().parent()) == 121, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(currentInSight(t), 5000);
        // The user's own click on it: from now on the list keeps where the
        // user put it, and still the changes below must not move it.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->currentIndex()).center());
        QCOMPARE(t->directory(), f.target);
        QTest::qWait(QApplication::doubleClickInterval() + 200);  // the view's own scroll after a click
        const int top = settledTop(t);
        for (int i = 0; i < 40; ++i) f.dir(QString("a new %1").arg(i));
        QTRY_VERIFY_WITH_TIMEOUT(t->model()->rowCount(t->currentIndex().parent()) == 161, 10000);
        QTest::qWait(50);
        QCOMPARE(t->directory(), f.target);
        QTRY_COMPARE_WITH_TIMEOUT(currentTop(t), top, 5000);
        QVERIFY(currentInSight(t));
    }

    void enterInTheOpenDriveListOnlyChoosesTheDrive() {
        FreshSettings settings;
        morvick::test::TempTree here, other;
        here.fileOfSize("a.bin", 10);
        const QString otherRoot = QString::fromStdString(other.dir("drive"));
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(here.root())));
        s.w.DriveComboBox1->addItem("fixture drive", otherRoot);
        s.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.w));
        s.w.DriveComboBox1->setFocus();
        s.w.DriveComboBox1->showPopup();
        QAbstractItemView* view = s.w.DriveComboBox1->view();
        QTRY_VERIFY(view->isVisible());
        // As under X11: the popup list does not take the activation from
        // the window (the offscreen platform would give it one).
        QApplication::setActiveWindow(&s.w);
        view->setCurrentIndex(view->model()->index(s.w.DriveComboBox1->count() - 1, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(morvick::test::settle(s.w));
        QVERIFY(!view->isVisible());
        QCOMPARE(s.w.StaticText2->text(), otherRoot);
        QVERIFY(!s.w.Run.active());
        QCOMPARE(s.button(), QString("&Info"));
        // With the list closed, Enter presses the button as anywhere else.
        QApplication::setActiveWindow(&s.w);
        s.w.DriveComboBox1->setFocus();
        QTest::keyClick(s.w.DriveComboBox1, Qt::Key_Return);
        QVERIFY(s.w.Run.active());
    }

    // The key as the system delivers it while the list is open: first as a
    // ShortcutOverride to the open list, which chooses the item there and
    // closes; only when the list has not claimed it are the shortcuts
    // looked up, and by then the list is closed, so the window's own Enter
    // would match and press the main button.
    void enterInTheOpenDriveListIsClaimedBeforeAnyShortcut() {
        FreshSettings settings;
        morvick::test::TempTree here, other;
        here.fileOfSize("a.bin", 10);
        const QString otherRoot = QString::fromStdString(other.dir("drive"));
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(here.root())));
        s.w.DriveComboBox1->addItem("fixture drive", otherRoot);
        s.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.w));
        s.w.DriveComboBox1->setFocus();
        s.w.DriveComboBox1->showPopup();
        QAbstractItemView* view = s.w.DriveComboBox1->view();
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(s.w.DriveComboBox1->count() - 1, 0));

        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
        override.ignore();
        QApplication::sendEvent(view, &override);
        QVERIFY(!view->isVisible());
        if (!override.isAccepted()) {
            // What the system does next with a key nobody claimed.
            QApplication::setActiveWindow(&s.w);
            s.w.DriveComboBox1->setFocus();
            QTest::keyClick(s.w.DriveComboBox1, Qt::Key_Return);
        }
        // Checked at once: the change of directory that follows would
        // abandon a survey that the key had started.
        QVERIFY(!s.w.Run.active());
        QCOMPARE(s.status(), QString("Ready to get information"));
        QVERIFY(morvick::test::settle(s.w));
        QCOMPARE(s.w.StaticText2->text(), otherRoot);
        QVERIFY(!s.w.Run.active());
        QVERIFY(override.isAccepted());
        QCOMPARE(s.button(), QString("&Info"));
        QCOMPARE(s.w.Button1Tag, morvick::ButtonTag::Info);
    }

    // The platform appends the display name, once one is set, to every
    // window's title; none may be set.
    void noCaptionGetsTheProgramsNameAppended() {
        setApplicationIdentity();
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        FreshSettings settings;
        ShownWindow s;
        QCOMPARE(s.w.windowTitle(), QString("Tolvane Morvick  v.1.2"));
        QCOMPARE(s.about.windowTitle(), QString("About Morvick"));
    }

    void theDirectoryListsRowsAre16PixelsHigh() {
        FreshSettings settings;
        ShownWindow s;
        TDirectoryTree* t = s.w.DirectoryListBox1;
        QVERIFY(t->currentIndex().isValid());
        QCOMPARE(t->visualRect(t->currentIndex()).height(), 16);
        QCOMPARE(t->sizeHintForRow(0), 16);
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowViewTest)
#include "window_view_test.moc"
