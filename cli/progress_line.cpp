#include "cli/progress_line.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "display/number_forms.h"
#include "display/run_state_text.h"

namespace morvick::cli {
namespace {

constexpr std::size_t kMinBar = 10;  // a bar narrower than this tells nothing

// The parts of a line, in the order they are shown; `drop` takes them away
// one at a time, least telling first.
struct Parts {
    std::string phase, shortPhase, readers, stall;
    std::vector<std::string> figures;  // files, bytes, speed, elapsed
    std::string estimate;              // " of ~2 min", after the elapsed time
    bool longPhase = true;

    std::string text() const {
        std::string status = longPhase ? phase : shortPhase;
        status += readers + stall;
        std::string f;
        for (const std::string& part : figures) {
            if (part.empty()) continue;
            f += (f.empty() ? "" : ", ") + part;
        }
        if (!f.empty() && !figures.back().empty()) f += estimate;
        if (status.empty()) return f;
        return f.empty() ? status : status + ": " + f;
    }
};

}  // namespace

bool estimateMeansSomething(const RunResult& r) {
    const std::int64_t elapsed = r.figures.Elapsed;
    if (elapsed >= 10'000) return true;
    return elapsed >= 1'000 && r.totalSize > 0 && r.processedBytes * 100 >= r.totalSize * 3;
}

std::string progressLine(RunState phase, const RunResult& r, int width) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
    const NumberForms n;
    const auto text = runStateText(phase);
    const RunFigures& f = r.figures;
    Parts p;
    p.phase = text ? text->status : std::string();
    p.shortPhase = p.phase.substr(0, p.phase.find(' '));
    // As the window's status says it; one reader's line is as it always was.
    const bool reading = phase == RunState::Calculating || phase == RunState::Testing;
    if (reading && r.readers.count > 1 && !p.phase.empty())
        p.readers = " (" + std::to_string(r.readers.count) + " readers)";
    // A run that stopped moving says so beside its phase, as the window's
    // status bar does.
    std::string stall = f.stall.text();
    if (!stall.empty()) {
        if (!p.phase.empty()) stall[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(stall[0])));
        p.stall = (p.phase.empty() ? "" : ", ") + stall;
    }
    const bool surveying = phase == RunState::Calculating || !r.testStarted;
    if (surveying) {
        p.figures = {n.countOf(r.totalFiles, "file", "files"), n.bytesOf(r.totalSize),
                     n.countOf(r.totalDirs, "dir", "dirs"), ""};
    } else {
        p.figures = {n.countOf(r.processedFiles) + "/" + n.countOf(r.totalFiles, "file", "files"),
                     n.countOf(r.processedBytes) + "/" + n.bytesOf(r.totalSize),
                     f.speed ? n.speedOf(static_cast<double>(*f.speed) * 1e3) : std::string("- MB/s"),
                     n.timeOfMs(f.Elapsed)};
        if (f.totalTimeMs && estimateMeansSomething(r)) p.estimate = " of ~" + n.timeOfMs(*f.totalTimeMs);
    }
    // Survey: files, bytes, dirs; the dirs go first, then the bytes.
    const auto steps = surveying
        ? std::vector<std::function<void()>>{[&] { p.longPhase = false; }, [&] { p.figures[2].clear(); },
                                             [&] { p.figures[1].clear(); }, [&] { p.readers.clear(); }}
        : std::vector<std::function<void()>>{[&] { p.estimate.clear(); }, [&] { p.longPhase = false; },
                                             [&] { p.figures[3].clear(); }, [&] { p.figures[2].clear(); },
                                             [&] { p.figures[1].clear(); }, [&] { p.readers.clear(); }};
    std::string line = p.text();
    const bool whole = line.size() <= w;
    for (const auto& step : steps) {
        if (line.size() <= w) break;
        step();
        line = p.text();
    }
    if (line.size() > w) line.resize(w);
    // The bar takes what is left of a whole line: " [", the bar, "]".
    if (surveying || !whole || line.size() + 3 + kMinBar > w) return line;
    const std::size_t barWidth = w - line.size() - 3;
    const double done = r.totalSize > 0 ? std::clamp(static_cast<double>(r.processedBytes) /
                                                         static_cast<double>(r.totalSize), 0.0, 1.0)
                                        : (r.totalFiles > 0 ? static_cast<double>(r.processedFiles) /
                                                                  static_cast<double>(r.totalFiles)
                                                            : 1.0);
    const auto filled = static_cast<std::size_t>(done * static_cast<double>(barWidth));
    line += " [" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
    return line;
}

}  // namespace morvick::cli
