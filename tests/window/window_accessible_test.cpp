// What a screen reader is told of the main window, through Qt's
// accessibility interface: every control and figure named as a sighted
// reader takes it from the captions, the figures read-only and reached by
// Tab, the directory list one column of names, the failure panel reached
// and opened from the keyboard, and the status panels' paths said beside
// their text.

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>

#include "ui/accessible_names.h"
#include "ui/failure_list.h"
#include "ui/failure_panel.h"
#include "ui/status_details.h"
#include "window_test_support.h"

using morvick::test::FreshSettings;
using morvick::test::ShownWindow;

namespace {

QString nameOf(QObject* o) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
    return i ? i->text(QAccessible::Name) : QString("(no interface)");
}

}  // namespace

class WindowAccessibleTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlAndFigureIsNamed_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("shown");  // set as the field's text first; "-" sets none
        QTest::addColumn<QString>("name");
        QTest::newRow("processed files") << "SPrFiles" << "3.000" << "Processed files: 3.000";
        QTest::newRow("total dirs") << "STotalDirs" << "38" << "Total dirs: 38";
        QTest::newRow("total size") << "STotalSize" << "1.234.567" << "Total size (b): 1.234.567";
        QTest::newRow("total time") << "STotalTime" << "00:01:02.45" << "Total time: 00:01:02.45";
        QTest::newRow("processed dirs") << "SPrDirs" << "7" << "Processed dirs: 7";
        QTest::newRow("processed size") << "SPrSize" << "65.535" << "Processed size (b): 65.535";
        QTest::newRow("processed time") << "SPrTime" << "00:00:03.00" << "Processed time: 00:00:03.00";
        QTest::newRow("average time") << "SAverTime" << "00:00:00.01" << "Average time: 00:00:00.01";
        QTest::newRow("max time") << "SMaxTime" << "00:00:00.20" << "Max time: 00:00:00.20";
        QTest::newRow("last time") << "SCurTime" << "00:00:00.00" << "Last time: 00:00:00.00";
        QTest::newRow("average speed") << "SSpeed" << "12.345" << "Average speed (Kb/s): 12.345";
        QTest::newRow("max speed") << "SMaxSpeed" << "99.000" << "Max speed (Kb/s): 99.000";
        QTest::newRow("last speed") << "SCurSpeed" << "0" << "Last speed (Kb/s): 0";
        QTest::newRow("empty figure") << "SCurSpeed" << "" << QString("Last speed (Kb/s): ") + kNoFigureYet;
        QTest::newRow("selected directory") << "StaticText2" << "/data/photos" << "Selected directory: /data/photos";
        QTest::newRow("directory") << "SDirectoryProcessed" << "/data/photos/2026/" << "Directory: /data/photos/2026/";
        QTest::newRow("file") << "SFileProcessed" << "a.jpg" << "File: a.jpg";
        QTest::newRow("drive list") << "DriveComboBox1" << "-" << "Drive:";
        QTest::newRow("directory list") << "DirectoryListBox1" << "-" << "Select starting directory";
        QTest::newRow("mask") << "Edit1" << "-" << "Mask";
        QTest::newRow("recursion") << "CheckBox1" << "-" << "Use Recursion";
        QTest::newRow("main button") << "Button1" << "-" << "Info";
        QTest::newRow("total progress") << "ProgressTotal" << "-" << "Total progress";
        QTest::newRow("current progress") << "ProgressCurrent" << "-" << "Current file progress";
    }
    void everyControlAndFigureIsNamed() {
        QFETCH(QString, object);
        QFETCH(QString, shown);
        QFETCH(QString, name);
        FreshSettings settings;
        ShownWindow s;
        QWidget* w = s.w.findChild<QWidget*>(object);
        QVERIFY2(w, qPrintable(object));
        if (shown != "-") qobject_cast<QLabel*>(w)->setText(shown);
        QCOMPARE(nameOf(w), name);
        if (auto* field = qobject_cast<QLabel*>(w)) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(field);
            QVERIFY(i->state().readOnly);
            QCOMPARE(i->text(QAccessible::Value), shown);
            QVERIFY(field->focusPolicy() & Qt::TabFocus);
        }
    }

    // No control of the window is left for a screen reader to guess.
    void noControlOfTheWindowIsNameless() {
        FreshSettings settings;
        ShownWindow s;
        QStringList nameless;
        for (QWidget* w : s.w.Panel1->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&s.w) || w->focusPolicy() == Qt::NoFocus) continue;
            if (qobject_cast<QLabel*>(w) == nullptr && !qobject_cast<QAbstractButton*>(w) &&
                !qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractItemView*>(w))
                continue;
            if (nameOf(w).trimmed().isEmpty()) nameless << w->metaObject()->className() + QString(" ") + w->objectName();
        }
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
        for (QProgressBar* bar : {s.w.ProgressTotal, s.w.ProgressCurrent}) QVERIFY(!nameOf(bar).isEmpty());
    }

    // The Tab key keeps the order of the five controls, and goes on from
    // the main button through every read-only field.
    void tabReachesTheFiguresAfterTheMainButton() {
        FreshSettings settings;
        ShownWindow s;
        QList<QWidget*> chain;
        for (QWidget* w = s.w.DirectoryListBox1->nextInFocusChain(); w != s.w.DirectoryListBox1; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&s.w) && w->isEnabled() && w->window() == &s.w)
                chain << w;
        QVERIFY(chain.size() >= 4 + 17);
        const QList<QWidget*> first{s.w.DriveComboBox1, s.w.Edit1, s.w.CheckBox1, s.w.Button1};
        QCOMPARE(chain.mid(0, 4), first);
        for (QLabel* f : {s.w.StaticText2, s.w.STotalDirs, s.w.SPrFiles, s.w.SCurSpeed, s.w.SFileProcessed})
            QVERIFY2(chain.indexOf(f) >= 4, qPrintable(f->objectName()));
    }

    // A tree of names: one column, as shown, not four.
    void theDirectoryListHasOneColumn() {
        FreshSettings settings;
        ShownWindow s;
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(s.w.DirectoryListBox1);
        QVERIFY(tree);
        QVERIFY(tree->tableInterface());
        QCOMPARE(tree->tableInterface()->columnCount(), 1);
    }

    void theFailurePanelOpensTheListFromTheKeyboard() {
        FreshSettings settings;
        ShownWindow s;
        s.w.StatusPanel1->showCount("3 files unreadable");
        QVERIFY(s.w.StatusPanel1->focusPolicy() & Qt::TabFocus);
        QCOMPARE(nameOf(s.w.StatusPanel1), QString("3 files unreadable"));
        s.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.w));
        s.w.StatusPanel1->setFocus();
        QTest::keyClick(s.w.StatusPanel1, Qt::Key_Space);
        QVERIFY(s.w.FailureList->isVisible());
        s.w.FailureList->close();
        // Enter asks for the list too, and presses no main button.
        const QString before = s.button();
        s.w.StatusPanel1->setFocus();
        QTest::keyClick(s.w.StatusPanel1, Qt::Key_Return);
        QVERIFY(s.w.FailureList->isVisible());
        QCOMPARE(s.button(), before);
        s.w.FailureList->close();
    }

    // A panel whose tooltip says more (the path waited on, a waiting run's
    // masks) says it to a screen reader and in View > Status details….
    void thePanelsTooltipsAreSaidOutsideTooltips() {
        FreshSettings settings;
        ShownWindow s;
        s.w.StallPanel->setText("No answer for 12 s");
        s.w.StallPanel->setToolTip("/mnt/share/slow/file.bin");
        s.w.StallPanel->setAccessibleDescription(s.w.StallPanel->toolTip());
        s.w.StallPanel->show();
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(s.w.StallPanel);
        QCOMPARE(i->text(QAccessible::Description), QString("/mnt/share/slow/file.bin"));
        s.w.StatusDetailsClick();
        QVERIFY(s.w.StatusDetails && s.w.StatusDetails->isVisible());
        const QString details = s.w.StatusDetails->detailsText();
        QVERIFY2(details.contains("Ready to get information"), qPrintable(details));
        QVERIFY2(details.contains("No answer for 12 s\n    /mnt/share/slow/file.bin"), qPrintable(details));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowAccessibleTest)
#include "window_accessible_test.moc"
