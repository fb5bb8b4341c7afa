// The walks with several readers. Work is dealt in files, not only in
// directories: a task is a directory to list, or a batch of a listed
// directory's files to read (in the survey: to look up, where the listing
// gave no sizes). The reader that lists a directory hands its files out in
// batches as the listing yields them, and its subdirectories as soon as the
// listing is over, so a flat directory, one slow file or a wide listing
// never leaves readers idle; a file is read whole by one reader, so that its
// time is its own.
//
// Every reader has its own queue of tasks. A reader pushes what it found onto
// its own queue and takes its own newest first (depth first, so that the
// queues hold about the tree's width times its depth in directories); an idle
// reader takes the oldest task of another's queue, which is the largest piece
// of work left there. The walk ends when no task is queued and none is
// running.
//
// Memory: queued batches are at most kQueuedBatchesPerReader times the
// readers (a lister that finds the queues that full reads its batch itself),
// each of at most kBatchFiles names, and the directories queued are those
// found and not yet entered, so that queued work is bounded by the tree's
// width and the readers, never by its files. Beside it the run keeps only the
// survey's 16 bytes a file (survey_sizes.h), in each reader's own part until
// the survey ends and then in one (absorb, which briefly holds both).
//
// Both the listing of a directory (walkFrame, eachSurveyFile, eachTestFile)
// and a file's read (readListedFile) are the one-reader walk's own code, so
// masks, the loop check, the limit on a path's length, own files, mounts,
// shards and failures behave alike.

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

// A batch closes at kBatchFiles files or kBatchBytes of them (by the survey's
// sizes), whichever comes first. Small enough that a flat directory of a few
// hundred files feeds 16 readers or more, and that a large file leaves the
// small ones after it to other readers; large enough that a hot small file
// (a few microseconds) pays one queue's lock for several files. At 8, 1,000
// files of 20 KB in one directory on the FUSE share with every call 1 ms late
// read 14.8 times as fast at 16 readers as at one (each reader 56 to 64
// files); other sizes are still to be compared by the bench.
constexpr std::size_t kBatchFiles = 8;
constexpr std::int64_t kBatchBytes = std::int64_t{4} << 20;
// The survey's look-ups cost one call each, less than a read's several.
constexpr std::size_t kLookUpBatchFiles = 16;
constexpr std::int64_t kQueuedBatchesPerReader = 2;

// A directory whose files are dealt out, shared by its batches. The read test
// counts it in PrDirs once its last batch is done, as the one-reader walk
// counts a subdirectory when it has come back from it.
struct DealtFolder {
    DealtFolder(TWorkThread::Core& core, bool counts) : core(core), countsDir(counts) {}
    ~DealtFolder() {
        if (countsDir && !core.stopped()) core.add(core.record.PrDirs, 1);
    }
    DealtFolder(const DealtFolder&) = delete;
    DealtFolder& operator=(const DealtFolder&) = delete;
    TWorkThread::Core& core;
    const bool countsDir;
    std::string dir;  // with its trailing separator, set before any batch is made
    std::uint64_t sizesHash = 0;  // SurveySizes::start(dir)
};

// Some files of one directory, in listing order.
struct FileBatch {
    std::shared_ptr<DealtFolder> folder;
    struct Item {
        std::uint32_t at, length;  // the name in `names`
        std::int64_t size;         // as listed; -1: none given
        int times;                 // readListedFile's
    };
    std::string names;
    std::vector<Item> items;
    std::int64_t bytes = 0;  // the survey's sizes of the files
    void add(std::string_view name, std::int64_t size, int times, std::int64_t surveyed) {
        items.push_back({static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()), size, times});
        names.append(name);
        bytes += surveyed;
    }
    std::string_view name(const Item& i) const { return std::string_view(names).substr(i.at, i.length); }
};

struct Task {
    // A directory: its text with its trailing separator (empty for the start).
    std::string dir;
    std::shared_ptr<const SharedLink> up;  // the nearest known directory above; null: none
    bool start = false;
    // Or else a batch of a listed directory's files.
    std::unique_ptr<FileBatch> batch;
};

