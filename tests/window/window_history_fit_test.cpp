// The History window's room for a comparison: after Compare the figures show
// whole, their change in per cent in sight, and the list of runs gives up
// the height it does not need, as far as the screen allows. Run on a wide
// offscreen screen and on the default small one.

#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <chrono>
#include <string>

#include "display/run_history.h"
#include "tests/support/temp_tree.h"
#include "ui/history_window.h"
#include "window_test_support.h"

namespace {

// A run whose slowest file has a long path, so its column is wider than the
// window's first width.
nlohmann::json run(int i) {
    const std::string slowest = "/srv/photo-archive/2026/holiday/raw/DSC_" +
                                std::to_string(1000 + i) + ".NEF";
    return {{"start_dir", "/srv/photo-archive"}, {"masks", {"*.NEF"}}, {"cold", i % 2 == 0},
            {"partial", false}, {"processed_files", 2400 + i}, {"processed_bytes", 64214253 + i},
            {"bytes_per_second", 2.5e7 * (i + 1)}, {"elapsed_ms", 2600 - i}, {"read_seconds", 2.5},
            {"failures", 0}, {"cache", {{"share", i % 2 == 0 ? 0.0 : 1.0}}},
            {"open_time_ns", {{"p50", 12000 + i}, {"max", 900000 + i}}},
            {"close_time_ns", {{"p50", 3000 + i}, {"max", 80000 + i}}},
            {"slowest", {{"by_time", {{{"path", slowest}, {"time_ns", 5796000 + i}}}}}}};
}

bool loaded(THistoryWindow& w) {
    QSignalSpy spy(&w, &THistoryWindow::loaded);
    w.reload();
    return spy.wait(10000);
}

// The rows of `t` that show whole in its viewport.
int rowsInSight(const QTableWidget* t) {
    int n = 0;
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->visualRect(t->model()->index(r, 0)).bottom() < t->viewport()->height()) ++n;
    return n;
}

}  // namespace

class WindowHistoryFitTest : public QObject {
    Q_OBJECT
private slots:
    void compareGivesTheFiguresTheirRoom_data() {
        QTest::addColumn<int>("runs");
        QTest::newRow("two runs") << 2;
        QTest::newRow("forty runs, more than the list shows") << 40;
    }

    void compareGivesTheFiguresTheirRoom() {
        QFETCH(int, runs);
        morvick::test::TempTree tree;
        const std::string path = tree.path("history.jsonl");
        const std::chrono::system_clock::time_point t0(std::chrono::seconds(1797427126));
        for (int i = 0; i < runs; ++i)
            QCOMPARE(QString::fromStdString(morvick::appendHistory(path, run(i), t0 + std::chrono::minutes(i))),
                     QString());
        THistoryWindow w(nullptr, QString::fromStdString(path));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(loaded(w));
        const QSize first = w.size();
        w.Runs->selectRow(0);
        w.Runs->selectRow(1);
        QVERIFY(w.CompareButton->isEnabled());
        w.CompareButton->click();
        QApplication::processEvents();

        const QRect screen = w.screen()->availableGeometry();
        const QTableWidget* m = w.Measures;
        const QScrollBar* across = m->horizontalScrollBar();
        const QScrollBar* down = m->verticalScrollBar();
        // Never smaller, never past the screen (unless it was so at first).
        QVERIFY(w.width() >= first.width() && w.height() >= first.height());
        QVERIFY2(w.width() <= std::max(first.width(), screen.width() - 40) &&
                     w.height() <= std::max(first.height(), screen.height() - 40),
                 qPrintable(QString("%1x%2 on %3x%4").arg(w.width()).arg(w.height()).arg(screen.width()).arg(screen.height())));
        // Every column in sight, or the window as wide as the screen lets it.
        QTRY_VERIFY2(across->maximum() == 0 || w.width() >= screen.width() - 40,
                     qPrintable(QString("scrolls by %1 at a width of %2").arg(across->maximum()).arg(w.width())));
        // Every figure in sight, or the window as high as the screen lets
        // it; either way more than a row or two.
        QTRY_VERIFY2(down->maximum() == 0 || w.height() >= screen.height() - 40,
                     qPrintable(QString("%1 of %2 rows in sight at a height of %3")
                                    .arg(rowsInSight(m)).arg(m->rowCount()).arg(w.height())));
        QVERIFY2(rowsInSight(m) >= std::min(m->rowCount(), 8),
                 qPrintable(QString("%1 of %2 rows in sight").arg(rowsInSight(m)).arg(m->rowCount())));
        // The list keeps its runs, or a few of them, in sight.
        QVERIFY2(rowsInSight(w.Runs) >= std::min(runs, 5),
                 qPrintable(QString("%1 runs in sight").arg(rowsInSight(w.Runs))));
        if (runs <= 5) QCOMPARE(w.Runs->verticalScrollBar()->maximum(), 0);
        QVERIFY(w.DetailsButton->isVisible());
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowHistoryFitTest)
#include "window_history_fit_test.moc"
