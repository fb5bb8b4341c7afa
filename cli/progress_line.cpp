#include "cli/progress_line.h"

#include <algorithm>
#include <string>

#include "text/point_breaker.h"
#include "display/run_state_text.h"
#include "text/time_text.h"

namespace morvick::cli {
namespace {

constexpr std::size_t kMinBar = 10;  // a bar narrower than this tells nothing

// The phase's name and the figures, shortened to the width: the name goes
// first, then the figures are cut at the end.
std::string fitted(const std::string& status, const std::string& figures, std::size_t width) {
    std::string line = status.empty() ? figures : status + ": " + figures;
    if (line.size() <= width) return line;
    line = figures;
    if (line.size() > width) line.resize(width);
    return line;
}

}  // namespace

std::string progressLine(RunState phase, const RunResult& r, int width) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
    const auto text = runStateText(phase);
    const RunFigures& f = r.figures;
    // A run that stopped moving says so in place of its phase, as the
    // window's status bar does.
    const std::string stall = f.stall.text();
    std::string status = !stall.empty() ? stall : text ? text->status : std::string();
    // As the window's status says it; one reader's line is as it always was.
    const bool reading = phase == RunState::Calculating || phase == RunState::Testing;
    if (stall.empty() && reading && r.readers.count > 1 && !status.empty())
        status += " (" + std::to_string(r.readers.count) + " readers)";
    if (phase == RunState::Calculating || !r.testStarted) {
        return fitted(status, Grouped(r.totalFiles) + " files, " + Grouped(r.totalSize) + " b, " +
                                  Grouped(r.totalDirs) + " dirs",
                      w);
    }
    const std::string figures = Grouped(r.processedFiles) + "/" + Grouped(r.totalFiles) + " files, " +
                                Grouped(r.processedBytes) + "/" + Grouped(r.totalSize) + " b, " +
                                (f.speed ? Grouped(*f.speed) : std::string("-")) + " b/ms, " + TimeText(f.Elapsed) +
                                " of " + (f.totalTimeMs ? TimeText(*f.totalTimeMs) : std::string("-"));
    std::string line = fitted(status, figures, w);
    // The bar takes what is left: " [", the bar, "]".
    if (line.size() + 3 + kMinBar > w) return line;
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
