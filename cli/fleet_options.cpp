/*
 * Checks the fleet options. parseShard reads an explicit I/N. shardFromLauncher tries pairs of
 * launcher variables in a fixed order, then a host list, and uses the first that is set.
 * checkRunId limits the run id. Each function returns "" on success or a message naming the bad
 * value, and *part is written only on success.
 */
#include "cli/fleet_options.h"

#include <set>
#include <vector>

namespace morvick::cli {
namespace {

// Digits only, at most 5 of them (past kMaxShards anyway); false otherwise.
bool smallNumber(std::string_view digits, std::uint32_t* value) {
    // Five digits at most, so 99999 fits without overflow. "10001" passes here and is refused by
    // the kMaxShards check. Leading zeros are taken, so "007" gives 7.
    if (digits.empty() || digits.size() > 5) return false;
    std::uint32_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    *value = v;
    return true;
}

// The longest value of a launcher's variable worth quoting in a message.
constexpr std::size_t kQuotedBytes = 40;

std::string quoted(const std::string& value) {
    std::string out;
    // Only the first 40 bytes are kept, and any byte outside printable ASCII becomes '?'. A
    // 50-byte value shows as 40 characters followed by "...".
    for (unsigned char c : value.substr(0, kQuotedBytes))
        out += (c >= 0x20 && c <= 0x7e) ? static_cast<char>(c) : '?';
    return "'" + out + (value.size() > kQuotedBytes ? "...'" : "'");
}

// A rank and a size, both set, in digits, 0 <= rank < size <= kMaxShards.
std::string rankAndSize(const EnvLookup& env, const char* rankName, const char* sizeName, ShardPart* part) {
    // The caller has already checked that rankName is set, so only the size can be missing.
    const std::optional<std::string> rank = env(rankName), size = env(sizeName);
    if (!size) return std::string(rankName) + " is set but " + sizeName + " is not";
    std::uint32_t index = 0, count = 0;
    // count < 1 refuses N = 0, and index >= count refuses for example 3 of 3.
    if (!smallNumber(*rank, &index) || !smallNumber(*size, &count) || count < 1 || count > kMaxShards ||
        index >= count)
        return std::string(rankName) + "=" + quoted(*rank) + " and " + sizeName + "=" + quoted(*size) +
               " are no shard I of N with 0 <= I < N <= " + std::to_string(kMaxShards);
    part->index = index;
    part->count = count;
    return {};
}

// This host's place in a list of host names.
std::string placeInHosts(const std::string& list, const std::string& host, const char* hostFrom, ShardPart* part) {
    std::vector<std::string> hosts;
    std::set<std::string> seen;
    std::size_t i = 0;
    while (i < list.size()) {
        // Commas, spaces, tabs and newlines all separate names. Empty pieces are skipped, so "a,,b
        // c" gives a, b, c.
        const std::size_t end = list.find_first_of(", \t\n", i);
        const std::string name = list.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (!name.empty()) {
            // A name given twice would give one host two places, so the list is refused.
            if (!seen.insert(name).second) return "MORVICK_SHARD_HOSTS names " + quoted(name) + " twice";
            hosts.push_back(name);
            // Checked as each name is added, so the error comes at the 10001st name.
            if (hosts.size() > kMaxShards)
                return "MORVICK_SHARD_HOSTS names more than " + std::to_string(kMaxShards) + " hosts";
        }
        if (end == std::string::npos) break;
        i = end + 1;
    }
    if (hosts.empty()) return "MORVICK_SHARD_HOSTS is set but names no host";
    // The shard is the host's position in list order: host b in "a,b,c" takes 1 of 3.
    for (std::size_t k = 0; k < hosts.size(); ++k)
        if (hosts[k] == host) {
            part->index = static_cast<std::uint32_t>(k);
            part->count = static_cast<std::uint32_t>(hosts.size());
            return {};
        }
    return "this host, " + quoted(host) + " (" + hostFrom + "), is not among the " + std::to_string(hosts.size()) +
           " of MORVICK_SHARD_HOSTS";
}

}  // namespace

std::string shardFromLauncher(const EnvLookup& env, const std::string& hostName, ShardPart* part,
                              std::string* from) {
    const auto fail = [](const std::string& why) { return "--shard auto: " + why; };
    struct Pair {
        const char* rank;
        const char* size;
    };
    // The first pair whose rank variable is set decides. If its size is missing or bad, that is an
    // error, and the later pairs are not tried.
    for (const Pair& p : {Pair{"OMPI_COMM_WORLD_RANK", "OMPI_COMM_WORLD_SIZE"}, Pair{"PMI_RANK", "PMI_SIZE"},
                          Pair{"SLURM_PROCID", "SLURM_NTASKS"}, Pair{"JOB_COMPLETION_INDEX", "MORVICK_SHARD_COUNT"}}) {
        if (!env(p.rank)) continue;
        ShardPart found;
        // Results go into a local found first, so *part and *from stay untouched on failure.
        if (std::string e = rankAndSize(env, p.rank, p.size, &found); !e.empty()) {
            if (std::string_view(p.rank) == "JOB_COMPLETION_INDEX")
                e += " (give the Indexed Job's completions as MORVICK_SHARD_COUNT)";
            return fail(e);
        }
        *part = found;
        *from = std::string(p.rank) + "/" + p.size;
        return {};
    }
    if (const std::optional<std::string> hosts = env("MORVICK_SHARD_HOSTS")) {
        const std::optional<std::string> named = env("MORVICK_SHARD_HOST");
        // MORVICK_SHARD_HOST, when set, takes the place of the machine's own name.
        const std::string host = named ? *named : hostName;
        ShardPart found;
        if (const std::string e = placeInHosts(*hosts, host, named ? "MORVICK_SHARD_HOST" : "the host's name", &found);
            !e.empty())
            return fail(e);
        *part = found;
        *from = named ? "MORVICK_SHARD_HOSTS/MORVICK_SHARD_HOST" : "MORVICK_SHARD_HOSTS/host name";
        return {};
    }
    return fail("none of the launchers' variables is set (OMPI_COMM_WORLD_RANK, PMI_RANK, SLURM_PROCID, "
                "JOB_COMPLETION_INDEX, MORVICK_SHARD_HOSTS); give --shard I/N");
}

std::string parseShard(std::string_view text, ShardPart* part) {
    const std::string rule = "--shard: give I/N with 0 <= I < N <= " + std::to_string(kMaxShards) +
                             " (this host takes shard I of N), not '" + std::string(text) + "'";
    // The text is split at the first slash, so in "1/2/3" the count text "2/3" fails the digit
    // check.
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
    // The length is checked before the bytes, and the message gives the actual length.
    if (id.empty() || id.size() > kMaxRunIdBytes)
        return "--run-id: give 1 to " + std::to_string(kMaxRunIdBytes) + " bytes, not " + std::to_string(id.size());
    // Bytes are compared unsigned, so UTF-8 bytes (0x80 and up) and DEL (0x7f) are refused along
    // with control bytes.
    for (unsigned char c : id)
        if (c < 0x20 || c > 0x7e)
            return "--run-id: only printable ASCII (space to '~') is taken, and the id has byte " +
                   std::to_string(c);
    return {};
}

}  // namespace morvick::cli
