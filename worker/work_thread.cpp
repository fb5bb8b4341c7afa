#include "worker/work_thread.h"

#include <algorithm>
#include <thread>

#include "platform/fault_hooks.h"
#include "platform/tick.h"
#include "worker/work_core.h"

namespace morvick {

TWorkThread::Core::Core(std::string startDir, std::vector<std::string> masks, bool recursive, WorkOptions opts)
    : StartDir(std::move(startDir)),
      Masks(std::move(masks)),
      Recursive(recursive),
      options(opts),
      control(true),
      many(std::clamp(opts.readers, 1, kMaxReaders) > 1) {
    const int n = std::clamp(opts.readers, 1, kMaxReaders);
    readers.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        readers.push_back(std::make_unique<WalkReader>(i));
        readers.back()->surveyed = many ? &readers.back()->ownSizes : &surveyed;
    }
    // The other readers' buffers are made by the readers, at the test.
    readers[0]->buffer.reset(new unsigned char[kBufferSize]);
    if (many) control.shareAmongReaders();
}

void TWorkThread::Core::notifyPhase() {
    { std::lock_guard g(phaseMutex); }
    phaseCv.notify_all();
}

bool TWorkThread::Core::endCheckpoint() {
    if (!many) return checkpoint(*readers[0]);
    // The pool's readers are done: the worker's thread alone halts here, and
    // its halt is every reader's. The item stays the one the walk left.
    ProgressRecord::bumpShared(record.Answers);
    if (control.unhindered()) return true;
    record.AtHalt.store(true, std::memory_order_release);
    const bool go = control.checkpoint();
    record.AtHalt.store(false, std::memory_order_release);
    return go;
}

bool TWorkThread::Core::finishPhase(RunState from, RunState to) {
    for (;;) {
        if (!endCheckpoint()) return false;
        RunState seen = from;
        if (record.State.compare_exchange_strong(seen, to, std::memory_order_acq_rel)) return true;
        // Only a pause of this phase can have come in between; anything
        // else is a fault of the protocol, never papered over by a store.
        if (seen != RunState::Paused) {
            record.setError("Internal fault: the run's state changed (to " +
                            std::to_string(static_cast<int>(seen)) + ") while its phase was ending");
            return false;
        }
        // Paused between our last checkpoint and here: the phase ends only
        // after Continue, as it would have a moment earlier.
        record.AtHalt.store(true, std::memory_order_release);
        const bool go =
            control.waitUntil([&] { return record.State.load(std::memory_order_acquire) != RunState::Paused; });
        record.AtHalt.store(false, std::memory_order_release);
        if (!go) return false;
    }
}

void TWorkThread::Core::body() {
    struct Finish {
        Core* core;
        ~Finish() {
            core->finished.store(true, std::memory_order_release);
            core->notifyPhase();
        }
    } finish{this};

    // The first resume. Waited for without checkpoint(), which would count
    // the time before the run began as time halted and read the clock for it.
    if (!control.waitUntil([] { return true; })) return;
    RunState idle = RunState::Idle;
    record.State.compare_exchange_strong(idle, RunState::Calculating);
    try {
        if (options.ownFiles) options.ownFiles->resolve();
        lookUpStartMount();
        if (many) {
            walkInParallel();
        } else {
            Survey(*readers[0], StartDir, nullptr, true);
        }
        if (control.cancelled()) return;
        if (many) {
            std::vector<SurveySizes*> parts;
            for (const auto& r : readers) parts.push_back(&r->ownSizes);
            surveyed.absorb(parts.data(), parts.size());
            surveyed.seal();
        }
        // State first, then SurveyDone: a Pause of the survey that lands in
        // between can then only fail (the phase is over), never turn into a
        // Continue that starts the test without Start. Start, Pause and
        // Continue may all land in between: a pause keeps the phase it was
        // taken in (PausedPhase), so Continue never goes by SurveyDone.
        if (!finishPhase(RunState::Calculating, RunState::ReadyToTest)) return;
        if (platform::FaultHooks* hooks = platform::faultHooks()) hooks->phaseEnded();
        record.SurveyDone.store(true, std::memory_order_release);
        notifyPhase();

        if (!control.waitUntil(
                [&] { return record.State.load(std::memory_order_acquire) != RunState::ReadyToTest; }))
            return;
        phase = WalkPhase::Test;
        testStartHaltedNs.store(control.haltedNs(), std::memory_order_relaxed);
        testStartNs.store(platform::monotonicNs(), std::memory_order_release);
        testStartedAtMs.store(platform::systemClockMs(), std::memory_order_release);
        if (options.ownFiles) options.ownFiles->resolve();
        if (many) {
            walkInParallel();
        } else {
            Test(*readers[0], StartDir, nullptr, true);
        }
        if (control.cancelled()) return;
        testEndHaltedNs.store(control.haltedNs(), std::memory_order_relaxed);
        testEndNs.store(platform::monotonicNs(), std::memory_order_release);
        testEndedAtMs.store(platform::systemClockMs(), std::memory_order_release);
        testEndTick.store(static_cast<std::int64_t>(platform::tickMs()), std::memory_order_release);
        if (!finishPhase(RunState::Testing, RunState::Completed)) return;
        if (platform::FaultHooks* hooks = platform::faultHooks()) hooks->phaseEnded();
        notifyPhase();
    } catch (const PathTooLongError& e) {
        record.setError(e.what(), e.path);
    } catch (const std::exception& e) {
        record.setError(e.what());
    } catch (...) {
        record.setError("Unknown error");
    }
}

