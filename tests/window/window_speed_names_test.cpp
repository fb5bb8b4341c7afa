// One run's speed under one name and one meaning in every window added
// beside the main one (the speed graph, Findings, History and its compare),
// equal to the main window's figure; and their numbers in the user's locale,
// checked under an English and a German one, whose thousands and decimal
// marks are each other's.

#include <QLineSeries>
#include <QLocale>
#include <QMenuBar>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cerrno>

#include "display/run_history.h"
#include "tests/support/temp_tree.h"
#include "tests/support/worker_clock.h"
#include "ui/failure_list.h"
#include "ui/history_window.h"
#include "ui/speed_graph_window.h"
#include "window_test_support.h"

using morvick::ButtonTag;
using morvick::test::FreshSettings;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

// Four files of 100,000 bytes and one of 5,000 that will not open.
struct SpeedTree {
    morvick::test::TempTree tree;
    SpeedTree() {
        for (int i = 0; i < 4; ++i) tree.fileOfSize("f" + std::to_string(i) + ".bin", 100000);
        tree.fileOfSize("broken.bin", 5000);
    }
    QString root() const { return QString::fromStdString(tree.root()); }
};

class BrokenOpen : public morvick::platform::FaultHooks {
public:
    int openFile(const std::string& path) override {
        return path.size() >= 10 && path.compare(path.size() - 10, 10, "broken.bin") == 0 ? EIO : 0;
    }
};

// The history in a folder of the test's own while it lives.
class FreshHistory {
public:
    FreshHistory() : before_(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit()); }
    ~FreshHistory() { qputenv("XDG_DATA_HOME", before_); }

private:
    QTemporaryDir dir_;
    QByteArray before_;
};

bool runThrough(TMain& w) {
    w.Button1Click();
    if (!tickUntil(w, [&] { return w.Button1Tag == ButtonTag::Start; })) return false;
    w.Button1Click();
    return tickUntil(w, [&] { return !w.Run.active(); });
}

QString cellText(QTableWidget* t, int row, int column) {
    return t->item(row, column) ? t->item(row, column)->text() : "?";
}

// The main window's speed ("4.000": bytes a millisecond, "." between
// thousands) in bytes a second.
double mainWindowBytesPerSecond(const TMain& w) {
    QString digits = w.SSpeed->text();
    digits.remove('.');
    bool ok = false;
    const double perMs = digits.toDouble(&ok);
    return ok ? perMs * 1000 : -1;
}

}  // namespace

class WindowSpeedNamesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        morvick::platform::installFaultHooks(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    void everyWindowGivesTheMainWindowsSpeedUnderOneName_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("bytes");         // 400,000 as the locale writes it
        QTest::addColumn<QString>("failedSize");    // 5,000 bytes
        QTest::addColumn<QChar>("decimalMark");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "400,000"
                                 << "5,000 bytes" << QChar('.');
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "400.000" << "5.000 bytes"
                                << QChar(',');
    }

    void everyWindowGivesTheMainWindowsSpeedUnderOneName() {
        QFETCH(QLocale, locale);
        QFETCH(QString, bytes);
        QFETCH(QString, failedSize);
        QFETCH(QChar, decimalMark);
        QLocale::setDefault(locale);
        FreshSettings settings;
        FreshHistory history;
        morvick::test::WorkerDrivenTick clock(10);  // each file 10 ms, the test 20 ms a file
        SpeedTree t;
        BrokenOpen broken;
        morvick::platform::installFaultHooks(&broken);
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(t.root()));
        s.w.showSpeedGraph();
        QVERIFY(runThrough(s.w));
        QVERIFY(runThrough(s.w));  // a second run, to compare with
        QVERIFY(morvick::test::writesDone());

        const double headline = mainWindowBytesPerSecond(s.w);
        QVERIFY2(headline > 0, qPrintable(s.w.SSpeed->text()));
        const QString speed = locale.toString(headline / 1e6, 'f', 1) + " MB/s";
        QVERIFY2(speed.contains(decimalMark), qPrintable(speed));
        const QString named = "Speed (bytes over the test's elapsed time)";

        // The speed graph: the running average is the headline speed.
        TSpeedGraph& g = *s.w.SpeedGraph;
        QCOMPARE(g.averageSeries->name(), named);
        const QString summary = g.summaryLabel->text();
        QVERIFY2(summary.contains("Speed " + speed + " (bytes over the test's elapsed time)"), qPrintable(summary));
        // A failed file at its real size, in the locale's forms.
        QCOMPARE(g.failedSeries->count(), 1);
        QCOMPARE(g.failedSeries->points().at(0).x(), 5000.0);
        const QString failed = g.pointText(g.failedSeries, g.failedSeries->points().at(0));
        QVERIFY2(failed.contains("\n" + failedSize) && failed.contains("(0 bytes read)"), qPrintable(failed));

        // Findings: the headline first, the read time's speed named apart.
        const QString findings = s.w.findingsReport();
        const qsizetype at = findings.indexOf("Speed:          " + speed + ", bytes over the test's elapsed time");
        QVERIFY2(at >= 0, qPrintable(findings));
        QVERIFY2(findings.indexOf("read-time speed", at) > at, qPrintable(findings));
        QVERIFY2(findings.contains(locale.toString(100000)), qPrintable(findings));  // the slowest files' sizes

        // History: the same figure under the same name, and the compare.
        QMenu* view = s.w.viewMenu();
        QAction* item = view->findChild<QAction*>("HistoryItem");
        QVERIFY(item);
        item->trigger();
        QVERIFY(s.w.HistoryWindow);
        QTableWidget* runs = s.w.HistoryWindow->Runs;
        QTRY_COMPARE_WITH_TIMEOUT(runs->rowCount(), 2, 10000);
        QCOMPARE(runs->horizontalHeaderItem(6)->text(), QString("Speed"));
        QCOMPARE(runs->horizontalHeaderItem(6)->toolTip(), named);
        QCOMPARE(cellText(runs, 0, 6), speed);
        QCOMPARE(cellText(runs, 1, 6), speed);
        QCOMPARE(cellText(runs, 0, 5), bytes);
        runs->selectRow(0);
        runs->selectRow(1);
        s.w.HistoryWindow->CompareButton->click();
        QTableWidget* m = s.w.HistoryWindow->Measures;
        // What was measured leads; the figures follow, the headline first.
        QCOMPARE(cellText(m, 0, 0), QString("Directory"));
        QCOMPARE(cellText(m, 1, 0), QString("Readers"));
        const int first = 2;
        QCOMPARE(cellText(m, first, 0), named);
        QCOMPARE(cellText(m, first, 1), speed);
        QCOMPARE(cellText(m, first, 2), speed);
        QCOMPARE(cellText(m, first + 1, 0), QString("Read-time speed (bytes over the time inside the reads)"));
        // The other figure is another number: a window that showed it as the
        // headline would be caught above.
        QVERIFY2(cellText(m, first + 1, 1) != speed, qPrintable(cellText(m, first + 1, 1)));
        QCOMPARE(cellText(m, first + 2, 2), QString("5"));  // the failed file is counted as processed
        QCOMPARE(cellText(m, first + 3, 2), bytes + " bytes");
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowSpeedNamesTest)
#include "window_speed_names_test.moc"
