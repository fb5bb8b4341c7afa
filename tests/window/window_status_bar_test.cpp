// The status bar's panels: the status text first, 200 px wide, and every
// panel added since after it, whichever of them is showing.

#include <QLayout>
#include <QStatusBar>
#include <vector>

#include "ui/failure_panel.h"
#include "window_test_support.h"

using morvick::test::ShownWindow;

class WindowStatusBarTest : public QObject {
    Q_OBJECT
private slots:
    void statusTextComesFirstAndTheOthersFollowInOrder() {
        morvick::test::FreshSettings settings;
        ShownWindow s;
        // What a hot run with failures leaves: all three panels showing.
        s.w.setStatusText("Work Completed");
        s.w.StatusPanel1->showCount("3 directories unlistable, 5 files unreadable");
        s.w.StatusPanel2->setText("100 % of the data was already in memory");
        s.w.StatusPanel2->show();
        QCoreApplication::processEvents();
        s.w.statusBar()->layout()->activate();

        const QWidget* bar = s.w.statusBar();
        const std::vector<const QWidget*> order{s.w.StatusPanel0, s.w.StatusPanel1, s.w.StatusPanel2};
        QCOMPARE(s.w.StatusPanel0->width(), 200);
        // The first panel starts at the bar's left margin: nothing before it.
        QVERIFY2(s.w.StatusPanel0->geometry().left() < 8,
                 qPrintable(QString("panel 0 starts at %1").arg(s.w.StatusPanel0->geometry().left())));
        for (std::size_t i = 1; i < order.size(); ++i) {
            QVERIFY(order[i]->isVisible());
            QVERIFY2(order[i]->geometry().left() >= order[i - 1]->geometry().right(),
                     qPrintable(QString("panel %1 at %2, before the end of panel %3 at %4")
                                    .arg(i)
                                    .arg(order[i]->geometry().left())
                                    .arg(i - 1)
                                    .arg(order[i - 1]->geometry().right())));
            QVERIFY(order[i]->geometry().right() <= bar->width());
        }

        // Hiding the failure panel moves neither the status text nor its width.
        const QRect panel0 = s.w.StatusPanel0->geometry();
        s.w.StatusPanel1->showCount(QString());
        QCoreApplication::processEvents();
        s.w.statusBar()->layout()->activate();
        QCOMPARE(s.w.StatusPanel0->geometry(), panel0);
        QVERIFY(s.w.StatusPanel2->geometry().left() >= panel0.right());
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowStatusBarTest)
#include "window_status_bar_test.moc"
