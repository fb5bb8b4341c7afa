#include "display/interrupted_run.h"

#include <algorithm>

#include "display/run_report.h"
#include "text/point_breaker.h"
#include "text/time_text.h"
#include "text/utf8.h"
#include "worker/work_thread.h"

namespace morvick {

void setInterruptedApart(const TWorkThread& w, RunResult& r) {
    r.interrupted = w.interruptedFiles();
    if (r.interrupted.empty()) return;
    // The figures' bytes were read at the last refresh; a reader still inside
    // its read may have counted more since. The bytes set apart are only
    // those the figures hold, so that the whole files' bytes never go below
    // 0 (seen under a sanitizer's slower reads: -65535).
    std::int64_t held = std::max<std::int64_t>(0, r.processedBytes);
    for (InterruptedFile& c : r.interrupted) {
        c.bytesRead = std::clamp<std::int64_t>(c.bytesRead, 0, held);
        held -= c.bytesRead;
    }
    RunFigures& f = r.figures;
    // The cut files were read at once (one a reader): the longest of them is
    // the span of the test that went to no whole file.
    std::uint64_t cutNs = 0;
    for (const InterruptedFile& c : r.interrupted) cutNs = std::max(cutNs, c.ns);
    const std::int64_t cutMs = static_cast<std::int64_t>(cutNs / 1'000'000u);
    const std::int64_t wholeMs = std::max<std::int64_t>(0, f.Elapsed - cutMs);
    const std::int64_t wholeBytes = r.processedBytes - interruptedBytes(r);
    f.SPrSize = Grouped(wholeBytes);
    if (r.processedFiles > 0) {
        f.averageTimeMs = wholeMs / r.processedFiles;
        f.SAverTime = TimeText(*f.averageTimeMs);
    } else {
        f.averageTimeMs.reset();
        f.SAverTime.clear();
    }
    if (wholeMs > 0) {
        f.speed = wholeBytes / wholeMs;
        f.SSpeed = Grouped(*f.speed);
    } else {
        f.speed.reset();
        f.SSpeed.clear();
    }
}

std::int64_t interruptedBytes(const RunResult& r) {
    std::int64_t n = 0;
    for (const InterruptedFile& c : r.interrupted) n += c.bytesRead;
    return n;
}

namespace {

nlohmann::json fileJson(const InterruptedFile& c) {
    return {{"path", escapeInvalidUtf8(c.path)},
            {"size", c.size},
            {"bytes_read", c.bytesRead},
            {"time_ms", c.ns / 1'000'000u}};
}

}  // namespace

void addInterruptedJson(const RunResult& r, nlohmann::json& j) {
    j["interrupted_file"] = r.interrupted.empty() ? nlohmann::json(nullptr) : fileJson(r.interrupted.front());
    if (r.readers.count > 1) {
        nlohmann::json all = nlohmann::json::array();
        for (const InterruptedFile& c : r.interrupted) all.push_back(fileJson(c));
        j["interrupted_files"] = std::move(all);
    }
}

std::string interruptedText(const RunResult& r, const NumberForms& n) {
    if (r.interrupted.empty()) return {};
    const InterruptedFile& c = r.interrupted.front();
    std::string text = escapeInvalidUtf8(c.path) + ", cut off by the interrupt after " + n.countOf(c.bytesRead) +
                       " b of " + n.countOf(c.size) + " b in " + n.msOf(c.ns) + " ms";
    if (r.interrupted.size() > 1)
        text += ", and " + n.countOf(static_cast<std::int64_t>(r.interrupted.size() - 1)) + " more (" +
                n.countOf(interruptedBytes(r) - c.bytesRead) + " b)";
    text += "; no whole file: its bytes are not in Processed, nor its time in Average and Max";
    // Word-wrapped as the findings' lines are.
    std::string out = "Interrupted:    ", line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && 16 + line.size() + 1 + word.size() > 79) {
            out += line + "\n" + std::string(16, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line + "\n";
}

}  // namespace morvick
