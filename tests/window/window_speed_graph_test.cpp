// The speed graph window: opened from View, drawn after a run with a point
// for each file and the failed one marked, the text a hovered point shows,
// Save as PNG and its failure, and a graph that stays open across runs,
// clears on Start and leaves the run alone when closed.

#include <QAbstractAxis>
#include <QChart>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QChartView>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineSeries>
#include <QLocale>
#include <QRegularExpression>
#include <QMenuBar>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "tests/support/temp_tree.h"
#include "tests/support/worker_clock.h"
#include "ui/speed_graph_window.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::RunState;
using morvick::test::Gate;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

constexpr int kGoodFiles = 24;

// 24 files from 1 byte to 160 KB over three folders, and one more (that a
// test may make fail to open).
struct GraphTree {
    morvick::test::TempTree tree;
    GraphTree() {
        std::int64_t size = 1;
        for (int i = 0; i < kGoodFiles; ++i) {
            tree.fileOfSize("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin", size);
            size = size * 3 / 2 + 7;
        }
        tree.fileOfSize("d1/broken.bin", 5000);
    }
    QString root() const { return QString::fromStdString(tree.root()); }
};

class BrokenOpen : public morvick::platform::FaultHooks {
public:
    int openFile(const std::string& path) override {
        return path.size() >= 10 && path.compare(path.size() - 10, 10, "broken.bin") == 0 ? EIO : 0;
    }
};

