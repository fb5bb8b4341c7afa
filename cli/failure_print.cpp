#include "cli/failure_print.h"

#include "display/failure_text.h"
#include "display/number_forms.h"

namespace morvick::cli {

bool printNewFailures(FailureRecord& record, std::vector<Failure>& scratch, std::FILE* err, bool& liveShown) {
    const std::int64_t missed = record.takeNew(scratch);
    if (scratch.empty() && missed == 0) return false;
    if (liveShown) std::fputs("\r\033[K", err);
    liveShown = false;
    for (const Failure& f : scratch) {
        const std::string line = "morvick-cli: " + failureLine(f) + "\n";
        std::fputs(line.c_str(), err);
    }
    if (missed > 0)
        std::fprintf(err, "morvick-cli: %s more failures not shown (they came faster than they could be shown)\n",
                     NumberForms{}.countOf(missed).c_str());
    std::fflush(err);
    return true;
}

}  // namespace morvick::cli