TWorkThread::TWorkThread(std::string startDir, const std::vector<std::string>& masks, bool recursive,
                         WorkOptions options)
    : core_(std::make_shared<Core>(std::move(startDir), masks, recursive, options)) {
    std::thread([core = core_] { core->body(); }).detach();
}

TWorkThread::~TWorkThread() { core_->control.cancel(); }

void TWorkThread::beginSurvey() {
    core_->record.State.store(RunState::Calculating, std::memory_order_release);
    core_->control.resume();
}

bool TWorkThread::moveAndResume(RunState from, RunState to) {
    RunState seen = from;
    if (!core_->record.State.compare_exchange_strong(seen, to, std::memory_order_acq_rel)) return false;
    // The state is stored before the wake-up, so a worker waiting for it to
    // change sees the new state when resume() wakes it.
    core_->control.resume();
    return true;
}

void TWorkThread::halt() { core_->control.halt(); }

ProgressRecord& TWorkThread::progress() { return core_->record; }
const ProgressRecord& TWorkThread::progress() const { return core_->record; }

bool TWorkThread::pauseFrom(RunState from) {
    core_->control.halt();
    core_->record.PausedPhase.store(from, std::memory_order_relaxed);
    RunState seen = from;
    if (core_->record.State.compare_exchange_strong(seen, RunState::Paused, std::memory_order_acq_rel)) return true;
    // The phase ended before the click: let the worker go on as it was.
    core_->control.resume();
    return false;
}

bool TWorkThread::waitForPhaseEnd(std::chrono::milliseconds timeout) const {
    auto done = [&] {
        const RunState s = core_->record.State.load(std::memory_order_acquire);
        return s == RunState::ReadyToTest || s == RunState::Completed || core_->record.failed() ||
               core_->finished.load(std::memory_order_acquire);
    };
    std::unique_lock lk(core_->phaseMutex);
    return core_->phaseCv.wait_for(lk, timeout, done);
}

bool TWorkThread::waitForStartOpen(std::chrono::milliseconds timeout) const {
    auto done = [&] {
        return core_->record.StartOpen.load(std::memory_order_acquire) != ProgressRecord::kStartPending ||
               core_->finished.load(std::memory_order_acquire);
    };
    std::unique_lock lk(core_->phaseMutex);
    return core_->phaseCv.wait_for(lk, timeout, done);
}

bool TWorkThread::finished() const { return core_->finished.load(std::memory_order_acquire); }

void TWorkThread::Core::sumHistograms() {
    std::lock_guard g(sumMutex);
    std::vector<const FileTimeHistogram*> parts(readers.size());
    const auto sum = [&](FileTimeHistogram& into, FileTimeHistogram WalkReader::*of) {
        for (std::size_t i = 0; i < readers.size(); ++i) parts[i] = &((*readers[i]).*of);
        into.sumOf(parts.data(), parts.size());
    };
    sum(histogram, &WalkReader::fileTimes);
    sum(findings.openTimes, &WalkReader::openTimes);
    sum(findings.closeTimes, &WalkReader::closeTimes);
}

