// Options > "Read past the cache": off by default, remembered as the fourth
// value, handed to the worker as the command line's --cold is, and named in
// the status text of the test and of its completion.

#include <QMenuBar>

#include "platform/file_access.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "ui/cache_choice.h"
#include "window_test_support.h"

using morvick::test::FreshSettings;
using morvick::test::Gate;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

class WindowColdTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Gate::instance().disarm(); }

    void offByDefaultAndRememberedAsTheFourthValue() {
        FreshSettings settings;
        {
            ShownWindow s;
            QAction* cold = s.w.ReadPastCache;
            QVERIFY(cold->isCheckable());
            QVERIFY(!cold->isChecked());
            QCOMPARE(cold->isEnabled(), morvick::platform::canDropCachedPages());
            QVERIFY(!cold->toolTip().isEmpty());
            QMenu* menu = qobject_cast<QMenu*>(cold->parent());
            QVERIFY(menu);
            QCOMPARE(menu->title(), QString("&Options"));
            if (!cold->isEnabled()) QSKIP("this system cannot evict: the choice stays off");
            cold->setChecked(true);
            QVERIFY(s.w.close());
        }
        QVERIFY(morvick::test::writesDone());
        QCOMPARE(QSettings("Tolvane", "Morvick").value("Cold").toString(), QString("1"));
        {
            ShownWindow again;
            QVERIFY(again.w.ReadPastCache->isChecked());
        }
    }

    void theStoredValueIsIntegerText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("7") << "7" << true;
        QTest::newRow("x counts as missing: off") << "x" << false;
    }
    void theStoredValueIsIntegerText() {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        if (!morvick::platform::canDropCachedPages()) QSKIP("this system cannot evict");
        FreshSettings settings;
        QSettings("Tolvane", "Morvick").setValue("Cold", stored);
        ShownWindow s;
        QCOMPARE(s.w.ReadPastCache->isChecked(), on);
        QVERIFY(!morvick::test::openBox(s.w));
    }

    // Where the system cannot evict (Windows) the choice is greyed out with
    // the reason, stays off whatever was stored, and no run evicts.
    void greyedWhereTheSystemCannotEvict() {
        FreshSettings settings;
        QSettings("Tolvane", "Morvick").setValue("Cold", "1");
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 10);
        ShownWindow s;
        QAction* cold = s.w.ReadPastCache;
        showCacheChoice(cold, false);
        QVERIFY(!cold->isEnabled());
        QVERIFY(!cold->isChecked());
        QVERIFY2(cold->toolTip().contains("cannot evict"), qPrintable(cold->toolTip()));
        cold->setChecked(true);  // not through the menu: a greyed item takes no click
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.Button1Click();
        QVERIFY(!s.w.Run.worker()->options().evictBeforeRead);
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == morvick::ButtonTag::Start; }));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QCOMPARE(s.status(), QString("Work Completed"));
        QVERIFY(!s.w.lastRunResult()->cold);

        showCacheChoice(cold, true);
        QVERIFY(cold->isEnabled());
        QVERIFY(!cold->toolTip().isEmpty());
        QVERIFY(!cold->toolTip().contains("cannot"));
    }

    // The worker gets the choice made at Info; the test's status says what
    // kind of run it is, and says nothing more when the choice is off.
    void theRunReadsPastTheCacheAndSaysSo_data() {
        QTest::addColumn<bool>("cold");
        QTest::newRow("past the cache") << true;
        QTest::newRow("as found") << false;
    }
    void theRunReadsPastTheCacheAndSaysSo() {
        QFETCH(bool, cold);
        if (cold && !morvick::platform::canDropCachedPages()) QSKIP("this system cannot evict");
        FreshSettings settings;
        morvick::test::TempTree tree;
        tree.fileOfSize("a.bin", 70000);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        s.w.ReadPastCache->setChecked(cold);
        s.w.Button1Click();
        QCOMPARE(s.w.Run.worker()->options().evictBeforeRead, cold);
        QCOMPARE(s.status(), QString("Calculating disk information"));
        QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == morvick::ButtonTag::Start; }));
        // Changing the choice now leaves the run as it was started.
        s.w.ReadPastCache->setChecked(!cold);
        Gate::instance().arm(Gate::Where::Read);
        s.w.Button1Click();
        QVERIFY(Gate::instance().waitUntilHeld());
        const QString suffix = cold ? " (past the cache)" : "";
        QCOMPARE(s.status(), "Testing disk speed" + suffix);
        const QFontMetrics m(s.w.StatusPanel0->font());
        QVERIFY(m.horizontalAdvance(s.status()) < s.w.StatusPanel0->width() - 4);
        Gate::instance().release();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QCOMPARE(s.status(), "Work Completed" + suffix);
        QCOMPARE(s.w.SPrFiles->text(), QString("1"));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowColdTest)
#include "window_cold_test.moc"
