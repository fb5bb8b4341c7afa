/*
 * Records refused and broken operations so that readers never wait on writers. add holds
 * writeMutex_ for its whole run. Inside it, add bumps the counters, copies the failure into the
 * fixed table, queues it on the feed, and bumps total_ last. takeNew swaps the feed out and wakes
 * writers waiting for room. setLosslessFeed decides whether a writer facing a full feed waits or
 * just counts the failure as missed.
 */
#include "worker/failure_record.h"

namespace morvick {
namespace {

// A plain load and store, not an atomic increment, is correct only because every writer holds
// writeMutex_.
void bump(std::atomic<std::int64_t>& counter) {
    // Writers hold writeMutex_: load and store, no locked instruction.
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

std::string_view failedOpName(FailedOp op) {
    switch (op) {
        case FailedOp::List: return "list";
        case FailedOp::Stat: return "stat";
        case FailedOp::Open: return "open";
        case FailedOp::Read: return "read";
        case FailedOp::Evict: return "evict";
        case FailedOp::Close: return "close";
    }
    return "?";
}

FailureRecord::FailureRecord() = default;

void FailureRecord::add(WalkPhase phase, FailedOp op, std::string_view path, int code, std::string error,
                        int reader) {
    const auto p = static_cast<std::size_t>(phase);
    std::lock_guard w(writeMutex_);
    if (op == FailedOp::List) {
        bump(dirs_[p]);
    } else {
        // A negative reader number is folded into slot 0; the slots grow as higher numbers appear.
        const auto r = static_cast<std::size_t>(reader < 0 ? 0 : reader);
        if (lastFiles_.size() <= r) lastFiles_.resize(r + 1);
        LastFile& last = lastFiles_[r];
        // Example: on reader 0, a failed eviction and then a failed read of /a bump files_ once. A
        // failure of /b on the same reader in between would make /a count twice.
        if (phase != last.phase || path != last.path) {
            bump(files_[p]);
            last.path.assign(path);
            last.phase = phase;
        }
    }
    bump(byOp_[static_cast<std::size_t>(op)]);

    // The failure is copied into the table and then moved into the feed.
    Failure f{std::string(path), op, phase, code, std::move(error)};
    const std::size_t n = kept_.load(std::memory_order_relaxed);
    if (n < kKept) {
        // Made whole at the first failure, before keptCount() can say that a
        // reader may look at it, and never reallocated: most runs fail
        // nothing and should not fault in 80 KB at start.
        if (!table_) table_.reset(new Failure[kKept]);
        table_[n] = f;
        // The release store publishes the complete entry; only writers change kept_, so the
        // relaxed load above is enough.
        kept_.store(n + 1, std::memory_order_release);
    }
    {
        std::unique_lock g(feedMutex_);
        if (lossless_ && feed_.size() >= kFeedLimit)
            feedRoom_.wait(g, [&] { return feed_.size() < kFeedLimit || !lossless_; });
        if (feed_.size() < kFeedLimit) feed_.push_back(std::move(f));
        else ++missed_;
    }
    total_.store(total_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

std::vector<Failure> FailureRecord::keptCopy() const {
    const std::size_t n = keptCount();
    // A count of zero may mean table_ is still null.
    if (n == 0) return {};  // the table may be being made
    return std::vector<Failure>(table_.get(), table_.get() + n);
}

std::int64_t FailureRecord::takeNew(std::vector<Failure>& out) {
    out.clear();
    std::int64_t missed = 0;
    {
        std::lock_guard g(feedMutex_);
        // out was cleared first, so the feed restarts with out's old storage.
        out.swap(feed_);
        missed = missed_;
        missed_ = 0;
    }
    feedRoom_.notify_all();
    return missed;
}

void FailureRecord::setLosslessFeed(bool on) {
    {
        std::lock_guard g(feedMutex_);
        lossless_ = on;
    }
    // Waiting writers wake, see that lossless_ is off, and count any failure that finds no room.
    feedRoom_.notify_all();
}

}  // namespace morvick
