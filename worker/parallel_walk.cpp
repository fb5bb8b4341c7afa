// The walks with several readers: one task per directory, and every reader
// with its own queue of tasks. A reader pushes the subdirectories it found
// onto its own queue and takes its own newest first (depth first, so that the
// queues hold about the tree's width times its depth, never the whole tree);
// an idle reader takes the oldest task of another's queue, which is the
// largest piece of work left there. The walk ends when no task is queued and
// none is running.
//
// A task does one directory with the same code as the one-reader walk
// (surveyDirectory, testDirectory), so masks, the loop check, the limit on
// a path's length, own files, mounts and failures behave alike.

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/path_text.h"
#include "platform/tick.h"
#include "worker/work_core.h"

namespace morvick {
namespace {

// A directory on the chain of ancestors, owned by the tasks below it: a task
// taken by another reader outlives the frame of the one that found it.
struct SharedLink {
    AncestorLink link;
    std::shared_ptr<const SharedLink> parent;  // keeps link.up alive
};

struct DirTask {
    std::string dir;  // with its trailing separator; empty for the start
    std::shared_ptr<const SharedLink> up;  // the nearest known directory above; null: none
    bool start = false;
};

struct alignas(64) TaskQueue {
    std::mutex mutex;
    std::deque<DirTask> tasks;
};

// How long an idle reader sleeps before it looks again for a halt or a
// cancel, which wake the run's control and not this pool.
constexpr auto kIdleLook = std::chrono::milliseconds(20);

class ReaderPool {
public:
    explicit ReaderPool(TWorkThread::Core& core) : core_(core) {
        for (std::size_t i = 0; i < core.readers.size(); ++i) queues_.push_back(std::make_unique<TaskQueue>());
        DirTask start;
        start.start = true;
        pending_.store(1);
        queued_.store(1);
        queues_[0]->tasks.push_back(std::move(start));
    }

    // One reader's life in the walk. Never throws: an error stops the walk
    // and is kept for error().
    void run(WalkReader& r) noexcept {
        try {
            if (core_.phase == WalkPhase::Test && !r.buffer) r.buffer.reset(new unsigned char[kBufferSize]);
            DirTask task;
            while (next(r, task)) {
                doTask(r, task);
                task = DirTask{};
                if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) wakeAll();
            }
        } catch (...) {
            {
                std::lock_guard g(errorMutex_);
                if (!error_) error_ = std::current_exception();
            }
            core_.walkStopped.store(true, std::memory_order_relaxed);
            wakeAll();
        }
    }

