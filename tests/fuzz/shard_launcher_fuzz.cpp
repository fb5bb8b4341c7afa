// --shard auto's reading of the launchers' variables, for any values: the
// input sets some of them (a name's number, then its value, up to a NUL) and
// the host's name. A shard found lies in range and, where it came from a
// rank and a size, is what the decimal reading of those two gives; a
// refusal names the option and holds only printable ASCII, whatever bytes
// the variables had.

#include <cstdint>
#include <map>
#include <string>

#include "cli/fleet_options.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const char* const kNames[] = {"OMPI_COMM_WORLD_RANK", "OMPI_COMM_WORLD_SIZE", "PMI_RANK", "PMI_SIZE",
                              "SLURM_PROCID", "SLURM_NTASKS", "JOB_COMPLETION_INDEX", "MORVICK_SHARD_COUNT",
                              "MORVICK_SHARD_HOSTS", "MORVICK_SHARD_HOST"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

// The reference: 1 to 5 decimal digits, nothing else.
bool digits(const std::string& s, std::uint32_t* v) {
    if (s.empty() || s.size() > 5) return false;
    *v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        *v = *v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morvick::fuzz::check;
    std::map<std::string, std::string> vars;
    std::string host = "node0";
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t which = data[i++];
        std::string value;
        while (i < size && data[i] != 0) value += static_cast<char>(data[i++]);
        ++i;
        if (which % (kNameCount + 1) == kNameCount)
            host = value;
        else
            vars[kNames[which % (kNameCount + 1)]] = value;
    }
    const morvick::cli::EnvLookup env = [&vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    morvick::ShardPart part;
    std::string from;
    const std::string e = morvick::cli::shardFromLauncher(env, host, &part, &from);
    if (!e.empty()) {
        check(e.rfind("--shard auto: ", 0) == 0, "a refusal names the option");
        bool clean = true;
        for (unsigned char c : e) clean = clean && c >= 0x20 && c <= 0x7e;
        check(clean, "a refusal is printable ASCII");
        return 0;
    }
    check(part.count >= 1 && part.count <= morvick::cli::kMaxShards && part.index < part.count,
          "the shard lies in range");
    const std::size_t slash = from.find('/');
    check(slash != std::string::npos, "from names two variables");
    const std::string rank = from.substr(0, slash), count = from.substr(slash + 1);
    if (rank != "MORVICK_SHARD_HOSTS") {
        std::uint32_t r = 0, n = 0;
        check(digits(vars[rank], &r) && digits(vars[count], &n) && r == part.index && n == part.count,
              "the shard is the variables' decimal reading");
    } else {
        check(part.count >= 1, "a host list names its hosts");
    }
    return 0;
}
