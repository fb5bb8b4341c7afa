#pragma once
// Work that may touch a mount, done on a thread of its own that nobody waits
// for, with its answer delivered on the window's thread. A mount whose server
// is gone can hold such a thread forever; the window goes on, and the thread
// ends with the program.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// The receiver's end of the answers. The receiver closes it in its destructor;
// an answer that comes later is dropped, and one already posted is dropped
// with the receiver's other pending events.
class ReplyGuard {
public:
    explicit ReplyGuard(QObject* receiver) : receiver_(receiver) {}
    void close() {
        std::lock_guard g(m_);
        receiver_ = nullptr;
    }
    // Runs `done` on the receiver's thread, unless closed. Callable from any thread.
    void post(std::function<void()> done) {
        std::lock_guard g(m_);
        if (receiver_) QMetaObject::invokeMethod(receiver_, std::move(done), Qt::QueuedConnection);
    }

private:
    std::mutex m_;
    QObject* receiver_;
};

// Runs work() on a detached thread, then done(result) on the receiver's thread.
template <class Work, class Done>
void runOffThread(const std::shared_ptr<ReplyGuard>& guard, Work work, Done done) {
    std::thread([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        guard->post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
}
