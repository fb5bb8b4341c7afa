// The history reader on any bytes, as the file's text: every line is either
// a run (a JSON object) or a problem that names its line, lines come in the
// file's order, and each run can be made into the history window's row and
// compared with the run before it, as View > History does.

#include <cstdint>
#include <string>

#include "display/history_view.h"
#include "display/run_history.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morvick::fuzz::check;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const morvick::HistoryRead h = morvick::historyFromText(text, "history.jsonl");
    check(h.problems.size() == h.problemLines.size(), "a line number for each problem");
    std::size_t last = 0;
    for (const morvick::HistoryRun& r : h.runs) {
        check(r.run.is_object(), "a run is an object");
        check(r.line > last, "runs in the file's order");
        last = r.line;
    }
    for (std::size_t line : h.problemLines) check(line > 0, "a skipped line has its number");
    for (std::size_t i = 0; i < h.runs.size() && i < 8; ++i) {
        (void)morvick::historyRow(h.runs[i].run);
        if (i > 0) (void)morvick::compareRuns(h.runs[i - 1].run, h.runs[i].run);
    }
    return 0;
}
