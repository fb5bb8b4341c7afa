// The run's failures in the window: the count beside the status in plain
// words, during and after the test, and the list of what failed, opened from
// the panel or the File menu, whose rows can be copied.

#include <QAbstractItemView>
#include <QClipboard>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>

#include "tests/support/temp_tree.h"
#include "ui/failure_list.h"
#include "ui/failure_panel.h"
#include "refusing_disk.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::FreshSettings;
using morvick::test::RefusingDisk;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

// Two good files, one that cannot be opened, and a folder that cannot be
// listed (in both walks).
struct TreeWithRefusals {
    morvick::test::TempTree tree;
    TreeWithRefusals() {
        tree.fileOfSize("a.bin", 1000);
        tree.fileOfSize("sub/b.bin", 70000);
        tree.fileOfSize("sub/locked.bin", 10);
        tree.fileOfSize("shut/c.bin", 10);
    }
    QString root() const { return QString::fromStdString(tree.root()); }
};

bool toReady(ShownWindow& s) {
    s.w.Button1Click();
    return tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; });
}
bool toEnd(ShownWindow& s) {
    s.w.Button1Click();
    return tickUntil(s.w, [&] { return !s.w.Run.active(); });
}

QStringList menuTexts(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

}  // namespace

class WindowFailuresTest : public QObject {
    Q_OBJECT
private slots:
    void thePanelCountsAndTheListNamesWhatFailed() {
        FreshSettings settings;
        TreeWithRefusals t;
        RefusingDisk disk({"/shut/"}, {"locked.bin"});
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        TFailurePanel* panel = s.w.StatusPanel1;
        QVERIFY(panel->isHidden());
        const QRect panel0 = s.w.StatusPanel0->geometry();

        // After a survey that had failures.
        QVERIFY(toReady(s));
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->text(), QString("1 directory unlistable"));
        // Beside panel 0, which keeps its place and width.
        QCOMPARE(s.w.StatusPanel0->geometry(), panel0);
        QCOMPARE(s.w.StatusPanel0->width(), 200);
        QVERIFY(panel->geometry().left() >= panel0.right());
        QVERIFY(panel->geometry().right() <= s.w.statusBar()->width());

        // After the test: the unlistable folder is not counted twice.
        QVERIFY(toEnd(s));
        QCOMPARE(s.status(), QString("Work Completed"));
        QCOMPARE(panel->text(), QString("1 directory unlistable, 1 file unreadable"));
        const QFontMetrics m(panel->font());
        QVERIFY(m.horizontalAdvance(panel->text()) < panel->width() - 4);

