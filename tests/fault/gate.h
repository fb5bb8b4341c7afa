#pragma once
// A one-shot gate for holding a worker inside a fault hook (a read on a dead
// share) until the test lets it go. Every wait is bounded, so a test that
// forgets to open the gate fails instead of hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace morvick::test {

class Gate {
public:
    // Worker side: says it arrived, then waits until opened (or `limit`).
    void arriveAndWait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock lk(m_);
        arrived_ = true;
        cv_.notify_all();
        cv_.wait_for(lk, limit, [&] { return open_; });
    }
    // Test side.
    bool waitArrived(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, limit, [&] { return arrived_; });
    }
    void open() {
        std::lock_guard g(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool arrived_ = false;
    bool open_ = false;
};

// Opens the gate when a test leaves its scope early (a failed assertion), so
// the worker held in it can end before the hooks go.
class OpenOnExit {
public:
    explicit OpenOnExit(Gate& g) : g_(g) {}
    ~OpenOnExit() { g_.open(); }
    OpenOnExit(const OpenOnExit&) = delete;
    OpenOnExit& operator=(const OpenOnExit&) = delete;

private:
    Gate& g_;
};

}  // namespace morvick::test
