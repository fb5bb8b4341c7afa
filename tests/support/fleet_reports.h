#pragma once
// Hand-made host reports (the JSON that morvick-cli --json writes), with
// known numbers, for the tests of the fleet's merge.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvick::test {

// 2026-12-17T13:00:00.000Z: every HostSpec's times are counted from here.
inline constexpr std::int64_t kFleetT0Ms = 1'797'512'400'000;

struct HostSpec {
    std::string host = "h0";
    int shard = 0;
    int shards = 1;  // 0: a report of no shard (the whole tree)
    std::int64_t startMs = 0, endMs = 10'000;  // after kFleetT0Ms
    std::int64_t files = 10, bytes = 1000;
    std::int64_t failures = 0;
    std::int64_t intervalMs = 1000;
    // Bytes per bucket; empty: the bytes spread evenly over the read.
    std::vector<std::int64_t> timeline{};
};

// The report of one host, every field that the merge reads set from the host's description:
// run_id "run-1", masks ["*.*"], recursion on, not cold, read size 65,535,
// bytes_per_second the bytes over the host's own span, and `failures`
// entries in failed ("/<host>/bad<i>", read, "Input/output error").
nlohmann::json hostReport(const HostSpec& spec);

// The report written to <dir>/<name>, which is returned.
std::string writeReport(const std::string& dir, const std::string& name, const nlohmann::json& report);

}  // namespace morvick::test
