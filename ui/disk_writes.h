#pragma once
// The window's writes to the user's own files (the run history, a saved
// report, the settings), each on a thread of its own that nobody waits for,
// with its outcome brought back to the window's thread. A home folder on a
// share that stops answering holds such a thread, never the window. A write
// that fails, or has not answered within kAnswerMs, is shown in a panel of
// the status bar with its path and cause; while the window is hidden (it is
// closing) the same line goes to standard error instead.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>

class QLabel;
class QStatusBar;
class ReplyGuard;

class TDiskWrites : public QObject {
    Q_OBJECT
public:
    // How long a write has to answer before it is said not to.
    static constexpr int kAnswerMs = 3000;

    // Adds the panel to `bar` (hidden while nothing is to be said). Owned by
    // `window`, like the bar; the window's visibility decides between the
    // panel and standard error.
    TDiskWrites(QStatusBar* bar, QWidget* window);
    ~TDiskWrites() override;

    // What the work returns: empty when the write succeeded, else the whole
    // sentence, naming the path and the cause.
    using Work = std::function<QString()>;
    // Called on the window's thread with the work's answer; not called once
    // this object is gone, nor for an answer that never comes.
    using Done = std::function<void(const QString& problem)>;

    // Runs work() off the window's thread and returns at once. `path` is
    // shown when the write has not answered in time ("The run history
    // \"P\" does not answer…", `what` being "The run history"). A failure, or
    // a late answer, replaces what the panel shows; a late success clears
    // the panel when it still shows that write's lateness.
    void write(const QString& what, const QString& path, Work work, Done done = {});

    // Shows `problem` in the panel (or on standard error while hidden).
    void show(const QString& problem);
    // The panel's text; empty while it is hidden.
    QString problem() const;

    // Writes started in the whole program and not finished yet (a hung one
    // stays counted). Callable from any thread.
    static int unfinished();
    // Waits, without the event loop, until each unfinished write has
    // finished or has had its kAnswerMs; a write already past its time is
    // not waited for at all. For the program's end, once the window is gone:
    // a write started at the close (the settings) gets its time, one that
    // hangs does not hold the process longer.
    static void waitForThoseInTime();

private:
    void answered(quint64 id, const QString& problem);
    void late(quint64 id, const QString& what, const QString& path);

    QLabel* panel_;
    QWidget* window_;
    std::shared_ptr<ReplyGuard> guard_;
    quint64 lastId_ = 0;
    std::set<quint64> waiting_;  // started, not answered yet
    quint64 lateShown_ = 0;  // the write whose lateness the panel shows; 0: none
};
