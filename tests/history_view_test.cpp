// The compare's details of two runs: names a person reads for the fields
// this program writes and for ones it does not know, and values that stay
// numbers (64-bit integers exactly), lists, and missing fields.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "display/field_names.h"
#include "display/history_view.h"

namespace morvick {
namespace {

using nlohmann::json;
using Kind = FieldValue::Kind;

TEST(FieldNames, KnownFieldsHaveTheirNamesAndOthersReadByTheRule) {
    const struct {
        const char* field;
        const char* name;
    } cases[] = {
        // Known, top-level and nested.
        {"processed_bytes", "Bytes read"},
        {"elapsed_ms", "Test's elapsed time (ms)"},
        {"bytes_per_second", "Read-time speed, or a fleet's over its span (bytes a second)"},
        {"file_time_ns.p50", "File time, median (ns)"},
        {"open_time_ns.p99", "Open time, 99th percentile (ns)"},
        {"close_time_ns.max", "Close time, maximum (ns)"},
        {"cache.share", "Share of the data already in memory, 0 to 1"},
        {"all_active.bytes_per_second", "While every reader read, speed (bytes a second)"},
        {"all_active.ns", "While every reader read, time (ns)"},
        {"common_window.started_at", "Common window, started (UTC)"},
        {"method.skipped_dirs.other_device", "Method, directories skipped on other devices"},
        // The system's own names stay as they are.
        {"method.mount_options.user_id", "Method, mount options, user_id"},
        // A leaf of a known group that has no entry of its own.
        {"shard.seed_ns", "Shard, seed (ns)"},
        {"method.queue_depth", "Method, queue depth"},
        // Unknown: underscores, units, percentiles, abbreviations.
        {"queue_wait_ns", "Queue wait (ns)"},
        {"retries_per_second", "Retries a second"},
        {"reader_pool.idle_dirs_ms.p95", "Reader pool, idle directories, 95th percentile (ms)"},
        {"lag.p1", "Lag, 1st percentile"},
        {"lag.p12", "Lag, 12th percentile"},
        {"lag.p22", "Lag, 22nd percentile"},
        {"lag.p111", "Lag, 111th percentile"},
        {"warm_up_seconds", "Warm up (s)"},
        {"fs", "File system"},
        {"x", "X"},
        {"", ""},
    };
    // The field is streamed with each failure so a wrong name shows which dotted path gave it,
    // including the empty one.
    for (const auto& c : cases) EXPECT_EQ(readableFieldName(c.field), c.name) << c.field;
}

// Returns the first entry whose dotted path equals field, or nullptr. The pointer points into
// fields and is valid only while that vector lives and is unchanged.
const ComparedField* find(const std::vector<ComparedField>& fields, const std::string& field) {
    for (const ComparedField& f : fields)
        if (f.field == field) return &f;
    return nullptr;
}

// Each builder sets the kind and only the members that kind uses, so the other members keep their
// defaults when the expected value is compared with what compareRuns made.
FieldValue integer(std::int64_t n, std::string unit = "") {
    FieldValue v;
    v.kind = Kind::Integer;
    v.integer = n;
    v.unit = std::move(unit);
    return v;
}

FieldValue decimal(double d, int decimals) {
    FieldValue v;
    v.kind = Kind::Decimal;
    v.decimal = d;
    v.decimals = decimals;
    return v;
}

FieldValue text(std::string t) {
    FieldValue v;
    v.kind = Kind::Text;
    v.text = std::move(t);
    return v;
}

FieldValue list(std::vector<FieldValue> items) {
    FieldValue v;
    v.kind = Kind::List;
    v.items = std::move(items);
    return v;
}

// A default FieldValue stands for a field that one run lacks. A JSON null, as in
// cache.cached_bytes, compares equal to it as well.
const FieldValue missing;

TEST(CompareRuns, ValuesStayNumbersExactAndListsAndGapsReadAsSuch) {
    // 2^53 + 1 has no double, so a path through double would turn both runs' byte counts into
    // nearby values. The exact integers in the expectations catch that.
    const std::int64_t aboveDouble = (std::int64_t(1) << 53) + 1;  // a double would make it 2^53
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    json older = {
        {"start_dir", "/mnt/a"},
        {"cold", true},
        {"processed_files", 10},
        {"processed_bytes", aboveDouble},
        {"total_bytes", top},
        {"bytes_per_second", 428682123.456},
        {"read_seconds", 0.0147},
        {"files_per_second", 2.5e6},
        {"cache", {{"share", 1.0}, {"cached_bytes", nullptr}}},
        {"masks", {"*.bin", "*.txt"}},
        {"partial_reasons", json::array()},
        {"mystery", json::object()},
        {"sparse", {{"files", 0}}},
        {"failed", {{{"path", "/mnt/a/x"}}, {{"path", "/mnt/a/y"}}}},
        {"stalled", {{{"path", "/mnt/a/z"}}}},
        {"timeline", {{"bytes", json::array()}}},
        {"huge", std::numeric_limits<std::uint64_t>::max()},
        {"only_older", -3},
    };
    // newer starts as a copy, so every field not changed below must compare equal and carry no
    // difference. For example, processed_files goes from 10 to 30, a change of (30 - 10) / 10 *
    // 100 = 200 percent.
    json newer = older;
    newer["start_dir"] = "/mnt/b";
    newer["cold"] = false;
    newer["processed_files"] = 30;
    newer["processed_bytes"] = aboveDouble + 2;
    newer["read_seconds"] = 0.5;
    newer["sparse"]["files"] = 5;
    newer["failed"].push_back({{"path", "/mnt/b/w"}});
    // 600 entries make the list long enough to be reported by its length ("values"), while the
    // older run's empty list still shows as a list.
    for (int i = 0; i < 600; ++i) newer["timeline"]["bytes"].push_back(i);
    newer["masks"] = {"*.bin", 7, 1.5};
    newer.erase("only_older");
    newer["only_newer"] = "here";

    // Nested objects are flattened into dotted paths such as cache.share and timeline.bytes, and
    // each case is looked up by that path.
    const std::vector<ComparedField> fields = compareRuns(older, newer);
    const struct {
        const char* field;
        FieldValue first, second;
        bool differs;
        std::optional<double> change;
    } cases[] = {
        {"start_dir", text("/mnt/a"), text("/mnt/b"), true, {}},
        {"cold", text("yes"), text("no"), true, {}},
        {"processed_files", integer(10), integer(30), true, 200.0},
        // Exact, never through a double.
        {"processed_bytes", integer(aboveDouble), integer(aboveDouble + 2), true, 0.0},
        {"total_bytes", integer(top), integer(top), false, 0.0},
        {"huge", text("18446744073709551615"), text("18446744073709551615"), false, {}},
        // About six significant digits, no trailing zeros, no exponent.
        {"bytes_per_second", decimal(428682123.456, 0), decimal(428682123.456, 0), false, 0.0},
        {"read_seconds", decimal(0.0147, 4), decimal(0.5, 1), true, (0.5 - 0.0147) / 0.0147 * 100},
        {"files_per_second", decimal(2.5e6, 0), decimal(2.5e6, 0), false, 0.0},
        {"cache.share", decimal(1.0, 0), decimal(1.0, 0), false, 0.0},
        {"cache.cached_bytes", missing, missing, false, {}},
        // Plain lists show their values; long ones and lists of objects
        // their length, which is no figure to take a change of.
        {"masks", list({text("*.bin"), text("*.txt")}), list({text("*.bin"), integer(7), decimal(1.5, 1)}), true, {}},
        {"partial_reasons", list({}), list({}), false, {}},
        {"mystery", text("none"), text("none"), false, {}},
        {"failed", integer(2, "entries"), integer(3, "entries"), true, {}},
        {"stalled", integer(1, "entry"), integer(1, "entry"), false, {}},
        {"timeline.bytes", list({}), integer(600, "values"), true, {}},
        // No change from 0.
        {"sparse.files", integer(0), integer(5), true, {}},
        {"only_older", integer(-3), missing, true, {}},
        {"only_newer", missing, text("here"), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const ComparedField* f = find(fields, c.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->name, readableFieldName(c.field));
        EXPECT_EQ(f->first, c.first);
        EXPECT_EQ(f->second, c.second);
        EXPECT_EQ(f->differs, c.differs);
        // A change is present only between two numbers whose first is not 0. sparse.files going
        // from 0 to 5 and a list's length such as failed therefore have none.
        ASSERT_EQ(f->changePercent.has_value(), c.change.has_value());
        if (c.change) {
            // processed_bytes differs by 2 on about 9e15, a change of about 2e-14 percent, which
            // lies within this tolerance of 0.0.
            EXPECT_NEAR(*f->changePercent, *c.change, 1e-9);
        }
    }
    // Each field once, what was measured first.
    EXPECT_EQ(fields.size(), std::size(cases));
    // nlohmann::json keeps an object's keys in sorted order, so masks following start_dir cannot
    // come from key order alone; compareRuns chooses this order.
    EXPECT_EQ(fields[0].field, "start_dir");
    EXPECT_EQ(fields[1].field, "masks");
}

}  // namespace
}  // namespace morvick
