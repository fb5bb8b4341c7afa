// The speed graph's axes carry their numbers: each axis of both charts has
// tick labels that read as numbers in the user's locale, where the chart's
// own localized formatting takes only some label formats and leaves the
// labels empty for the rest.

#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLocale>
#include <QScatterSeries>

#include "tests/support/temp_tree.h"
#include "tests/support/worker_clock.h"
#include "ui/speed_graph_window.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

// What lies beside a chart's plot: the labels that read as numbers, left of
// it and under it.
struct AxisNumbers {
    QStringList left, bottom;
};

AxisNumbers axisNumbers(QChart* chart) {
    AxisNumbers n;
    const QRectF plot = chart->mapToScene(chart->plotArea()).boundingRect();
    for (QGraphicsItem* item : chart->scene()->items()) {
        if (!item->isVisible()) continue;
        QString text;
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) text = t->toPlainText();
        else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item)) text = s->text();
        bool number = false;
        QLocale().toDouble(text.trimmed(), &number);
        if (!number) continue;
        const QRectF r = item->sceneBoundingRect();
        if (r.right() <= plot.left() + 2 && r.center().y() >= plot.top() - 10 && r.center().y() <= plot.bottom() + 10)
            n.left << text;
        else if (r.top() >= plot.bottom() - 2 && r.center().x() >= plot.left() - 10 && r.center().x() <= plot.right() + 10)
            n.bottom << text;
    }
    return n;
}

}  // namespace

class WindowSpeedGraphAxesTest : public QObject {
    Q_OBJECT
private slots:
    void everyAxisOfBothChartsHasNumbers() {
        morvick::test::FreshSettings settings;
        morvick::test::WorkerDrivenTick clock(10);
        morvick::test::TempTree tree;
        std::int64_t size = 1;
        for (int i = 0; i < 24; ++i, size = size * 3 / 2 + 7)
            tree.fileOfSize("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin", size);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.showSpeedGraph();
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        TSpeedGraph& g = *s.w.SpeedGraph;
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QVERIFY(g.fileSeries->count() > 0);

        const struct { const char* name; QChart* chart; } charts[] = {
            {"throughput", g.throughputChart}, {"files", g.filesChart}};
        for (const auto& c : charts) {
            // The labels come with the chart's next layout.
            AxisNumbers n = axisNumbers(c.chart);
            for (int i = 0; i < 30 && (n.left.size() < 2 || n.bottom.size() < 2); ++i) {
                QTest::qWait(100);
                n = axisNumbers(c.chart);
            }
            QVERIFY2(n.left.size() >= 2 && n.bottom.size() >= 2,
                     qPrintable(QString("%1: left %2, bottom %3")
                                    .arg(c.name, n.left.join(' '), n.bottom.join(' '))));
        }
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowSpeedGraphAxesTest)
#include "window_speed_graph_axes_test.moc"
