// The drive list follows the mounts while the window is open: a volume
// mounted later is listed without a restart and the current choice stays;
// a chosen volume that is unmounted stays chosen and is said in a status
// panel; a watch the system refuses is said too. The mounts are the test's
// own, in a mount namespace of its own, so no other program's mounts come
// and go in the list meanwhile.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cerrno>

#include "platform/fault_hooks.h"
#include "stalled_mount.h"
#include "tests/fault/scratch_mount.h"
#include "ui/drive_list.h"
#include "window_test_support.h"

using morvick::test::ScratchKind;
using morvick::test::ScratchMount;
using morvick::test::ShownWindow;

namespace {

bool gIsolated = false;
QString gWhyNot;

// Room for the watch's settling and the table's read on a loaded machine.
constexpr int kListedMs = 8000;

struct RefusedWatch : morvick::platform::FaultHooks {
    int openMountWatch() override { return EACCES; }
};

bool listed(const QComboBox* list, const QString& root) { return list->findData(root) >= 0; }

}  // namespace

class WindowMountsTest : public QObject {
    Q_OBJECT

    // A tmpfs of the test's own; skips with the reason where mounting is refused.
    std::unique_ptr<ScratchMount> scratch() {
        std::string why;
        auto m = ScratchMount::make(ScratchKind::Tmpfs, &why);
        if (!m) qWarning("%s", why.c_str());
        return m;
    }

private slots:
    void initTestCase() {
        if (!gIsolated) QSKIP(qPrintable("no mount namespace of the test's own: " + gWhyNot));
    }

    void aVolumeMountedLaterIsListedAndTheChoiceKept() {
        ShownWindow s;
        QComboBox* list = s.w.DriveComboBox1;
        QTRY_VERIFY_WITH_TIMEOUT(!driveQueryPending(list) && !currentDriveRoot(list).isEmpty(), kListedMs);
        const QString chosen = currentDriveRoot(list);

        auto m = scratch();
        if (!m) QSKIP("mounting a tmpfs is refused here");
        const QString root = QString::fromStdString(m->root());
        QTRY_VERIFY_WITH_TIMEOUT(listed(list, root), kListedMs);
        QCOMPARE(currentDriveRoot(list), chosen);
        QVERIFY(!s.w.DrivePanel->isVisible());
        // The volume answers as any other does: its name, not "not answering".
        QTRY_VERIFY_WITH_TIMEOUT(!driveQueryPending(list), kListedMs);
        QVERIFY2(!list->itemText(list->findData(root)).contains("not answering"),
                 qPrintable(list->itemText(list->findData(root))));

        m.reset();  // unmounted while another drive is chosen: it just goes
        QTRY_VERIFY_WITH_TIMEOUT(!listed(list, root), kListedMs);
        QCOMPARE(currentDriveRoot(list), chosen);
        QVERIFY(!s.w.DrivePanel->isVisible());
    }

    void aChosenVolumeThatIsUnmountedStaysChosenAndIsSaid() {
        ShownWindow s;
        QComboBox* list = s.w.DriveComboBox1;
        QTRY_VERIFY_WITH_TIMEOUT(!driveQueryPending(list) && !currentDriveRoot(list).isEmpty(), kListedMs);
        const QString other = currentDriveRoot(list);

        auto m = scratch();
        if (!m) QSKIP("mounting a tmpfs is refused here");
        const QString root = QString::fromStdString(m->root());
        QTRY_VERIFY_WITH_TIMEOUT(listed(list, root), kListedMs);
        list->setCurrentIndex(list->findData(root));  // as the user's choice
        QTRY_COMPARE_WITH_TIMEOUT(s.w.DirectoryListBox1->driveRoot(), root, kListedMs);

        m.reset();
        QTRY_VERIFY_WITH_TIMEOUT(s.w.DrivePanel->isVisible(), kListedMs);
        QCOMPARE(s.w.DrivePanel->text(), root + " is no longer mounted");
        QVERIFY(!s.w.DrivePanel->toolTip().isEmpty());
        QCOMPARE(currentDriveRoot(list), root);
        QVERIFY2(list->currentText().contains("no longer mounted"), qPrintable(list->currentText()));
        // The panel is after the status text, which keeps its place.
        QVERIFY(s.w.statusBar()->findChild<QLabel*>("StatusPanel0")->x() < s.w.DrivePanel->x());

        // A later change elsewhere keeps saying it.
        auto elsewhere = scratch();
        QVERIFY(elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(listed(list, QString::fromStdString(elsewhere->root())), kListedMs);
        QCOMPARE(currentDriveRoot(list), root);
        QVERIFY(s.w.DrivePanel->isVisible());

        // Choosing another drive ends it.
        list->setCurrentIndex(list->findData(other));
        QVERIFY(!s.w.DrivePanel->isVisible());
    }

    void aWatchTheSystemRefusesIsSaid() {
        RefusedWatch refused;
        morvick::platform::installFaultHooks(&refused);
        ShownWindow s;
        QTRY_VERIFY_WITH_TIMEOUT(s.w.DrivePanel->isVisible(), kListedMs);
        morvick::platform::installFaultHooks(nullptr);
        QCOMPARE(s.w.DrivePanel->text(), "The drive list does not follow the mounts: Permission denied.");
        // The list itself is still read once.
        QTRY_VERIFY_WITH_TIMEOUT(!driveQueryPending(s.w.DriveComboBox1) && s.w.DriveComboBox1->count() > 0, kListedMs);
    }
};

// The namespace is made before Qt starts any thread.
int main(int argc, char** argv) {
    gIsolated = morvick::test::enterPrivateMountNamespace(gWhyNot);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    WindowMountsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_mounts_test.moc"
