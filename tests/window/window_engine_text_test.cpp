// Text between the window and the engine is UTF-8 on every platform: the
// conversion itself, and a run on a directory whose name is not ASCII.

#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "ui/engine_text.h"
#include "window_test_support.h"

using morvick::RunState;
using morvick::test::FreshSettings;
using morvick::test::ShownWindow;

class WindowEngineTextTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a name with the exact bytes expected on the engine side; the empty row checks
    // that an empty name maps to no bytes at all.
    void namesGoOverAsUtf8_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ASCII") << QString("/data/plain") << QByteArray("/data/plain");
        QTest::newRow("Latin-1 range") << QString::fromUtf8("M\u00fcller \u00e9t\u00e9") << QByteArray("M\xc3\xbcller \xc3\xa9t\xc3\xa9");
        QTest::newRow("outside any 8-bit code page") << QString::fromUtf8("\u65e5\u672c \u0416")
                                                     << QByteArray("\xe6\x97\xa5\xe6\x9c\xac \xd0\x96");
        QTest::newRow("outside the BMP") << QString::fromUtf8("\U0001F600.txt") << QByteArray("\xf0\x9f\x98\x80.txt");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    // Both directions are checked per row: the bytes must match exactly, and converting them back
    // must give the original name, so nothing is lost in the round trip.
    void namesGoOverAsUtf8() {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf8);
        const std::string engine = toEngineText(text);
        QCOMPARE(QByteArray::fromStdString(engine), utf8);
        QCOMPARE(fromEngineText(engine), text);
    }

    // A name that is not UTF-8 (possible on POSIX) is shown, marked, never dropped.
    void invalidBytesAreShownAsReplacementCharacters() {
        // The explicit length of 3 fixes the byte count, and the literal is split after \xff
        // because "\xffb" would be read as one hex escape.
        const QString shown = fromEngineText(std::string("a\xff" "b", 3));
        // The bad byte becomes U+FFFD while its neighbours stay, so the name is still shown.
        QCOMPARE(shown, QString::fromUtf8("a\uFFFDb"));
    }

    void aRunOnADirectoryWhoseNameIsNotAscii() {
        FreshSettings settings;
        morvick::test::TempTree tree;
        const std::string dir = tree.dir("\xc3\x9c" "ber \xe6\x97\xa5\xe6\x9c\xac");  // "Über 日本"
        tree.fileOfSize("\xc3\x9c" "ber \xe6\x97\xa5\xe6\x9c\xac/\xd0\x96.bin", 100);
        // The tree hands back the directory as UTF-8 bytes, so decoding them gives the text the
        // window should show.
        const QString shownDir = QString::fromUtf8(dir.c_str());
        ShownWindow s;
        QVERIFY(s.w.DirectoryListBox1->setDirectory(shownDir));
        QCOMPARE(s.w.StaticText2->text(), shownDir);
        s.w.Button1Click();
        QVERIFY(s.w.Run.active());
        // The worker must get the same bytes that were created on disk, which shows the window
        // passed the name on as UTF-8.
        QCOMPARE(s.w.Run.worker()->startDir(), dir);
        // The tick is driven by hand once the survey is ready, so the total shown is final: one
        // file.
        QVERIFY(morvick::test::waitForState(*s.w.Run.worker(), RunState::ReadyToTest));
        s.w.Timer1Timer();
        QCOMPARE(s.w.STotalFiles->text(), QString("1"));
        // Held in the file's read, the tick shows the name being read.
        morvick::test::Gate::instance().arm(morvick::test::Gate::Where::Read);
        // The gate is armed before Start so that the worker stops inside the file's read and the
        // next tick can see the name in progress.
        s.w.Button1Click();
        QVERIFY(morvick::test::Gate::instance().waitUntilHeld());
        s.w.Timer1Timer();
        QCOMPARE(s.w.SFileProcessed->text(), QString::fromUtf8("\xd0\x96.bin"));
        QVERIFY(s.w.SDirectoryProcessed->text().startsWith(shownDir));
        morvick::test::Gate::instance().disarm();
        QVERIFY(morvick::test::tickUntil(s.w, [&] { return !s.w.Run.active(); }));
        // The single file was processed despite its non-ASCII directory and name.
        QCOMPARE(s.w.SPrFiles->text(), QString("1"));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowEngineTextTest)
#include "window_engine_text_test.moc"