const FileTimeHistogram& TWorkThread::fileTimes() const {
    if (core_->many) core_->sumHistograms();
    return core_->histogram;
}
const RunFindings& TWorkThread::findings() const {
    if (core_->many) core_->sumHistograms();
    return core_->findings;
}
StartMount TWorkThread::startMount() const {
    std::lock_guard g(core_->mountMutex);
    return core_->mount;
}

std::uint64_t TWorkThread::testNs() const {
    const std::uint64_t start = core_->testStartNs.load(std::memory_order_acquire);
    if (start == 0) return 0;
    std::uint64_t end = core_->testEndNs.load(std::memory_order_acquire);
    std::uint64_t haltedEnd = core_->testEndHaltedNs.load(std::memory_order_relaxed);
    // A halt still going on counts up to now, so the time stands still
    // while the run is paused.
    if (end == 0) haltedEnd = core_->control.haltedNsUntilNow(end);
    // The observer runs only in the test, after each file.
    const std::uint64_t halted = haltedEnd - core_->testStartHaltedNs.load(std::memory_order_relaxed) +
                                 core_->observerNs.load(std::memory_order_relaxed);
    const std::uint64_t span = end - start;
    return span > halted ? span - halted : 0;
}

std::optional<std::int64_t> TWorkThread::testEndTick() const {
    const std::int64_t tick = core_->testEndTick.load(std::memory_order_acquire);
    if (tick < 0) return std::nullopt;
    return tick;
}

namespace {
std::optional<std::int64_t> stamp(const std::atomic<std::int64_t>& at) {
    const std::int64_t ms = at.load(std::memory_order_acquire);
    if (ms == TWorkThread::Core::kNoStamp) return std::nullopt;
    return ms;
}
}  // namespace

std::optional<std::int64_t> TWorkThread::testStartedAt() const { return stamp(core_->testStartedAtMs); }
std::optional<std::int64_t> TWorkThread::testEndedAt() const { return stamp(core_->testEndedAtMs); }

// One reader: its row is the record's totals, and the test is its all-active
// span.
std::vector<ReaderFigures> TWorkThread::readerFigures() const {
    if (core_->many) {
        std::vector<ReaderFigures> rows;
        rows.reserve(core_->readers.size());
        for (const auto& r : core_->readers) {
            ReaderFigures row;
            row.files = r->slot.files.load(std::memory_order_relaxed);
            row.bytes = r->slot.bytes.load(std::memory_order_relaxed);
            row.busyNs = r->slot.busyNs.load(std::memory_order_relaxed);
            rows.push_back(row);
        }
        return rows;
    }
    ReaderFigures one;
    one.files = core_->record.PrFiles.load(std::memory_order_relaxed);
    one.bytes = core_->record.PrSize.load(std::memory_order_relaxed);
    one.busyNs = testNs();
    return {one};
}

AllActiveSpan TWorkThread::allActive() const {
    AllActiveSpan span;
    if (core_->many) {
        const Core::SpanEnd& from = core_->allActiveFrom;
        const Core::SpanEnd& to = core_->allActiveTo;
        const std::uint64_t fromNs = from.ns.load(std::memory_order_acquire);
        if (fromNs == 0) return span;
        span.known = true;
        std::uint64_t toNs = to.ns.load(std::memory_order_acquire);
        std::uint64_t toHalted = 0;
        std::int64_t toBytes = 0;
        if (toNs != 0) {
            toHalted = to.haltedNs.load(std::memory_order_relaxed);
            toBytes = to.bytes.load(std::memory_order_relaxed);
        } else {
            // Still going on: up to now, a halt going on included, so that
            // the span stands still while the run is paused.
            toHalted = core_->control.haltedNsUntilNow(toNs);
            toBytes = core_->record.PrSize.load(std::memory_order_relaxed);
        }
        const std::uint64_t halted = toHalted - from.haltedNs.load(std::memory_order_relaxed);
        const std::uint64_t wall = toNs > fromNs ? toNs - fromNs : 0;
        span.ns = wall > halted ? wall - halted : 0;
        span.bytes = toBytes - from.bytes.load(std::memory_order_relaxed);
        return span;
    }
    span.known = core_->testStartNs.load(std::memory_order_acquire) != 0;
    span.ns = testNs();
    span.bytes = core_->record.PrSize.load(std::memory_order_relaxed);
    return span;
}

const std::string& TWorkThread::startDir() const { return core_->StartDir; }
bool TWorkThread::recursive() const { return core_->Recursive; }
const WorkOptions& TWorkThread::options() const { return core_->options; }

}  // namespace morvick
