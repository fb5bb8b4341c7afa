// The 250-byte limit on a search pattern (directory text and mask) through
// the window: a tree whose deepest pattern is exactly 250 bytes is surveyed
// and read, one byte more stops the run with the error box and the window
// stays. Info is pressed while the splash still shows, so the error arrives
// in the very tick that hides the splash.

#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "window_test_support.h"

using morvick::RunState;
using morvick::test::FreshSettings;
using morvick::test::ShownWindow;
using morvick::test::tickUntil;

namespace {

// A chain of directories under the tree's root whose deepest directory text
// (with its separator) plus "*.*" is `pattern` bytes long, with one file at
// the bottom; returns the number of directories below the root.
int deepChain(morvick::test::TempTree& tree, std::size_t pattern) {
    std::string relative;
    std::size_t length = tree.root().size() + 1;  // the root's text with its separator
    const std::size_t target = pattern - 3;       // the mask "*.*"
    int dirs = 0;
    while (length < target) {
        const std::size_t room = target - length - 1;  // a name and its separator
        const std::size_t n = std::min<std::size_t>(room, 40);
        if (n == 0) break;
        relative += (relative.empty() ? "" : "/") + std::string(n, 'd');
        length += n + 1;
        ++dirs;
    }
    if (length != target) return -1;
    tree.fileOfSize(relative + "/f.bin", 10);
    return dirs;
}

}  // namespace

class WindowLongPathTest : public QObject {
    Q_OBJECT
private slots:
    void deepestPatternAtTheLimit_data() {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<bool>("refused");
        QTest::newRow("250 bytes: measured") << 250 << false;
        QTest::newRow("251 bytes: refused") << 251 << true;
    }
    void deepestPatternAtTheLimit() {
        QFETCH(int, pattern);
        QFETCH(bool, refused);
        FreshSettings settings;
        morvick::test::TempTree tree;
        const int dirs = deepChain(tree, std::size_t(pattern));
        if (dirs < 0) QSKIP("the scratch folder's path is too long for this tree");
        QSettings("Tolvane", "Morvick").setValue("WorkPath", QString::fromStdString(tree.root()));

        ShownWindow s(false);  // the splash shows, the tick at its first stage
        QVERIFY(s.about.isSplash());
        s.w.Button1Click();
        QVERIFY(s.w.Run.active());
        QVERIFY(s.w.Run.worker()->waitForPhaseEnd(std::chrono::milliseconds(morvick::test::kPatienceMs)));
        s.w.Timer1Timer();
        s.w.Timer1Timer();  // hides the splash, and shows what the worker did
        QVERIFY(!s.about.isVisible());
        QMessageBox* box = morvick::test::openBox(s.w);
        if (refused) {
            QVERIFY(box);
            QCOMPARE(box->text(), QString("Path above 250 characters"));
            QVERIFY(!s.w.Run.active());
            QCOMPARE(s.button(), QString("&Info"));
            morvick::test::answer(box, QMessageBox::Ok);
            QVERIFY(s.w.isVisible());
            return;
        }
        QVERIFY(!box);
        QCOMPARE(s.button(), QString("&Start"));
        QCOMPARE(s.w.STotalFiles->text(), QString("1"));
        QCOMPARE(s.w.STotalDirs->text(), QString::number(dirs));
        s.w.Button1Click();
        QVERIFY(tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        QCOMPARE(s.status(), QString("Work Completed"));
        QCOMPARE(s.w.SPrFiles->text(), QString("1"));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowLongPathTest)
#include "window_long_path_test.moc"
