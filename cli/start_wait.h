#pragma once
// The wait for a fleet's common start (--start-at): the survey is done, and
// the read test begins when the system clock reaches the moment. Hosts whose
// clocks agree (NTP) then start within the clocks' difference of each other.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace morvick::cli {

// The furthest ahead a start may be asked for.
inline constexpr std::int64_t kMaxStartAheadMs = 24 * 3600 * 1000;

// The moment of --start-at's text (text/utc_time.h), checked against the
// system clock's `nowMs`: empty, with *why the message for stderr, when the
// text is no moment or the moment is more than kMaxStartAheadMs ahead. A
// moment in the past is taken: the test will start late, at once.
std::optional<std::int64_t> parseStartAt(std::string_view text, std::int64_t nowMs, std::string* why);

// Waits until the system clock reaches startAtMs, looking at Ctrl-C every
// 25 ms; false when interrupted first. With liveLine, stderr shows "Waiting
// to start: N s" meanwhile (cut to `width`), and liveShown says whether a
// live line is left on it.
bool waitForStart(std::int64_t startAtMs, std::FILE* err, bool liveLine, int width, bool& liveShown);

}  // namespace morvick::cli
