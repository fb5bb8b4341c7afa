#include "ui/disk_writes.h"

#include <QLabel>
#include <QSizePolicy>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "ui/off_thread.h"
#include "ui/status_panel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The deadlines of the writes in flight, program-wide: the threads outlive
// every window.
struct InFlight {
    std::mutex m;
    std::condition_variable cv;
    std::multiset<Clock::time_point> deadlines;

    static InFlight& instance() {
        static InFlight* all = new InFlight;  // never destroyed: a thread may end after main
        return *all;
    }
};

}  // namespace

TDiskWrites::TDiskWrites(QStatusBar* bar, QWidget* window)
    : QObject(window), panel_(new TStatusPanel(bar)), window_(window), guard_(std::make_shared<ReplyGuard>(this)) {
    setObjectName("DiskWrites");
    panel_->setObjectName("WriteProblemPanel");
    panel_->setTextFormat(Qt::PlainText);
    // The path may be long: the panel takes what room the bar has left, and
    // its tooltip holds the whole sentence.
    panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panel_->hide();
    bar->addWidget(panel_, 2);
}

TDiskWrites::~TDiskWrites() { guard_->close(); }

void TDiskWrites::write(const QString& what, const QString& path, Work work, Done done) {
    const quint64 id = ++lastId_;
    waiting_.insert(id);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
    {
        InFlight& all = InFlight::instance();
        std::lock_guard g(all.m);
        all.deadlines.insert(deadline);
    }
    // `this` is used only on the window's thread, through the guard, which
    // drops the answer once this object is gone.
    std::thread([guard = guard_, work = std::move(work), done = std::move(done), deadline, id, this]() mutable {
        const QString problem = work();
        InFlight& all = InFlight::instance();
        {
            std::lock_guard g(all.m);
            all.deadlines.erase(all.deadlines.find(deadline));
        }
        all.cv.notify_all();
        guard->post([this, id, problem, done = std::move(done)] {
            answered(id, problem);
            if (done) done(problem);
        });
    }).detach();
    QTimer::singleShot(kAnswerMs, this, [this, id, what, path] { late(id, what, path); });
}

void TDiskWrites::answered(quint64 id, const QString& problem) {
    waiting_.erase(id);
    if (!problem.isEmpty()) {
        show(problem);
    } else if (lateShown_ == id) {
        lateShown_ = 0;
        panel_->clear();
        panel_->setToolTip(QString());
        panel_->hide();
    }
}

void TDiskWrites::late(quint64 id, const QString& what, const QString& path) {
    if (!waiting_.count(id)) return;
    show(QString("%1 \"%2\" has not answered in %3 s (a share whose server has gone?).")
             .arg(what, path)
             .arg(kAnswerMs / 1000));
    lateShown_ = id;
}

void TDiskWrites::show(const QString& problem) {
    lateShown_ = 0;
    if (!window_->isVisible()) {
        // Closing: the panel would not be seen.
        std::fprintf(stderr, "morvick: %s\n", problem.toUtf8().constData());
        return;
    }
    panel_->setText(problem);
    panel_->setToolTip(problem);
    panel_->show();
}

QString TDiskWrites::problem() const { return panel_->isHidden() ? QString() : panel_->text(); }

int TDiskWrites::unfinished() {
    InFlight& all = InFlight::instance();
    std::lock_guard g(all.m);
    return static_cast<int>(all.deadlines.size());
}

void TDiskWrites::waitForThoseInTime() {
    InFlight& all = InFlight::instance();
    std::unique_lock lk(all.m);
    for (;;) {
        if (all.deadlines.empty()) return;
        const Clock::time_point last = *all.deadlines.rbegin();
        if (last <= Clock::now()) return;
        all.cv.wait_until(lk, last);
    }
}
