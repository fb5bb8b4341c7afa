// What a run's figures rest on, in the window: a run that read from memory
// says so beside the status, and File > "Findings…" shows the command line's
// text report, slowest files included.

#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>

#include "tests/support/temp_tree.h"
#include "ui/findings_window.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::FreshSettings;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

class WindowFindingsTest : public QObject {
    Q_OBJECT
private slots:
    void aRunFromMemoryIsSaidSoAndTheFindingsNameTheSlowestFiles() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        // Just written, so in this machine's cache; read once more to be sure.
        const std::string big = tree.fileOfSize("big.bin", 300000);
        tree.fileOfSize("small.bin", 1000);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(QString::fromStdString(tree.root())));
        QVERIFY(!s.w.FindingsItem->isEnabled());
        for (int run = 0; run < 2; ++run) {
            s.w.Button1Click();
            QVERIFY(tickUntil(s.w, [&] { return s.w.Button1Tag == ButtonTag::Start; }));
            // While the next run waits for Start, the last one's warning is gone.
            QVERIFY(s.w.StatusPanel2->isHidden());
            s.w.Button1Click();
            QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        }
        QLabel* panel = s.w.StatusPanel2;
        QVERIFY(panel->isVisible());
        QVERIFY2(panel->text().endsWith("% of the data was already in memory"), qPrintable(panel->text()));
        QVERIFY(panel->toolTip().contains("these figures are this machine's cache, not the disk's or the share's"));
        QVERIFY(panel->geometry().right() <= s.w.statusBar()->width());

        QVERIFY(s.w.FindingsItem->isEnabled());
        s.w.FindingsItem->trigger();
        TFindingsWindow* findings = s.w.findChild<TFindingsWindow*>("FindingsWindow");
        QVERIFY(findings);
        QVERIFY(findings->isVisible());
        QVERIFY(!findings->isModal());
        const QString text = findings->findingsText();
        QVERIFY(text.contains("Read size:      65535 bytes a read"));
        QVERIFY(text.contains("Slowest files by speed (64 KiB and larger):"));
        // The only file of 64 KiB or more heads the speed list.
        const qsizetype bySpeed = text.indexOf("Slowest files by speed");
        QVERIFY(text.indexOf(QString::fromStdString(big), bySpeed) > bySpeed);
        QVERIFY(text.contains("already in memory"));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowFindingsTest)
#include "window_findings_test.moc"