    std::exception_ptr error() {
        std::lock_guard g(errorMutex_);
        return error_;
    }

private:
    // False when the walk is over for this reader: no task left anywhere,
    // a cancel, or a stop.
    bool next(WalkReader& r, DirTask& task) {
        for (;;) {
            if (core_.stopped()) return false;
            if (take(r.index, task)) return true;
            if (pending_.load(std::memory_order_acquire) == 0) return false;
            // Out of work while others may still have some: the span in
            // which all had work is over (if it had begun).
            if (core_.phase == WalkPhase::Test && core_.allActiveFrom.ns.load(std::memory_order_acquire) != 0)
                core_.markSpanEnd(core_.allActiveTo);
            if (!core_.control.unhindered()) {
                // An idle reader halts as a busy one does, so that a pause
                // is reached when every reader waits.
                if (!core_.checkpoint(r)) return false;
                continue;
            }
            std::unique_lock lk(idleMutex_);
            idlers_.fetch_add(1, std::memory_order_seq_cst);
            idleCv_.wait_for(lk, kIdleLook, [&] {
                return queued_.load(std::memory_order_seq_cst) > 0 ||
                       pending_.load(std::memory_order_acquire) == 0 || core_.stopped() ||
                       !core_.control.unhindered();
            });
            idlers_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    bool take(int self, DirTask& task) {
        const std::size_t n = queues_.size();
        {
            TaskQueue& own = *queues_[static_cast<std::size_t>(self)];
            std::lock_guard g(own.mutex);
            if (!own.tasks.empty()) {
                task = std::move(own.tasks.back());
                own.tasks.pop_back();
                queued_.fetch_sub(1, std::memory_order_relaxed);
                return true;
            }
        }
        for (std::size_t i = 1; i < n; ++i) {
            TaskQueue& other = *queues_[(static_cast<std::size_t>(self) + i) % n];
            std::lock_guard g(other.mutex);
            if (other.tasks.empty()) continue;
            task = std::move(other.tasks.front());
            other.tasks.pop_front();
            queued_.fetch_sub(1, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    void doTask(WalkReader& r, DirTask& task) {
        // As the one-reader walk does before it goes into a subdirectory.
        if (!task.start) {
            if (!core_.checkpoint(r)) return;
            if (core_.phase == WalkPhase::Survey) {
                std::lock_guard g(core_.Lock);
                ProgressRecord::add(core_.record.TotalDirs, 1);
            }
        }
        // The start is StartDir itself, which its walk tells by address.
        const std::string& directory = task.start ? core_.StartDir : task.dir;
        std::string D = directory;
        std::vector<std::string> subdirs;
        const AncestorLink* up = task.up ? &task.up->link : nullptr;
        WalkPlace place(up);
        const bool descend = core_.phase == WalkPhase::Survey
                                 ? core_.surveyDirectory(r, directory, D, place, subdirs)
                                 : core_.testDirectory(r, directory, D, place, subdirs);
        if (descend && !subdirs.empty()) {
            std::shared_ptr<const SharedLink> chain = task.up;
            if (place.known()) chain = std::make_shared<const SharedLink>(SharedLink{{place.id(), up}, task.up});
            push(r.index, D, subdirs, chain);
        }
        // Counted when done, as the one-reader walk counts a subdirectory
        // when it has come back from it.
        if (core_.phase == WalkPhase::Test && !task.start && !core_.stopped())
            core_.add(core_.record.PrDirs, 1);
    }

    // The subdirectories onto the reader's own queue, the first one on top,
    // so that one reader alone takes them in the listing's order.
    void push(int self, const std::string& D, const std::vector<std::string>& names,
              const std::shared_ptr<const SharedLink>& chain) {
        const auto n = static_cast<std::int64_t>(names.size());
        pending_.fetch_add(n, std::memory_order_relaxed);
        {
            TaskQueue& own = *queues_[static_cast<std::size_t>(self)];
            std::lock_guard g(own.mutex);
            for (auto it = names.rbegin(); it != names.rend(); ++it) {
                DirTask t;
                t.dir.reserve(D.size() + it->size() + 1);
                t.dir.assign(D).append(*it).push_back(platform::kDirSeparator);
                t.up = chain;
                own.tasks.push_back(std::move(t));
            }
        }
        // seq_cst with the idle reader's count and look: either it sees the
        // tasks, or this sees it waiting and wakes it.
        queued_.fetch_add(n, std::memory_order_seq_cst);
        if (idlers_.load(std::memory_order_seq_cst) > 0) wakeAll();
    }

    void wakeAll() {
        { std::lock_guard g(idleMutex_); }
        idleCv_.notify_all();
    }

    TWorkThread::Core& core_;
    std::vector<std::unique_ptr<TaskQueue>> queues_;
    std::atomic<std::int64_t> pending_{0};  // tasks queued or running
    std::atomic<std::int64_t> queued_{0};
    std::mutex idleMutex_;
    std::condition_variable idleCv_;
    std::atomic<int> idlers_{0};
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

}  // namespace

void TWorkThread::Core::walkInParallel() {
    ReaderPool pool(*this);
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 1; i < readers.size(); ++i)
            threads.emplace_back([&pool, r = readers[i].get()] { pool.run(*r); });
    } catch (...) {
        // No thread to be had: the ones that started stop, and the run fails.
        walkStopped.store(true, std::memory_order_relaxed);
        for (std::thread& t : threads) t.join();
        throw;
    }
    // The worker's own thread is the first reader.
    pool.run(*readers[0]);
    for (std::thread& t : threads) t.join();
    if (phase == WalkPhase::Test && allActiveFrom.ns.load(std::memory_order_acquire) != 0)
        markSpanEnd(allActiveTo);
    if (std::exception_ptr e = pool.error()) std::rethrow_exception(e);
}

void TWorkThread::Core::readerBegins(WalkReader& r) {
    r.begun = true;
    if (readersBegun.fetch_add(1, std::memory_order_relaxed) + 1 == static_cast<int>(readers.size()))
        markSpanEnd(allActiveFrom);
}

void TWorkThread::Core::markSpanEnd(SpanEnd& end) {
    if (end.claimed.exchange(true, std::memory_order_acq_rel)) return;
    std::uint64_t now = 0;
    const std::uint64_t halted = control.haltedNsUntilNow(now);
    end.haltedNs.store(halted, std::memory_order_relaxed);
    end.bytes.store(record.PrSize.load(std::memory_order_relaxed), std::memory_order_relaxed);
    end.ns.store(now, std::memory_order_release);
}

bool TWorkThread::Core::sharedCheckpoint(WalkReader& r) {
    ProgressRecord::bumpShared(record.Answers);
    if (control.unhindered() && !walkStopped.load(std::memory_order_relaxed)) [[likely]] {
        if (r.itemFresh && record.itemWanted()) publishItem(r);
        return true;
    }
    return haltAtCheckpoint(r);
}

void TWorkThread::Core::setSharedItem(WalkReader& r, std::string_view dir, std::string_view file) {
    r.setItem(dir, file);
    if (record.itemWanted()) publishItem(r);
}

bool TWorkThread::Core::haltAtCheckpoint(WalkReader& r) {
    if (stopped()) return false;
    if (r.itemFresh) publishItem(r);
    const int all = static_cast<int>(readers.size());
    {
        std::lock_guard g(haltMutex);
        if (++readersAtHalt == all) record.AtHalt.store(true, std::memory_order_release);
    }
    const std::uint64_t from = platform::monotonicNs();
    const bool go = control.checkpoint();
    r.haltedNs += platform::monotonicNs() - from;
    {
        std::lock_guard g(haltMutex);
        --readersAtHalt;
        record.AtHalt.store(false, std::memory_order_release);
    }
    return go && !walkStopped.load(std::memory_order_relaxed);
}

}  // namespace morvick
