/*
 * Prints the failures that the record gained since the last call, one line each, and a count of
 * any it could not hand over. It returns whether anything was printed, so the caller knows to
 * redraw its live line.
 */
#include "cli/failure_print.h"

#include <string>

#include "display/failure_text.h"
#include "display/number_forms.h"

namespace morvick::cli {

bool printNewFailures(FailureRecord& record, std::vector<Failure>& scratch, std::FILE* err, bool& liveShown) {
    // Fills scratch with the new failures and returns how many were lost between calls.
    const std::int64_t missed = record.takeNew(scratch);
    if (scratch.empty() && missed == 0) return false;
    // Carriage return and erase-line clear the live line, so failure text does not run into it.
    if (liveShown) std::fputs("\r\033[K", err);
    liveShown = false;
    for (const Failure& f : scratch) {
        const std::string line = "morvick-cli: " + failureLine(f) + "\n";
        std::fputs(line.c_str(), err);
    }
    // Only a terminal misses any (a log's feed is lossless, see runCli).
    if (missed > 0)
        std::fprintf(err,
                     "morvick-cli: %s more failures not shown: over %s came between two looks at the screen's "
                     "feed; the report counts every one\n",
                     NumberForms{}.countOf(missed).c_str(),
                     NumberForms{}.countOf(static_cast<std::int64_t>(FailureRecord::kFeedLimit)).c_str());
    // Flushed so the lines appear before the live line is drawn again.
    std::fflush(err);
    return true;
}

}  // namespace morvick::cli
