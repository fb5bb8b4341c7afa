#pragma once
// JSON that comes from outside (a host's report, a line of the history, a
// saved report) read so that no text can crash the reader or hold it: every
// failure of the parser is an answer, not an abort, and a value nested past
// what any report holds is refused before it is parsed, as copying,
// comparing or printing it would recurse once per level.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvick {

// Reports nest a few levels (report, method, a list of objects); this leaves
// ample room and keeps every recursion of the JSON library shallow.
inline constexpr int kMaxJsonDepth = 64;

// The most a report file may hold: a report with its 1,000 failures and the
// longest paths stays far below it. A larger file (or /dev/zero) is refused
// rather than read for ever.
inline constexpr std::uint64_t kMaxReportFileBytes = std::uint64_t{64} << 20;
// The same cap in words, for the message that refuses a file.
inline constexpr const char* kMaxReportFileText = "64 MiB";

struct JsonText {
    std::optional<nlohmann::json> value;  // empty on a problem
    std::string problem;  // the cause: the parser's text, "nested deeper than 64 levels", "out of memory"
};

// Parses `text` as one JSON value. Never throws.
JsonText parseOutsideJson(std::string_view text);

// How deep arrays and objects nest in `text` (0 for a bare value),
// counting up to limit + 1 at most. Brackets inside strings do not count.
int jsonNestingDepth(std::string_view text, int limit = kMaxJsonDepth);

}  // namespace morvick
