// Every window on screens of several sizes and display scales (the test is
// run once for each; see CMakeLists.txt): each lies inside the screen's
// usable area, no caption or button text is cut, and the type grows with the
// scale rather than only its spacing.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <map>
#include <QStatusBar>

#include "ui/failure_list.h"
#include "ui/findings_window.h"
#include "ui/history_window.h"
#include "ui/speed_graph_window.h"
#include "ui/window_font.h"
#include "window_test_support.h"

using morvick::test::FreshSettings;
using morvick::test::ShownWindow;

namespace {

QString where(const QWidget* w) { return w->objectName().isEmpty() ? w->windowTitle() : w->objectName(); }

// The window's frame against the usable area, in a failure's words.
QString outside(const QWidget* window) {
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (area.contains(frame)) return {};
    return QString("%1's frame %2,%3 %4x%5 is not inside the screen's %6x%7")
        .arg(where(window))
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(area.width())
        .arg(area.height());
}

// The texts of `window` that are shown cut: a label narrower than its one
// line (unless it says its whole text in its tooltip), a button or check box
// narrower than its text and decoration.
QStringList cutTexts(const QWidget* window) {
    QStringList cut;
    for (const QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window) || l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText) continue;
        if (l->text().contains('\n')) continue;
        QString text = l->text();
        if (l->buddy()) text.remove('&');
        const int room = l->contentsRect().width() - 2 * l->margin() - l->indent() * (l->indent() > 0);
        const int need = l->fontMetrics().horizontalAdvance(text);
        if (need > room && !l->toolTip().contains(text))
            cut << QString("%1 \"%2\": %3 px of text in %4 px").arg(where(l), text).arg(need).arg(room);
    }
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->text().isEmpty()) continue;
        if (!qobject_cast<const QPushButton*>(b) && !qobject_cast<const QCheckBox*>(b)) continue;
        // A push button's size hint is 80 px at least whatever its text; a
        // check box's takes its mark in.
        QString text = b->text();
        text.remove('&');
        const int need = qobject_cast<const QCheckBox*>(b) ? b->sizeHint().width()
                                                           : b->fontMetrics().horizontalAdvance(text) + 8;
        if (need > b->width() + 1)
            cut << QString("%1 \"%2\": wants %3 px, has %4 px").arg(where(b), b->text()).arg(need).arg(b->width());
    }
    return cut;
}

void showAndSettle(QWidget* w) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(20);  // the second fit, once the frame is known
}

// The height, in device pixels, of the ink of `text` drawn by `label`.
int inkHeight(QLabel* label) {
    const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The background is the colour most pixels have.
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y)];
    QRgb back = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) {
            most = n;
            back = colour;
        }
    int top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) + 60 < qGray(back)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < top ? 0 : bottom - top + 1;
}

}  // namespace

class WindowScreensTest : public QObject {
    Q_OBJECT
private slots:
    void theWindowsFaceIsScalable() { QVERIFY(windowFontScales()); }

    // The captions' ink grows with the scale: a bitmap face kept its glyphs
    // at 11 pixels and only spread them out.
    void theTypeGrowsWithTheScale() {
        FreshSettings settings;
        ShownWindow s;
        QLabel* caption = nullptr;
        for (QLabel* l : s.w.Panel1->findChildren<QLabel*>())
            if (l->text() == "Processed:") caption = l;
        QVERIFY(caption);
        const double scale = caption->devicePixelRatioF();
        const double capHeight = QFontMetricsF(caption->font()).capHeight();
        const int ink = inkHeight(caption);
        // "Processed:" spans a capital's and a descender's height.
        QVERIFY2(ink >= 0.9 * capHeight * scale,
                 qPrintable(QString("ink %1 device px at scale %2, cap height %3 px").arg(ink).arg(scale).arg(capHeight)));
    }

    void theMainWindowIsOnTheScreenWithNoTextCut() {
        FreshSettings settings;
        ShownWindow s;
        QTest::qWait(20);
        QVERIFY2(outside(&s.w).isEmpty(), qPrintable(outside(&s.w)));
        QVERIFY2(cutTexts(s.w.Panel1).isEmpty(), qPrintable(cutTexts(s.w.Panel1).join("\n")));
        // Where the screen holds the whole window, it has the size it was
        // drawn with and nothing scrolls.
        const QSize natural(606, s.w.menuBar()->sizeHint().height() + 370);
        const QSize room = s.w.screen()->availableGeometry().size();
        auto* area = qobject_cast<QScrollArea*>(s.w.centralWidget());
        QVERIFY(area);
        if (room.width() >= natural.width() && room.height() >= natural.height()) {
            QCOMPARE(s.w.size(), natural);
            QVERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
        } else {
            // Else the controls scroll, all of them still reachable.
            QVERIFY(area->horizontalScrollBar()->maximum() + area->viewport()->width() >= 606);
            QVERIFY(area->verticalScrollBar()->maximum() + area->viewport()->height() >= 345);
        }
        QVERIFY(s.about.isHidden() || outside(&s.about).isEmpty());
    }

    void theAddedWindowsFitTheScreen() {
        FreshSettings settings;
        ShownWindow s;
        s.w.showSpeedGraph();
        s.w.showHistory();
        s.w.FindingsMenuClick();
        s.w.FailuresMenuClick();
        QTest::qWait(50);
        const QList<QWidget*> windows{s.w.SpeedGraph, s.w.HistoryWindow, s.w.Findings, s.w.FailureList};
        for (QWidget* w : windows) {
            QVERIFY(w);
            if (!w->isVisible()) showAndSettle(w);
            QVERIFY2(outside(w).isEmpty(), qPrintable(outside(w)));
            QVERIFY2(cutTexts(w).isEmpty(), qPrintable(cutTexts(w).join("\n")));
        }
        // The speed graph's Save stays in sight whatever the charts need.
        auto* save = s.w.SpeedGraph->findChild<QPushButton*>("SpeedGraphSave");
        QVERIFY(save && save->isVisible());
        QVERIFY(s.w.SpeedGraph->rect().contains(save->geometry()));
    }

    void theAboutBoxIsOnTheScreen() {
        FreshSettings settings;
        ShownWindow s;
        s.w.AboutMenuClick();
        QVERIFY(QTest::qWaitForWindowExposed(&s.about));
        QTest::qWait(20);
        QVERIFY2(outside(&s.about).isEmpty(), qPrintable(outside(&s.about)));
        s.about.BitBtn1Click();
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowScreensTest)
#include "window_screens_test.moc"
