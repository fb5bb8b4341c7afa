// The window's process ends at once when it is closed while a share hangs
// mid-call: the probes of the directory list and of the drive list ask the
// share from child processes, which the kernel holds in its place. The
// window runs as a process of its own (this program, started again in its
// window mode), so that the test can see whether it ends.

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stalled_mount.h"
#include "ui/disk_writes.h"
#include "window_test_support.h"

namespace {

bool gIsolated = false;
QString gWhyNot;
const char* const kWindowMode = "--window-closing-on";

// The window mode: opens the window, asks it to enter `dir`, closes it once
// the probe has had time to reach the share, and ends as the program does.
[[noreturn]] void windowClosingOn(int argc, char** argv) {
    QApplication app(argc, argv);
    TMain w;
    w.show();
    w.DirectoryListBox1->enterDirectory(QString::fromLocal8Bit(argv[2]));
    QTimer::singleShot(800, &w, [&w] { w.close(); });
    const int code = QApplication::exec();
    TDiskWrites::waitForThoseInTime();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

class WindowExitTest : public QObject {
    Q_OBJECT
private slots:
    void theProcessEndsWhileAShareHangsMidCall() {
        if (!gIsolated) QSKIP(qPrintable("no private mount here: " + gWhyNot));
        QTemporaryDir place, home;
        const QString hung = place.path() + "/hung share";
        QVERIFY(QDir().mkdir(hung));
        // Made before the mount, so gone after it: a window held by the share
        // is let go before the process object waits for it to end.
        QProcess window;
        morvick::test::SilentMount mount;
        QString why;
        if (!mount.mount(hung, why)) QSKIP(qPrintable("no FUSE mount here: " + why));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        window.setProcessEnvironment(env);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer life;
        life.start();
        window.start(QCoreApplication::applicationFilePath(), {kWindowMode, hung});
        QVERIFY2(window.waitForStarted(60000), qPrintable(window.errorString()));
        // Opened, closed 0.8 s later, and then gone at once; the share still
        // holds what it took, for ever, so seconds of margin on a loaded
        // machine still tell "gone" from "held".
        const bool ended = window.waitForFinished(15000);
        const qint64 lived = life.elapsed();
        QVERIFY2(mount.requestsTaken() > 0, "the window never asked the share");
        QVERIFY2(ended, qPrintable(QString("the window's process was still there %1 ms after its start, %2 requests "
                                           "held by the share")
                                       .arg(lived)
                                       .arg(mount.requestsTaken())));
        qInfo("the window's process ended %lld ms after its start", static_cast<long long>(lived));
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.exitCode(), 0);
    }
};

// The namespace is made before Qt starts any thread, and the window mode
// runs in it too, as the test's child.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kWindowMode) == 0) windowClosingOn(argc, argv);
    gIsolated = morvick::test::enterPrivateMountNamespace(gWhyNot);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_exit_test.moc"
