// The status bar's panels: the status text first, 200 px wide, and every
// panel added since after it, whichever of them is showing.

#include <QLayout>
#include <QRegularExpression>
#include <QStatusBar>
#include <vector>

#include "ui/failure_panel.h"
#include "ui/status_details.h"
#include "ui/status_panel.h"
#include "window_test_support.h"

using morvick::test::ShownWindow;

namespace {
QString fits(const QString& text, int width) {
    const QFontMetrics m(QApplication::font());
    return TStatusPanel::fitted(text, m, width);
}
int widthOf(const QString& text) { return QFontMetrics(QApplication::font()).horizontalAdvance(text); }
const QString kLongPath = "/mnt/share/projects/2026/customer-archive/photographs/raw/fault";
}  // namespace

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

    // A panel too narrow for its text loses the middle of the path first,
    // and keeps the words that say what is wrong.
    void aShortenedPanelKeepsTheWordsThatSayWhatIsWrong_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("spare");  // pixels of room beyond the words around the path
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("waiting run") << "Start reads " + kLongPath + " (surveyed), not the selection" << 80
                                     << QStringList{"Start reads /mnt", "fault (surveyed), not the selection"};
        QTest::newRow("unmounted drive") << kLongPath + " is no longer mounted" << 80
                                         << QStringList{"/mnt", "fault is no longer mounted"};
        QTest::newRow("write problem") << "The settings file " + kLongPath + "/Morvick.conf cannot be written: Permission denied"
                                       << 90 << QStringList{"The settings file /mnt", ".conf cannot be written: Permission denied"};
    }
    void aShortenedPanelKeepsTheWordsThatSayWhatIsWrong() {
        QFETCH(QString, text);
        QFETCH(int, spare);
        QFETCH(QStringList, kept);
        QString words = text;
        words.remove(QRegularExpression(R"(/\S+)"));
        const int room = widthOf(words) + spare;
        QVERIFY(room < widthOf(text));
        const QString shown = fits(text, room);
        QVERIFY2(widthOf(shown) <= room, qPrintable(shown));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.startsWith(kept[0]) && shown.endsWith(kept[1]), qPrintable(shown));
        // Room enough: the text as it is.
        QCOMPARE(fits(text, widthOf(text)), text);
        // Room for the words alone: the path goes, the words stay.
        QCOMPARE(fits(text, widthOf(words) + widthOf(QString(QChar(0x2026))) + 2), words.replace("  ", QString(" ") + QChar(0x2026) + " ")
                                                       .replace(QRegularExpression("^ "), QString(QChar(0x2026)) + " "));
        // No room even for the words: cut at its end, never at its start.
        const QString cut = fits(text, widthOf(words) / 2);
        QVERIFY2(cut.endsWith(QChar(0x2026)) && text.startsWith(cut.chopped(1)), qPrintable(cut));
    }

    // In the window: every panel stays inside the bar, panel 0 keeps its 200
    // px, a shortened panel's tooltip starts with its whole text, and View >
    // Status details says each whole.
    void longPanelsStayInsideTheBarAndSayTheirWholeText() {
        morvick::test::FreshSettings settings;
        ShownWindow s;
        s.w.setStatusText("Testing disk speed");
        s.w.StatusPanel2->setText("100 % of the data was already in memory");
        s.w.StatusPanel2->show();
        const QString waiting = "Start reads " + kLongPath + " (surveyed), not the selection";
        s.w.WaitingRunPanel->setText(waiting);
        s.w.WaitingRunPanel->setToolTip("masks *.* and recursion on, the selection's *.bin");
        s.w.WaitingRunPanel->show();
        QCoreApplication::processEvents();
        s.w.statusBar()->layout()->activate();
        QCOMPARE(s.w.StatusPanel0->width(), 200);
        for (auto* panel : s.w.statusBar()->findChildren<TStatusPanel*>()) {
            if (panel->isHidden()) continue;
            QVERIFY2(panel->geometry().right() <= s.w.statusBar()->width(),
                     qPrintable(panel->objectName() + " runs past the bar"));
            QVERIFY2(QFontMetrics(panel->font()).horizontalAdvance(panel->shownText()) <= panel->contentsRect().width(),
                     qPrintable(panel->objectName() + ": " + panel->shownText()));
        }
        auto* panel = static_cast<TStatusPanel*>(s.w.WaitingRunPanel);
        QVERIFY(panel->shownText() != waiting);
        QVERIFY2(panel->shownText().endsWith("not the selection"), qPrintable(panel->shownText()));
        QCOMPARE(panel->text(), waiting);
        QVERIFY(panel->wholeToolTip().startsWith(waiting + "\n"));
        s.w.StatusDetailsClick();
        const QString details = s.w.StatusDetails->detailsText();
        for (const QString& whole :
             {waiting, QString("100 % of the data was already in memory"), QString("Testing disk speed")})
            QVERIFY2(details.contains(whole), qPrintable(details));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowStatusBarTest)
#include "window_status_bar_test.moc"