        // A click on the panel opens the list, without holding the window.
        TFailureList* list = s.w.FailureList;
        QVERIFY(!list->isVisible());
        QTest::mouseClick(panel, Qt::LeftButton);
        QVERIFY(list->isVisible());
        QVERIFY(!list->isModal());
        QCOMPARE(list->rows(), 3);  // the folder in each walk, the file in the test
        // The heading counts what the rows are, and names the items.
        QCOMPARE(list->summaryText(), QString("3 failed operations: 1 directory in both walks, 1 file."));
        const QString lockedPath = t.root() + "/sub/locked.bin";
        const QString shutPath = t.root() + "/shut";
        QTableWidget* table = list->Table;
        QStringList lines = list->rowsText(false).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.contains(shutPath + "\tlist\tPermission denied\tsurvey"));
        QVERIFY(lines.contains(shutPath + "\tlist\tPermission denied\ttest"));
        QVERIFY(lines.contains(lockedPath + "\topen\tPermission denied\ttest"));

        // Copy all, and Ctrl+C on a selected row.
        QApplication::clipboard()->clear();
        list->CopyAll->click();
        QCOMPARE(QApplication::clipboard()->text(), list->rowsText(false));
        // Said on the button for a moment, then the button as it was.
        QCOMPARE(list->CopyAll->text(), QString("Copied 3 rows"));
        QTRY_COMPARE_WITH_TIMEOUT(list->CopyAll->text(), QString("Copy &all"), TFailureList::kCopiedMs * 3);
        int lockedRow = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == lockedPath) lockedRow = r;
        QVERIFY(lockedRow >= 0);
        table->clearSelection();
        table->selectRow(lockedRow);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), lockedPath + "\topen\tPermission denied\ttest\n");
        list->close();

        // The File menu opens it too; Exit stays last.
        QMenu* file = s.w.menuBar()->findChild<QMenu*>();
        QVERIFY(file);
        QCOMPARE(file->title(), QString("&File"));
        QCOMPARE(menuTexts(file), (QStringList{"&Failures\u2026", "Fin&dings\u2026", "Save &report\u2026", "&Exit"}));
        s.w.FailuresItem->trigger();
        QVERIFY(list->isVisible());
        list->close();

        // The next Info starts with nothing failed.
        s.w.Button1Click();
        QVERIFY(panel->isHidden());
        QCOMPARE(list->rows(), 0);
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
        s.w.DirectoryListBox1Change();  // not abandoned while waiting for Start
        QCOMPARE(panel->text(), QString("1 directory unlistable"));
    }

    // Failures that only the test meets (the survey opens no file) show up
    // once the test has started, and every one is listed.
    void failuresOfTheTestAloneAreCounted() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        for (int i = 0; i < 5; ++i) tree.fileOfSize("locked" + std::to_string(i) + ".bin", 10);
        tree.fileOfSize("z-good.bin", 10);
        RefusingDisk disk({}, {"locked"});
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        QVERIFY(toReady(s));
        QVERIFY(s.w.StatusPanel1->isHidden());  // the survey opens no file
        s.w.Button1Click();
        QStringList seen;
        QVERIFY(tickUntil(s.w, [&] {
            const QString now = s.w.StatusPanel1->isVisible() ? s.w.StatusPanel1->text() : QString();
            if (seen.isEmpty() || seen.last() != now) seen << now;
            return !s.w.Run.active();
        }));
        QCOMPARE(seen.last(), QString("5 files unreadable"));
        QCOMPARE(s.w.FailureList->rows(), 5);
    }

    // Beyond the first FailureRecord::kKept the list says how many more.
    void theListSaysHowManyWereNotKept() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        const int files = int(morvick::FailureRecord::kKept) + 3;
        for (int i = 0; i < files; ++i) tree.file("f" + std::to_string(i) + ".bin", "x");
        RefusingDisk disk({}, {".bin"});
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        QVERIFY(toReady(s));
        QVERIFY(toEnd(s));
        QCOMPARE(s.w.StatusPanel1->text(), QString("%1 files unreadable").arg(files));
        QCOMPARE(s.w.FailureList->rows(), int(morvick::FailureRecord::kKept));
        const QLocale here;
        QCOMPARE(s.w.FailureList->summaryText(),
                 QString("%1 failed operations: %1 files; %2 listed, 3 more counted but not kept.")
                     .arg(here.toString(files), here.toString(int(morvick::FailureRecord::kKept))));
    }

    // The list opens as wide as its longest path needs, up to the screen,
    // not clipped at its first size.
    void theListIsAsWideAsItsPathsUpToTheScreen() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.file(std::string(90, 'd') + "/" + std::string(60, 'e') + ".bin", "x");
        RefusingDisk disk({}, {".bin"});
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        QVERIFY(toReady(s));
        QVERIFY(toEnd(s));
        s.w.FailuresMenuClick();
        TFailureList* list = s.w.FailureList;
        QTableWidget* table = list->Table;
        QCOMPARE(list->rows(), 1);
        const int room = list->screen()->availableGeometry().width();
        const int path = table->fontMetrics().horizontalAdvance(table->item(0, 0)->text());
        QVERIFY2(list->width() > 640, qPrintable(QString::number(list->width())));
        QVERIFY(list->width() <= room);
        // The whole path, or as much as the screen leaves.
        QVERIFY2(table->columnWidth(0) >= path || list->width() >= room - 80,
                 qPrintable(QString("%1 %2 %3").arg(table->columnWidth(0)).arg(path).arg(list->width())));
    }

    void aCleanRunShowsNoFailurePanel() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 10);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        QVERIFY(toReady(s));
        QVERIFY(toEnd(s));
        QVERIFY(s.w.StatusPanel1->isHidden());
        s.w.FailuresMenuClick();
        QCOMPARE(s.w.FailureList->rows(), 0);
        QCOMPARE(s.w.FailureList->summaryText(), QString("Nothing has failed."));
        QVERIFY(!s.w.FailureList->CopyAll->isEnabled());
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowFailuresTest)
#include "window_failures_test.moc"
