/*
 * Parses the --start-at moment, then waits for the system clock to reach it. Ctrl-C is looked at
 * between short sleeps, and the countdown on err is redrawn only when its whole-second figure
 * changes.
 */
#include "cli/start_wait.h"

#include <chrono>
#include <thread>

#include "cli/interrupt.h"
#include "platform/tick.h"
#include "text/utc_time.h"

namespace morvick::cli {

std::optional<std::int64_t> parseStartAt(std::string_view text, std::int64_t nowMs, std::string* why) {
    std::string reason;
    const std::optional<std::int64_t> at = parseMoment(text, &reason);
    if (!at) {
        *why = "--start-at: " + reason;
        return std::nullopt;
    }
    // Only the future is bounded: a past moment gives a negative difference and passes.
    if (*at - nowMs > kMaxStartAheadMs) {
        *why = "--start-at: " + utcMillisText(*at) + " is more than 24 hours ahead (now " + utcMillisText(nowMs) + ")";
        return std::nullopt;
    }
    return at;
}

bool waitForStart(std::int64_t startAtMs, std::FILE* err, bool liveLine, int width, bool& liveShown) {
    std::int64_t shownSeconds = -1;
    for (;;) {
        if (interrupted()) return false;
        const std::int64_t left = startAtMs - platform::systemClockMs();
        if (left <= 0) return true;
        if (liveLine) {
            // Rounded up, so 1500 ms left shows 2 s and 1 ms left shows 1 s, never 0.
            const std::int64_t seconds = (left + 999) / 1000;
            if (seconds != shownSeconds) {
                std::string line = "Waiting to start: " + std::to_string(seconds) + " s";
                if (width > 0 && line.size() > static_cast<std::size_t>(width)) line.resize(width);
                std::fprintf(err, "\r\033[K%s", line.c_str());
                std::fflush(err);
                liveShown = true;
                shownSeconds = seconds;
            }
        }
        // A signal cannot wake the sleep; the last slice ends on the moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(left < 25 ? left : 25));
    }
}

}  // namespace morvick::cli
