#pragma once
// What the window tests share: a main that keeps every test away from the
// user's real settings and display, a shown window whose refresh tick the
// test drives by hand, a gate that holds the worker inside a listing or a
// read, and bounded waits.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/fault_hooks.h"
#include "ui/About_u.h"
#include "ui/MainU.h"
#include "ui/directory_tree.h"
#include "ui/disk_writes.h"

namespace morvick::test {

inline constexpr int kPatienceMs = 20000;

// Holds the worker thread at the next directory entry (List) or read (Read)
// until release(). Lives for the whole process: a cancelled worker that was
// left inside a hook leaves it after its test, and must find it alive.
class Gate : public platform::FaultHooks {
public:
    enum class Where { Nowhere, List, Read };

    static Gate& instance() {
        static Gate* gate = new Gate;  // never destroyed, see above
        return *gate;
    }

    void arm(Where where) {
        {
            std::lock_guard g(m_);
            where_ = where;
            open_ = false;
        }
        platform::installFaultHooks(this);
    }
    void release() {
        {
            std::lock_guard g(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void disarm() {
        release();
        platform::installFaultHooks(nullptr);
    }
    // True once a worker waits at the gate.
    bool waitUntilHeld(int ms = kPatienceMs) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return held_ > 0; });
    }

    bool listEntry(const std::string&, platform::DirEntry&) override {
        hold(Where::List);
        return true;
    }
    int readFile(platform::FileHandle, std::uint32_t&) override {
        hold(Where::Read);
        return 0;
    }

private:
    void hold(Where here) {
        std::unique_lock lk(m_);
        if (where_ != here || open_) return;
        ++held_;
        cv_.notify_all();
        cv_.wait(lk, [&] { return open_; });
        --held_;
    }

    std::mutex m_;
    std::condition_variable cv_;
    Where where_ = Where::Nowhere;
    bool open_ = true;
    int held_ = 0;
};

// Waits until the stored settings have come in (or run out of time) and the
// directory list has no request pending (its probes run on threads of their
// own), and the answers have been shown; false after the time limit.
inline bool settle(TMain& w, int ms = kPatienceMs) {
    QElapsedTimer t;
    t.start();
    while (w.settingsPending() || w.DirectoryListBox1->probing()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(2);
    }
    QCoreApplication::processEvents();
    return true;
}

// Waits until every write the windows started (settings, history, reports)
// has finished and its answer has been shown; false after the time limit.
inline bool writesDone(int ms = kPatienceMs) {
    QElapsedTimer t;
    t.start();
    while (TDiskWrites::unfinished() > 0) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(2);
    }
    QCoreApplication::processEvents();
    return true;
}

// A main window with its About window, shown, past both start-up stages, with
// its timer stopped so that the test alone decides when the tick runs.
struct ShownWindow {
    TAbout about;
    TMain w;
    explicit ShownWindow(bool passStartUp = true) {
        w.Timer1->stop();
        w.setAboutWindow(&about);
        w.show();
        settle(w);
        if (passStartUp) {
            w.Timer1Timer();
            w.Timer1Timer();
        }
    }
    QString button() const { return w.Button1->text(); }
    QString status() const { return w.statusText(); }
};

// Ticks the window until done() holds; false after the time limit.
inline bool tickUntil(TMain& w, const std::function<bool()>& done, int ms = kPatienceMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        w.Timer1Timer();
        if (done()) return true;
        if (t.elapsed() > ms) return false;
        QTest::qWait(2);
    }
}

// The message box the window has open, if any.
inline QMessageBox* openBox(TMain& w) {
    for (QMessageBox* b : w.findChildren<QMessageBox*>())
        if (b->isVisible()) return b;
    return nullptr;
}

// Answers the open box with `button` and lets it go away.
inline void answer(QMessageBox* box, QMessageBox::StandardButton button) {
    QAbstractButton* b = box->button(button);
    QVERIFY(b);
    b->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Points the user's settings at a fresh folder for one test.
//
// A window saves its settings on a thread of its own when it closes, and that
// thread asks QSettings for the file only when it writes. Were the path moved
// on while a write was under way, an earlier test's settings (its WorkPath, a
// tree since removed) would land in the next test's folder, and that test's
// window would open a box on them. So the path moves, and the folder goes,
// only once every write has finished.
class FreshSettings {
public:
    FreshSettings() {
        writesDone();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    }
    ~FreshSettings() { writesDone(); }
    FreshSettings(const FreshSettings&) = delete;
    FreshSettings& operator=(const FreshSettings&) = delete;
    QString file() const { return dir_.path() + "/Tolvane/Morvick.conf"; }
    QString folder() const { return dir_.path() + "/Tolvane"; }

private:
    QTemporaryDir dir_;
};

}  // namespace morvick::test

// Like QTEST_MAIN, but the user's configuration and data folders (the run
// history lives in the latter) and display are replaced before Qt reads
// them.
#define MORVICK_WINDOW_TEST_MAIN(TestClass)                                      \
    int main(int argc, char** argv) {                                            \
        QTemporaryDir config;                                                    \
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());                 \
        QTemporaryDir data;                                                      \
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());                     \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                      \
            qputenv("QT_QPA_PLATFORM", "offscreen");                             \
        QApplication app(argc, argv);                                            \
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path()); \
        TestClass test;                                                          \
        return QTest::qExec(&test, argc, argv);                                  \
    }