struct alignas(64) TaskQueue {
    std::mutex mutex;
    std::deque<Task> tasks;
};

// How long an idle reader sleeps before it looks again for a halt or a
// cancel, which wake the run's control and not this pool.
constexpr auto kIdleLook = std::chrono::milliseconds(20);

class ReaderPool {
public:
    explicit ReaderPool(TWorkThread::Core& core)
        : core_(core),
          batchBound_(kQueuedBatchesPerReader * static_cast<std::int64_t>(core.readers.size())) {
        for (std::size_t i = 0; i < core.readers.size(); ++i) queues_.push_back(std::make_unique<TaskQueue>());
        Task start;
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
            Task task;
            while (next(r, task)) {
                doTask(r, task);
                task = Task{};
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
    bool next(WalkReader& r, Task& task) {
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

    bool take(int self, Task& task) {
        const std::size_t n = queues_.size();
        {
            TaskQueue& own = *queues_[static_cast<std::size_t>(self)];
            std::lock_guard g(own.mutex);
            if (!own.tasks.empty()) {
                task = std::move(own.tasks.back());
                own.tasks.pop_back();
                taken(task);
                return true;
            }
        }
        for (std::size_t i = 1; i < n; ++i) {
            TaskQueue& other = *queues_[(static_cast<std::size_t>(self) + i) % n];
            std::lock_guard g(other.mutex);
            if (other.tasks.empty()) continue;
            task = std::move(other.tasks.front());
            other.tasks.pop_front();
            taken(task);
            return true;
        }
        return false;
    }
    void taken(const Task& task) {
        queued_.fetch_sub(1, std::memory_order_relaxed);
        if (task.batch) batchesQueued_.fetch_sub(1, std::memory_order_relaxed);
    }

    void doTask(WalkReader& r, Task& task) {
        if (task.batch) {
            if (core_.phase == WalkPhase::Survey) lookUpBatch(r, *task.batch);
            else readBatch(r, *task.batch);
            return;
        }
        // As the one-reader walk does before it goes into a subdirectory.
        if (!task.start) {
            if (!core_.checkpoint(r)) return;
            if (core_.phase == WalkPhase::Survey) {
                std::lock_guard g(core_.Lock);
                ProgressRecord::add(core_.record.TotalDirs, 1);
            }
        }
        std::string D = task.start ? core_.StartDir : std::move(task.dir);
        std::vector<std::string> subdirs;
        const AncestorLink* up = task.up ? &task.up->link : nullptr;
        WalkPlace place(up);
        auto folder = std::make_shared<DealtFolder>(core_, core_.phase == WalkPhase::Test && !task.start);
        const bool descend = core_.walkFrame(r, task.start, D, place, subdirs, [&](platform::DirectoryReader& reader) {
            folder->dir = D;
            folder->sizesHash = SurveySizes::start(D);
            return core_.phase == WalkPhase::Survey ? listSurvey(r, reader, folder) : listTest(r, reader, folder);
        });
        if (descend && !subdirs.empty()) {
            std::shared_ptr<const SharedLink> chain = task.up;
            if (place.known()) chain = std::make_shared<const SharedLink>(SharedLink{{place.id(), up}, task.up});
            push(r.index, D, subdirs, chain);
        }
    }

    // The survey's listing of a directory: the sizes it gave counted at
    // once, the files it gave none for dealt out to be looked up.
    bool listSurvey(WalkReader& r, platform::DirectoryReader& reader, const std::shared_ptr<DealtFolder>& folder) {
        const std::string& D = folder->dir;
        SurveyTally tally;
        std::unique_ptr<FileBatch> batch;
        return core_.eachSurveyFile(
            r, reader, D, true, tally,
            [&](const platform::DirEntry& e) {
                if (e.size >= 0) return core_.countSurveyed(r, tally, D, folder->sizesHash, e.name, e.size);
                if (!batch) batch = newBatch(folder);
                batch->add(e.name, -1, 1, 0);
                if (batch->items.size() >= kLookUpBatchFiles) deal(r, std::move(batch));
            },
            [&] {
                if (batch) deal(r, std::move(batch));
            });
    }

    bool listTest(WalkReader& r, platform::DirectoryReader& reader, const std::shared_ptr<DealtFolder>& folder) {
        const std::string& D = folder->dir;
        std::unique_ptr<FileBatch> batch;
        return core_.eachTestFile(
            r, reader, D,
            [&](const platform::DirEntry& e, int times) {
                if (!batch) batch = newBatch(folder);
                const std::int64_t surveyed =
                    core_.surveyed.lookUp(SurveySizes::of(folder->sizesHash, e.name)).value_or(0);
                batch->add(e.name, e.size, times, surveyed);
                if (batch->items.size() >= kBatchFiles || batch->bytes >= kBatchBytes) deal(r, std::move(batch));
                return !core_.stopped();
            },
            [&] {
                if (batch) deal(r, std::move(batch));
            });
    }

    static std::unique_ptr<FileBatch> newBatch(const std::shared_ptr<DealtFolder>& folder) {
        auto b = std::make_unique<FileBatch>();
        b->folder = folder;
        b->items.reserve(kLookUpBatchFiles);
        return b;
    }

    void readBatch(WalkReader& r, FileBatch& batch) {
        const DealtFolder& f = *batch.folder;
        r.testDirHash = f.sizesHash;
        r.testDirLength = f.dir.size();
        std::string path;
        const TWorkThread::Core::ReadSoFar before = core_.readSoFar(r);
        for (const FileBatch::Item& i : batch.items) {
            if (!core_.checkpoint(r)) return;
            // By its whole path: the directory's handle went with its listing.
            if (!core_.readListedFile(r, f.dir, batch.name(i), i.size, i.times, -1, path)) return;
        }
        // Each batch's reads are credited to the links its folder lies below,
        // as the one-reader walk credits each folder's.
        core_.creditLinksOut(r, f.dir, before);
    }

    void lookUpBatch(WalkReader& r, FileBatch& batch) {
        const DealtFolder& f = *batch.folder;
        SurveyTally tally;
        for (const FileBatch::Item& i : batch.items) {
            if (!core_.checkpoint(r)) break;
            const std::string_view name = batch.name(i);
            const std::int64_t size = core_.lookUpSize(r, f.dir, name, -1);
            if (size >= 0) core_.countSurveyed(r, tally, f.dir, f.sizesHash, name, size);
        }
        core_.addSurveyed(r, tally);
    }

    // A batch onto the reader's own queue, for any idle reader to take; read
    // here and now when the queues already hold their bound of batches.
    void deal(WalkReader& r, std::unique_ptr<FileBatch> batch) {
        if (batchesQueued_.load(std::memory_order_relaxed) >= batchBound_) {
            // The lister's item is the file it reads now, and the directory's
            // again when it goes on listing.
            if (core_.phase == WalkPhase::Survey) lookUpBatch(r, *batch);
            else readBatch(r, *batch);
            return;
        }
        pending_.fetch_add(1, std::memory_order_relaxed);
        batchesQueued_.fetch_add(1, std::memory_order_relaxed);
        {
            TaskQueue& own = *queues_[static_cast<std::size_t>(r.index)];
            std::lock_guard g(own.mutex);
            Task t;
            t.batch = std::move(batch);
            own.tasks.push_back(std::move(t));
        }
        queued_.fetch_add(1, std::memory_order_seq_cst);
        if (idlers_.load(std::memory_order_seq_cst) > 0) wakeOne();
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
                Task t;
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
    void wakeOne() {
        { std::lock_guard g(idleMutex_); }
        idleCv_.notify_one();
    }

    TWorkThread::Core& core_;
    const std::int64_t batchBound_;
    std::vector<std::unique_ptr<TaskQueue>> queues_;
    std::atomic<std::int64_t> pending_{0};  // tasks queued or running
    std::atomic<std::int64_t> queued_{0};
    std::atomic<std::int64_t> batchesQueued_{0};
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