// Holds the worker in the third file's open until released: two files are
// then done, and a pause takes at the third at the latest.
class ThirdOpenHold : public morvick::platform::FaultHooks {
public:
    int openFile(const std::string&) override {
        std::unique_lock lk(m_);
        if (++opens_ != 3) return 0;
        held_ = true;
        cv_.notify_all();
        cv_.wait(lk, [&] { return open_; });
        return 0;
    }
    bool waitUntilHeld() {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, std::chrono::milliseconds(morvick::test::kPatienceMs), [&] { return held_; });
    }
    void release() {
        {
            std::lock_guard g(m_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int opens_ = 0;
    bool held_ = false, open_ = false;
};

// Info, then Start, then ticks until the run has completed.
bool runThrough(TMain& w) {
    w.Button1Click();
    if (!tickUntil(w, [&] { return w.Button1Tag == ButtonTag::Start; })) return false;
    w.Button1Click();
    return tickUntil(w, [&] { return !w.Run.active(); });
}

QAction* speedGraphItem(TMain& w) { return w.findChild<QAction*>("SpeedGraphItem"); }

}  // namespace

class WindowSpeedGraphTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        Gate::instance().disarm();
        morvick::platform::installFaultHooks(nullptr);
    }

    // The menu bar reads File, Options, View, About, and the window keeps its
    // size with the new menu.
    void theViewMenuOpensTheGraph() {
        morvick::test::FreshSettings settings;
        ShownWindow s;
        QStringList bar;
        for (QAction* a : s.w.menuBar()->actions()) bar << a->text();
        QCOMPARE(bar, QStringList({"&File", "&Options", "&View", "&About"}));
        QCOMPARE(s.w.viewMenu(), s.w.viewMenu());  // made once
        QCOMPARE(s.w.size(), QSize(606, s.w.menuBar()->sizeHint().height() + 370));
        QCOMPARE(s.w.minimumSize(), s.w.maximumSize());

        QAction* item = speedGraphItem(s.w);
        QVERIFY(item);
        QCOMPARE(item->text(), QString("&Speed graph"));
        QVERIFY(s.w.viewMenu()->actions().contains(item));
        QVERIFY(!s.w.SpeedGraph);
        item->trigger();
        QVERIFY(s.w.SpeedGraph);
        QVERIFY(s.w.SpeedGraph->isVisible());
        QVERIFY(s.w.SpeedGraph->isWindow());
        QVERIFY(!s.w.SpeedGraph->isModal());
        QCOMPARE(s.w.SpeedGraph->fileSeries->count(), 0);
        TSpeedGraph* first = s.w.SpeedGraph;
        item->trigger();
        QCOMPARE(s.w.SpeedGraph.data(), first);
    }

    // Escape closes it, as it closes every other window beside the main one.
    void escapeClosesTheGraph() {
        TSpeedGraph g;
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&g));
        QTest::keyClick(&g, Qt::Key_Escape);
        QTRY_VERIFY(!g.isVisible());
    }

    // A dark palette gets dark charts with light text.
    void theChartsTakeTheWindowsPalette() {
        const QPalette before = QApplication::palette();
        QPalette dark = before;
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        QApplication::setPalette(dark);
        {
            TSpeedGraph g;
            for (QChart* chart : {g.throughputChart, g.filesChart}) {
                QCOMPARE(chart->backgroundBrush().color(), QColor(30, 30, 30));
                QCOMPARE(chart->titleBrush().color(), QColor(230, 230, 230));
                for (QAbstractAxis* axis : chart->axes()) QCOMPARE(axis->labelsColor(), QColor(230, 230, 230));
            }
        }
        QApplication::setPalette(before);
    }

    // A test shorter than one refresh leaves one point: drawn as a marker,
    // since a line of one point draws nothing.
    void aTestOfOneRefreshDrawsItsPoint() {
        TSpeedGraph g;
        morvick::SpeedChartData data;
        data.beginTest();
        data.refresh(30, 3'000'000, true);
        g.showData(data, true);
        QCOMPARE(g.intervalSeries->count(), 1);
        QVERIFY(g.intervalSeries->pointsVisible());
        QVERIFY(g.averageSeries->pointsVisible());
        data.refresh(90, 9'000'000, true);
        g.showData(data, true);
        QVERIFY(g.intervalSeries->count() > 1);
        QVERIFY(!g.intervalSeries->pointsVisible());
    }

    void bothChartsAfterARunWithAPointForEachFile() {
        morvick::test::FreshSettings settings;
        morvick::test::WorkerDrivenTick clock(10);  // each file 10 ms, the test 20 ms a file
        GraphTree t;
        BrokenOpen broken;
        morvick::platform::installFaultHooks(&broken);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        s.w.showSpeedGraph();
        QVERIFY(runThrough(s.w));
        QCOMPARE(s.w.SPrFiles->text(), QString::number(kGoodFiles + 1));

        TSpeedGraph& g = *s.w.SpeedGraph;
        QVERIFY(g.intervalSeries->count() > 0);
        QCOMPARE(g.averageSeries->count(), g.intervalSeries->count());
        QCOMPARE(g.fileSeries->count(), kGoodFiles);
        QCOMPARE(g.failedSeries->count(), 1);
        QCOMPARE(s.w.SpeedChart.filesSeen(), std::uint64_t{kGoodFiles + 1});
        // Every point lies inside its chart's axes, log ones included.
        for (const QScatterSeries* series : {g.fileSeries, g.failedSeries})
            for (const QPointF& p : series->points()) {
                QVERIFY(p.x() > 0);
                QVERIFY(p.y() > 0);
            }
        QVERIFY(g.summaryLabel->text().startsWith(QString("%1 files read, 1 failed").arg(kGoodFiles + 1)));

        // Drawn: the grabbed window is not one colour.
        const QImage picture = g.grab().toImage();
        QVERIFY(!picture.isNull());
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 7) colours.insert(picture.pixel(x, y));
        QVERIFY(colours.size() > 10);
    }

    void aHoveredPointNamesItsFile() {
        morvick::test::FreshSettings settings;
        morvick::test::WorkerDrivenTick clock(10);  // each file 10 ms, the test 20 ms a file
        GraphTree t;
        BrokenOpen broken;
        morvick::platform::installFaultHooks(&broken);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        QVERIFY(runThrough(s.w));
        // Opened after the run: the data was kept all the same.
        s.w.showSpeedGraph();
        TSpeedGraph& g = *s.w.SpeedGraph;
        QCOMPARE(g.fileSeries->count(), kGoodFiles);

        std::set<QString> named;
        for (const QPointF& p : g.fileSeries->points()) {
            const QString text = g.pointText(g.fileSeries, p);
            const QString path = text.section('\n', 0, 0);
            QVERIFY2(path.startsWith(t.root()) && path.endsWith(".bin"), qPrintable(text));
            QVERIFY2(text.contains(QRegularExpression(" bytes? in ")) && text.contains(" MB/s"), qPrintable(text));
            named.insert(path);
        }
        QCOMPARE(static_cast<int>(named.size()), kGoodFiles);  // each point its own file

        const QString failed = g.pointText(g.failedSeries, g.failedSeries->points().at(0));
        // A file that cannot be opened has no size where the listing gives none.
        QVERIFY2(failed.startsWith(t.root() + "/d1/broken.bin\n"), qPrintable(failed));
        QVERIFY2(failed.contains("cannot open: Input/output error"), qPrintable(failed));
        // No point there, or a series of another chart: no text.
        QVERIFY(g.pointText(g.fileSeries, QPointF(1e15, 1e-9)).isEmpty());
        QVERIFY(g.pointText(nullptr, g.fileSeries->points().at(0)).isEmpty());

        // The hover signal shows the text under the chart.
        emit g.fileSeries->hovered(g.fileSeries->points().at(0), true);
        QCOMPARE(g.hoverLabel->text(), g.pointText(g.fileSeries, g.fileSeries->points().at(0)));
    }

    void saveAsPngWritesAPictureOrSaysWhyNot() {
        morvick::test::FreshSettings settings;
        morvick::test::WorkerDrivenTick clock(10);  // each file 10 ms, the test 20 ms a file
        GraphTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        QVERIFY(runThrough(s.w));
        s.w.showSpeedGraph();
        TSpeedGraph& g = *s.w.SpeedGraph;

        QTemporaryDir dir;
        const QString path = dir.filePath("graph.png");
        QString why;
        QVERIFY2(g.savePng(path, &why), qPrintable(why));
        QImage saved;
        QVERIFY(saved.load(path, "PNG"));
        QVERIFY(saved.width() > 400 && saved.height() > 400);

        const QString nowhere = dir.filePath("missing/graph.png");
        QVERIFY(!g.savePng(nowhere, &why));
        QVERIFY2(why.startsWith(QString("Cannot save the graph to '%1': ").arg(nowhere)), qPrintable(why));
        QVERIFY2(why.size() > QString("Cannot save the graph to '%1': ").arg(nowhere).size(), qPrintable(why));
        QVERIFY(!QFile::exists(nowhere));
    }

    // The saved picture says what it shows: the run's directory, its date,
    // cache mode and headline speed above the charts; and it is offered
    // under a name like the saved report's.
    void aSavedPictureNamesItsRun() {
        morvick::test::FreshSettings settings;
        morvick::test::WorkerDrivenTick clock(10);  // each file 10 ms, the test 20 ms a file
        GraphTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        QVERIFY(runThrough(s.w));
        s.w.showSpeedGraph();
        TSpeedGraph& g = *s.w.SpeedGraph;

        const QStringList lines = g.captionLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], "Directory: " + QDir::toNativeSeparators(t.root()));
        QVERIFY2(lines[1].startsWith("Test started " + QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)),
                 qPrintable(lines[1]));
        QVERIFY2(lines[1].endsWith("; cache as found (not evicted)"), qPrintable(lines[1]));
        QVERIFY2(QRegularExpression("^Speed [0-9.,]+ MB/s \\(bytes over the test's elapsed time\\)$")
                     .match(lines[2])
                     .hasMatch(),
                 qPrintable(lines[2]));
        const QString base = QFileInfo(t.root()).fileName();
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(base) + "-speed-graph-\\d{4}-\\d\\d-\\d\\d-\\d{4}\\.png$")
                     .match(g.run().defaultName)
                     .hasMatch(),
                 qPrintable(g.run().defaultName));

        QTemporaryDir dir;
        const QString path = dir.filePath("graph.png");
        QString why;
        QVERIFY2(g.savePng(path, &why), qPrintable(why));
        QImage saved;
        QVERIFY(saved.load(path, "PNG"));
        const QImage charts = g.findChild<QChartView*>()->parentWidget()->grab().toImage();
        const int band = saved.height() - charts.height();
        QVERIFY2(band >= 3 * g.fontMetrics().height(), qPrintable(QString::number(band)));
        // Text in the band: dark pixels on its white.
        int dark = 0;
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < saved.width(); ++x) dark += qGray(saved.pixel(x, y)) < 100;
        QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
    }

    // The hover text of the last test goes at Start; a pause draws the
    // count under the charts as it stands, where the refresh's pace would
    // leave it behind for the whole pause.
    void startClearsTheHoverAndAPauseRefreshesTheCount() {
        morvick::test::FreshSettings settings;
        morvick::test::WorkerDrivenTick clock(10);  // each file 10 ms, the test 20 ms a file
        GraphTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        s.w.showSpeedGraph();
        QVERIFY(runThrough(s.w));
        TSpeedGraph& g = *s.w.SpeedGraph;
        const QString prompt = g.hoverLabel->text();
        emit g.fileSeries->hovered(g.fileSeries->points().at(0), true);
        QVERIFY(g.hoverLabel->text() != prompt);
        const int height = g.hoverLabel->height();

        s.w.Button1Click();  // Info
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        ThirdOpenHold hold;
        morvick::platform::installFaultHooks(&hold);
        s.w.Button1Click();  // Start: the worker reads two files and waits in the third's open
        QCOMPARE(g.hoverLabel->text(), prompt);
        QVERIFY(hold.waitUntilHeld());
        s.w.Button1Click();  // Pause, taken at the third file
        QCOMPARE(s.w.Button1Tag, ButtonTag::Continue);
        hold.release();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Run.state() == RunState::Paused; }));
        s.w.Timer1Timer();
        const std::uint64_t seen = s.w.SpeedChart.filesSeen();
        QVERIFY2(seen >= 2 && seen < kGoodFiles, qPrintable(QString::number(seen)));
        QVERIFY2(g.summaryLabel->text().startsWith(QString("%1 files read, 0 failed").arg(seen)),
                 qPrintable(g.summaryLabel->text()));

        // Room for three lines (path, size, failure) whatever the text, so
        // the charts above do not move with it.
        QCOMPARE(g.hoverLabel->minimumHeight(), g.hoverLabel->maximumHeight());
        QVERIFY(g.hoverLabel->height() >= 3 * g.hoverLabel->fontMetrics().lineSpacing());
        QCOMPARE(g.hoverLabel->height(), height);
        s.w.Button1Click();  // Continue
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
    }

    // Open across two runs: Info keeps the last test's graph, Start clears
    // it; closing the graph mid-test leaves the run going, and the graph
    // opened again has the whole second test.
    void staysAcrossRunsClearsOnStartAndLetsTheRunBe() {
        morvick::test::FreshSettings settings;
        morvick::test::WorkerDrivenTick clock(10);  // each file 10 ms, the test 20 ms a file
        GraphTree t;
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        s.w.showSpeedGraph();
        QVERIFY(runThrough(s.w));
        TSpeedGraph* g = s.w.SpeedGraph;
        QCOMPARE(g->fileSeries->count(), kGoodFiles + 1);

        s.w.Button1Click();  // Info
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        QCOMPARE(g->fileSeries->count(), kGoodFiles + 1);

        Gate::instance().arm(Gate::Where::Read);
        s.w.Button1Click();  // Start: the worker waits in its first read
        QVERIFY(Gate::instance().waitUntilHeld());
        s.w.Timer1Timer();
        QCOMPARE(g->fileSeries->count(), 0);
        QCOMPARE(g->failedSeries->count(), 0);

        g->close();
        QVERIFY(!g->isVisible());
        QCOMPARE(s.w.Run.worker()->state(), RunState::Testing);
        QCOMPARE(s.button(), QString("&Pause"));
        Gate::instance().release();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QCOMPARE(s.status(), QString("Work Completed"));
        QCOMPARE(s.w.SPrFiles->text(), QString::number(kGoodFiles + 1));

        speedGraphItem(s.w)->trigger();
        QCOMPARE(s.w.SpeedGraph.data(), g);
        QVERIFY(g->isVisible());
        QCOMPARE(g->fileSeries->count(), kGoodFiles + 1);
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowSpeedGraphTest)
#include "window_speed_graph_test.moc"
