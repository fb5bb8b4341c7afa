// The window with the user's folders (XDG_CONFIG_HOME, XDG_DATA_HOME) on a
// share that stops answering: the settings, the run history and a saved
// report are written off the window's thread, so the window opens, runs,
// serves keys and clicks and closes at once, and the status bar names each
// file that has not answered within its time.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include "stalled_mount.h"
#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::tickUntil;

namespace {

bool gIsolated = false;
QString gWhyNot;

// A bound on what must not wait for the dead share: waiting would take the
// writes' whole answer time (TDiskWrites::kAnswerMs, 3 s) or for ever, and
// not waiting takes milliseconds, so half the answer time tells the two
// apart with a second's margin either way, on a loaded machine too.
constexpr qint64 kNoWaitMs = 1500;
static_assert(kNoWaitMs * 2 <= TDiskWrites::kAnswerMs);

// The longest time the event loop went without running a 10 ms timer.
class LoopWatch {
public:
    LoopWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
        since_.start();
        timer_.start();
    }
    qint64 longestGapMs() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// Waits, with the event loop running, until the write panel names `path`;
// false after `ms`.
bool panelNames(TMain& w, const QString& path, int ms) {
    QElapsedTimer t;
    t.start();
    while (!w.DiskWrites->problem().contains(path)) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace

class WindowStalledHomeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> place_;
    std::unique_ptr<morvick::test::StalledMount> mount_;
    QString dead_;

private slots:
    void init() {
        if (!gIsolated) QSKIP(qPrintable("no stalled mount here: " + gWhyNot));
        place_ = std::make_unique<QTemporaryDir>();
        dead_ = place_->path() + "/home share";
        QVERIFY(QDir().mkdir(dead_));
        mount_ = std::make_unique<morvick::test::StalledMount>();
        QString why;
        if (!mount_->mount(dead_, why)) QSKIP(qPrintable("no stalled mount here: " + why));
        qputenv("XDG_CONFIG_HOME", (dead_ + "/config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dead_ + "/data").toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dead_ + "/config");
    }
    void cleanup() {
        // Every write still waiting on the mount fails once it is gone.
        mount_.reset();
        place_.reset();
    }

    void theWindowAnswersAndTheStatusNamesEachFile() {
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 70000);
        const QString settingsFile = dead_ + "/config/Tolvane/Morvick.conf";
        const QString historyFile = dead_ + "/data/Tolvane/Morvick/history.jsonl";
        const QString reportFile = dead_ + "/reports/r.json";
        const int inTime = TDiskWrites::kAnswerMs + 2000;

        QElapsedTimer opening;
        opening.start();
        TAbout about;
        TMain w;
        w.Timer1->stop();
        w.setAboutWindow(&about);
        w.show();
        LoopWatch watch;
        QVERIFY2(opening.elapsed() < kNoWaitMs, qPrintable(QString("opened in %1 ms").arg(opening.elapsed())));
        QVERIFY2(panelNames(w, settingsFile, inTime), qPrintable(w.DiskWrites->problem()));
        QVERIFY(!w.settingsPending());
        QCOMPARE(w.Edit1->text(), QString("*.*"));  // the defaults stay

        // A run: its history line goes to the dead share.
        QVERIFY(w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        w.Timer1Timer();
        w.Timer1Timer();
        w.Button1Click();
        QVERIFY(tickUntil(w, [&] { return w.Button1Tag == ButtonTag::Start; }));
        w.Button1Click();
        QVERIFY(tickUntil(w, [&] { return !w.Run.active(); }));
        QCOMPARE(w.statusText(), QString("Work Completed"));
        QVERIFY2(panelNames(w, historyFile, inTime), qPrintable(w.DiskWrites->problem()));

        // A report saved there.
        QElapsedTimer saving;
        saving.start();
        QVERIFY(w.saveReportTo(reportFile));
        QVERIFY2(saving.elapsed() < kNoWaitMs, qPrintable(QString("the save held the window %1 ms").arg(saving.elapsed())));
        QVERIFY2(panelNames(w, reportFile, inTime), qPrintable(w.DiskWrites->problem()));
        QVERIFY(w.DiskWrites->problem().contains("has not answered"));

        // A click and keys are served while the three writes hang.
        const bool recursive = w.CheckBox1->isChecked();
        QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
        QCOMPARE(w.CheckBox1->isChecked(), !recursive);
        QTest::keyClicks(w.Edit1, "x");
        QCOMPARE(w.Edit1->text(), QString("*.*x"));
        QVERIFY2(watch.longestGapMs() < kNoWaitMs, qPrintable(QString("the loop stood %1 ms").arg(watch.longestGapMs())));

        // The close does not wait, nor does the program's end wait for
        // writes already past their time.
        QElapsedTimer closing;
        closing.start();
        QVERIFY(w.close());
        TDiskWrites::waitForThoseInTime();
        QVERIFY2(closing.elapsed() < kNoWaitMs, qPrintable(QString("the close took %1 ms").arg(closing.elapsed())));
        QVERIFY(TDiskWrites::unfinished() > 0);  // still held by the share
    }
};

// The namespace is made before Qt starts any thread; the window's font is
// set up before the user's folders move onto the dead share.
int main(int argc, char** argv) {
    gIsolated = morvick::test::enterPrivateMountNamespace(gWhyNot);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        QLabel warm("Tolvane Morvick");
        warm.show();
        QTest::qWait(20);
    }
    WindowStalledHomeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_stalled_home_test.moc"
