#include "cli/fleet_options.h"

namespace morvick::cli {
namespace {

// Digits only, at most 5 of them (past kMaxShards anyway); false otherwise.
bool smallNumber(std::string_view digits, std::uint32_t* value) {
    if (digits.empty() || digits.size() > 5) return false;
    std::uint32_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    *value = v;
    return true;
}

}  // namespace

std::string parseShard(std::string_view text, ShardPart* part) {
    const std::string rule = "--shard: give I/N with 0 <= I < N <= " + std::to_string(kMaxShards) +
                             " (this host takes shard I of N), not '" + std::string(text) + "'";
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return rule;
    std::uint32_t index = 0, count = 0;
    if (!smallNumber(text.substr(0, slash), &index) || !smallNumber(text.substr(slash + 1), &count)) return rule;
    if (count < 1 || count > kMaxShards || index >= count) return rule;
    part->index = index;
    part->count = count;
    return {};
}

std::string checkRunId(std::string_view id) {
    if (id.empty() || id.size() > kMaxRunIdBytes)
        return "--run-id: give 1 to " + std::to_string(kMaxRunIdBytes) + " bytes, not " + std::to_string(id.size());
    for (unsigned char c : id)
        if (c < 0x20 || c > 0x7e)
            return "--run-id: only printable ASCII (space to '~') is taken, and the id has byte " +
                   std::to_string(c);
    return {};
}

}  // namespace morvick::cli
