// The window with a mount that does not answer: it opens in its usual time,
// answers keys and clicks throughout, lists the mount as not answering,
// gives up a drive or stored directory on it with a message, and closes.

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include "stalled_mount.h"
#include "ui/drive_list.h"
#include "window_test_support.h"

using morvick::test::FreshSettings;
using morvick::test::ShownWindow;

namespace {

bool gIsolated = false;
QString gWhyNot;

// The longest time the event loop went without running a 10 ms timer.
class LoopWatch {
public:
    LoopWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, since_.restart());
        });
        since_.start();
        timer_.start();
    }
    qint64 longestGapMs() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// A window that waited on the dead mount would wait for ever; one that does
// not opens in milliseconds, and its loop never stands for long. Seconds of
// margin tell them apart on a loaded machine too.
constexpr qint64 kOpensMs = 5000;
constexpr qint64 kLoopStandsMs = 1500;

}  // namespace

class WindowDeadMountTest : public QObject {
    Q_OBJECT

    // The mount point's folder is removed after the mount is gone.
    std::unique_ptr<QTemporaryDir> place_;
    std::unique_ptr<morvick::test::StalledMount> mount_;
    QString dead_;

private slots:
    void init() {
        if (!gIsolated) QSKIP(qPrintable("no stalled mount here: " + gWhyNot));
        place_ = std::make_unique<QTemporaryDir>();
        dead_ = place_->path() + "/dead share";  // the system's table escapes the space
        QVERIFY(QDir().mkdir(dead_));
        mount_ = std::make_unique<morvick::test::StalledMount>();
        QString why;
        if (!mount_->mount(dead_, why)) QSKIP(qPrintable("no stalled mount here: " + why));
    }
    void cleanup() {
        mount_.reset();
        place_.reset();
    }

    void theWindowOpensAnswersAndExits() {
        FreshSettings settings;
        QElapsedTimer opening;
        opening.start();
        auto s = std::make_unique<ShownWindow>();
        LoopWatch watch;  // from the opening on
        QVERIFY2(opening.elapsed() < kOpensMs, qPrintable(QString("opened in %1 ms").arg(opening.elapsed())));
        qInfo("opened and settled in %lld ms with a dead mount", static_cast<long long>(opening.elapsed()));
        QVERIFY(s->w.isVisible());
        QVERIFY(!s->w.StaticText2->text().isEmpty());

        // Listed from the system's table at once, then said to be not
        // answering once its time is up.
        QComboBox* drives = s->w.DriveComboBox1;
        QTRY_VERIFY(drives->findData(dead_) >= 0);
        // Waited for as an event: a loaded machine may take longer than the
        // answer time to say so, and a list that never says it fails anyway.
        QTRY_VERIFY_WITH_TIMEOUT(drives->findData(dead_) >= 0 &&
                                     drives->itemText(drives->findData(dead_)).contains("not answering"),
                                 kVolumeAnswerMs + 10000);
        QVERIFY(!driveQueryPending(drives));

        // Keys reach the window as ever.
        s->w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s->w));
        s->w.Edit1->setFocus();
        QTest::keyClicks(s->w.Edit1, "x");
        QCOMPARE(s->w.Edit1->text(), QString("*.*x"));
        QVERIFY2(watch.longestGapMs() < kLoopStandsMs, qPrintable(QString("the loop stood %1 ms").arg(watch.longestGapMs())));

        s->w.Exit1Click();
        QVERIFY(!s->w.isVisible());
    }

    void aDeadDriveIsGivenUpWithAMessage() {
        FreshSettings settings;
        ShownWindow s;
        LoopWatch watch;
        const QString before = s.w.StaticText2->text();
        const QString driveBefore = currentDriveRoot(s.w.DriveComboBox1);
        QTRY_VERIFY(s.w.DriveComboBox1->findData(dead_) >= 0);
        s.w.DriveComboBox1->setCurrentIndex(s.w.DriveComboBox1->findData(dead_));
        QVERIFY(s.w.DirectoryListBox1->probing());
        QVERIFY(morvick::test::settle(s.w, TDirectoryTree::kProbeAnswerMs + 2000));
        QMessageBox* box = morvick::test::openBox(s.w);
        QVERIFY(box);
        QVERIFY2(box->text().contains(dead_) && box->text().contains("does not answer"), qPrintable(box->text()));
        QCOMPARE(s.w.StaticText2->text(), before);
        QCOMPARE(currentDriveRoot(s.w.DriveComboBox1), driveBefore);
        QVERIFY2(watch.longestGapMs() < kLoopStandsMs, qPrintable(QString("the loop stood %1 ms").arg(watch.longestGapMs())));
        morvick::test::answer(box, QMessageBox::Ok);
    }

    // A directory stored on the dead mount: the window opens on the start-up
    // directory, says why, and keeps the stored one for the next start.
    void aStoredDirectoryOnADeadMountIsKept() {
        FreshSettings settings;
        const QString stored = dead_ + "/share/work";
        QSettings("Tolvane", "Morvick").setValue("WorkPath", stored);
        QElapsedTimer opening;
        opening.start();
        {
            TAbout about;
            TMain w;
            w.Timer1->stop();
            w.setAboutWindow(&about);
            w.show();
            QVERIFY2(opening.elapsed() < kOpensMs, qPrintable(QString("opened in %1 ms").arg(opening.elapsed())));
            QVERIFY(morvick::test::settle(w, TDirectoryTree::kProbeAnswerMs + 2000));
            QMessageBox* box = morvick::test::openBox(w);
            QVERIFY(box);
            QVERIFY2(box->text().contains("\"WorkPath\"") && box->text().contains("does not answer"),
                     qPrintable(box->text()));
            morvick::test::answer(box, QMessageBox::Ok);
            QVERIFY(morvick::test::settle(w));
            QCOMPARE(w.StaticText2->text(), QDir::toNativeSeparators(QDir::currentPath()));
            QVERIFY(w.close());
        }
        QVERIFY(morvick::test::writesDone());
        QCOMPARE(QSettings("Tolvane", "Morvick").value("WorkPath").toString(), stored);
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
    WindowDeadMountTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_dead_mount_test.moc"
