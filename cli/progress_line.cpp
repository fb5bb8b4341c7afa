#include "cli/progress_line.h"

#include <algorithm>

#include "text/point_breaker.h"
#include "display/run_state_text.h"
#include "text/time_text.h"

namespace morvick::cli {

std::string progressLine(RunState phase, const RunResult& r, int width) {
    const auto text = runStateText(phase);
    std::string line = text ? text->status : std::string();
    const RunFigures& f = r.figures;
    if (phase == RunState::Calculating || !r.testStarted) {
        line += ": " + Grouped(r.totalFiles) + " files, " + Grouped(r.totalSize) + " b, " + Grouped(r.totalDirs) +
                " dirs";
        return line.substr(0, static_cast<std::size_t>(std::max(width, 10)));
    }
    line += ": " + Grouped(r.processedFiles) + "/" + Grouped(r.totalFiles) + " files, " +
            Grouped(r.processedBytes) + "/" + Grouped(r.totalSize) + " b, " +
            (f.speed ? Grouped(*f.speed) : std::string("-")) + " b/ms, " + TimeText(f.Elapsed) + " of " +
            (f.totalTimeMs ? TimeText(*f.totalTimeMs) : std::string("-")) + " ";
    const int barWidth = std::max(10, width - static_cast<int>(line.size()) - 2);
    const double done = r.totalSize > 0 ? std::clamp(static_cast<double>(r.processedBytes) /
                                                         static_cast<double>(r.totalSize), 0.0, 1.0)
                                        : (r.totalFiles > 0 ? static_cast<double>(r.processedFiles) /
                                                                  static_cast<double>(r.totalFiles)
                                                            : 1.0);
    const int filled = static_cast<int>(done * barWidth);
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(barWidth - filled), '-') + "]";
    return line;
}

}  // namespace morvick::cli
