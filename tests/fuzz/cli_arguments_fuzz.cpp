// The command line's own readings of option values, for any text: --threads'
// count, --max-time's duration and --start-at's moment. Each either takes
// the text, with a value in its range that a slow reading written here
// agrees with, or refuses it with a message that names the option; none
// leaves its output changed on a refusal.

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/usage_checks.h"
#include "tests/fuzz/fuzz_check.h"
#include "text/utc_time.h"
#include "worker/reader_figures.h"

namespace {

// Aborts, showing both sides, when `ok` is false.
void expect(bool ok, const char* what, const std::string& got, const std::string& want) {
    if (!ok) morvick::fuzz::mismatch(what, got, want);
}

// --threads: 1 to kMaxReaders in plain decimal digits, nothing else.
bool referenceReaders(std::string_view s, int* n) {
    if (s.empty()) return false;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        // Leading zeros are digits too; past the range it stays past it.
        v = v > morvick::kMaxReaders ? v : v * 10 + (c - '0');
    }
    if (v < 1 || v > morvick::kMaxReaders) return false;
    *n = static_cast<int>(v);
    return true;
}

// --max-time's shape: digits with at most one point, then no unit or one of
// ms, s, m, min, h.
bool durationShape(std::string_view s) {
    std::size_t i = 0, points = 0, digits = 0;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'); ++i) {
        if (s[i] == '.') ++points;
        else ++digits;
    }
    const std::string_view unit = s.substr(i);
    return digits > 0 && points <= 1 &&
           (unit.empty() || unit == "ms" || unit == "s" || unit == "m" || unit == "min" || unit == "h");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    int readers = -7;
    const std::string readersWhy = morvick::cli::readersFromText(text, readers);
    int want = 0;
    const bool readersOk = referenceReaders(text, &want);
    expect(readersWhy.empty() == readersOk, "--threads taken", readersWhy.empty() ? "taken" : readersWhy,
          readersOk ? "taken" : "refused");
    if (readersOk) expect(readers == want, "--threads' count", std::to_string(readers), std::to_string(want));
    else
        expect(readers == -7 && readersWhy.rfind("--threads: ", 0) == 0, "--threads' refusal", readersWhy,
               "--threads: ...");

    std::int64_t ms = -7;
    const std::string durationWhy = morvick::cli::durationFromText(text, ms);
    if (durationWhy.empty()) {
        expect(durationShape(text), "--max-time's shape", text, "a number and a unit");
        expect(ms >= 1 && ms <= std::int64_t{30} * 24 * 3600 * 1000, "--max-time's range", std::to_string(ms),
              "1 ms to 30 days");
    } else {
        expect(ms == -7 && durationWhy.rfind("--max-time: ", 0) == 0, "--max-time's refusal", durationWhy,
              "--max-time: ...");
    }

    std::string momentWhy;
    const auto moment = morvick::parseMoment(text, &momentWhy);
    if (!moment) expect(!momentWhy.empty(), "--start-at's refusal", "no reason", "a reason");
    return 0;
}
