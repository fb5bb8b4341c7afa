// The window over a share whose read does not answer for 8 s: the stall
// panel says "No answer for N s" within 6 s, with the file as its tooltip; a
// Pause taken meanwhile says that it waits for the share until the read
// returns; the panel goes once the share answers, and the report keeps the
// stall.

#include <QElapsedTimer>
#include <QLabel>

#include "display/stall_watch.h"
#include "tests/shares/share_fixture.h"
#include "tests/support/temp_tree.h"
#include "tests/window/window_test_support.h"

using morvick::ButtonTag;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

class WindowStallTest : public QObject {
    Q_OBJECT
private slots:
    void thePanelComesWithinSixSecondsAndGoesWhenTheShareAnswers() {
        morvick::test::FreshSettings settings;
        morvick::test::TempTree source, scratch;
        source.fileOfSize("slow.bin", 1000);
        source.sparseFile("sub/huge.bin", std::int64_t{32} << 30);
        morvick::test::FaultFs fs(source.root(), scratch.root(), {"op=read,path=/slow.bin,delay=8000"});
        if (!fs.unavailable().empty()) QSKIP(fs.unavailable().c_str());
        const QString root = QString::fromStdString(fs.root());
        const QString slow = root + "/slow.bin";

        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(root));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QVERIFY(s.w.StallPanel->isHidden());

        s.w.Button1Click();
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY(tickUntil(s.w, [&] { return s.w.StallPanel->isVisible(); }, 7000));
        QVERIFY2(sinceStart.elapsed() <= 6000, qPrintable(QString("after %1 ms").arg(sinceStart.elapsed())));
        QVERIFY(sinceStart.elapsed() >= 4900);
        QVERIFY(s.w.StallPanel->text().startsWith("No answer for "));
        QVERIFY2(s.w.StallPanel->toolTip() == slow,
                 qPrintable(QString("%1 after %2 ms, waiting on %3; the file field shows %4")
                                .arg(s.w.StallPanel->text())
                                .arg(sinceStart.elapsed())
                                .arg(s.w.StallPanel->toolTip(), s.w.SFileProcessed->text())));

        // Paused while the read hangs: the pause takes when it returns.
        const QString waits = QString::fromUtf8(morvick::StallWatch::pauseWaitsStatus);
        s.w.Button1Click();
        QCOMPARE(s.button(), QString("&Continue"));
        QVERIFY(tickUntil(s.w, [&] { return s.status() == waits; }, 1000));
        QVERIFY(tickUntil(s.w, [&] { return s.status() != waits; }, 6000));
        QCOMPARE(s.status(), QString("Paused"));
        QVERIFY(sinceStart.elapsed() >= 7500);
        QVERIFY(s.w.StallPanel->isHidden());

        const std::optional<morvick::RunResult> r = s.w.lastRunResult();
        QVERIFY(r);
        QCOMPARE(r->figures.stall.count(), std::int64_t{1});
        const auto kept = r->figures.stall.kept();
        QCOMPARE(kept.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(kept[0].path), slow);
        QCOMPARE(kept[0].operation, std::string("read"));
        QVERIFY(kept[0].ms >= 7000);

        // Going on, the big file answers: no panel.
        s.w.Button1Click();
        QCOMPARE(s.button(), QString("&Pause"));
        for (int i = 0; i < 10; ++i) {
            s.w.Timer1Timer();
            QTest::qWait(50);
        }
        QVERIFY(s.w.StallPanel->isHidden());
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowStallTest)
#include "window_stall_test.moc"
