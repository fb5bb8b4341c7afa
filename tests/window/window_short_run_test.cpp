// The figures of a test that ends between two refreshes: its elapsed time
// ends where the worker ended, not at the refresh that sees the end, so a
// short run's average time and speed are not understated or overstated by
// the wait for the refresh.

#include <atomic>
#include <thread>

#include "platform/fault_hooks.h"
#include "platform/tick.h"
#include "tests/support/temp_tree.h"
#include "text/point_breaker.h"
#include "text/time_text.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::RunState;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

// A clock that moves only inside reads: each read takes kReadMs, and no time
// passes between files, nor between the Start click and the first read.
constexpr std::uint64_t kReadMs = 10;
std::atomic<std::uint64_t> g_ns{1'000'000'000};
std::uint64_t readDrivenNs() { return g_ns.load(); }

struct ReadsTakeTime : morvick::platform::FaultHooks {
    int readFile(morvick::platform::FileHandle, std::uint32_t&) override {
        g_ns += kReadMs * 1'000'000u;
        return 0;
    }
};

QString timeText(std::int64_t ms) { return QString::fromStdString(morvick::TimeText(ms)); }

}  // namespace

class WindowShortRunTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        morvick::platform::installFaultHooks(nullptr);
        morvick::platform::setFineClockSourceForTesting(nullptr);
    }

    void aRunShorterThanOneRefreshEndsAtTheWorkersEnd() {
        morvick::test::FreshSettings settings;
        morvick::test::TempTree tree;
        // Two files alike, so each takes the same reads and the same time.
        tree.fileOfSize("a.bin", 1000);
        tree.fileOfSize("b.bin", 1000);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));

        ReadsTakeTime hooks;
        morvick::platform::setFineClockSourceForTesting(&readDrivenNs);
        morvick::platform::installFaultHooks(&hooks);
        const std::uint64_t before = g_ns.load();
        s.w.Button1Click();
        QVERIFY(s.w.Run.worker()->waitForPhaseEnd(std::chrono::milliseconds(morvick::test::kPatienceMs)));
        QCOMPARE(s.w.Run.worker()->state(), RunState::Completed);
        const auto testMs = static_cast<std::int64_t>((g_ns.load() - before) / 1'000'000u);
        QVERIFY(testMs >= 2 * static_cast<std::int64_t>(kReadMs));
        // The refresh that sees the end comes 45 ms after it: the whole run
        // fits inside one refresh.
        g_ns += 45'000'000u;
        s.w.Timer1Timer();
        QVERIFY(!s.w.Run.active());

        QCOMPARE(s.w.SPrFiles->text(), QString("2"));
        QCOMPARE(s.w.SPrTime->text(), timeText(testMs));
        QCOMPARE(*s.w.Figures.averageTimeMs, testMs / 2);
        // No time passes between files, so the average is the time of each,
        // which is the maximum.
        QCOMPARE(*s.w.Figures.averageTimeMs, *s.w.Figures.maxTimeMs);
        QVERIFY(*s.w.Figures.averageTimeMs <= *s.w.Figures.maxTimeMs);
        QCOMPARE(s.w.SSpeed->text(), QString::fromStdString(morvick::Grouped(2000 / testMs)));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowShortRunTest)
#include "window_short_run_test.moc"
