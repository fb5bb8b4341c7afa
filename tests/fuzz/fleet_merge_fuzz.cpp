// The merge of a fleet's reports on any bytes: the input is cut at each NUL
// into the text of one report file each, as `morvick-cli merge` would read
// them. Whatever they hold, the merge answers (merged or refused) without a
// crash, its sums are counts (never negative), its speeds are finite and not
// negative, and both its text and its JSON forms can be made.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/fleet_json.h"
#include "display/fleet_merge.h"
#include "display/fleet_text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morvick::fuzz::check;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<morvick::HostReportFile> files;
    for (std::size_t at = 0; at <= all.size() && files.size() < 16;) {
        const std::size_t end = std::min(all.find('\0', at), all.size());
        files.push_back(morvick::hostReportFromText("r" + std::to_string(files.size()) + ".json",
                                                    std::string(all.substr(at, end - at))));
        at = end + 1;
    }
    const morvick::FleetMerge m = morvick::mergeFleet(files);
    if (!m.report) {
        check(!m.refusals.empty(), "a refused merge says why");
        (void)morvick::fleetRefusalText(m.refusals, "morvick-cli merge");
        return 0;
    }
    const morvick::FleetReport& f = *m.report;
    check(f.hosts.size() == files.size(), "one host per file");
    check(f.files >= 0 && f.bytes >= 0 && f.failures >= 0 && f.totalFiles >= 0 && f.totalBytes >= 0,
          "the fleet's sums are counts");
    check(f.failuresNotListed >= 0, "failures not listed are a count");
    for (const morvick::FleetHost& h : f.hosts) {
        check(h.files >= 0 && h.bytes >= 0 && h.failures >= 0, "a host's figures are counts");
        if (h.damaged) check(!h.problem.empty(), "a damaged report is named with its cause");
    }
    if (f.bytesPerSecond) check(std::isfinite(*f.bytesPerSecond) && *f.bytesPerSecond >= 0, "the fleet's speed");
    if (f.spanMs) check(*f.spanMs >= 0, "the span is not negative");
    if (f.window.bytesPerSecond)
        check(std::isfinite(*f.window.bytesPerSecond) && *f.window.bytesPerSecond >= 0, "the window's speed");
    (void)morvick::fleetTextReport(f);
    (void)morvick::fleetJsonReport(f);
    return 0;
}
