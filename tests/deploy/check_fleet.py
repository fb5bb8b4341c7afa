#!/usr/bin/python3
"""Checks a fleet run against one unsharded run of the same tree.

    check_fleet.py --single SINGLE.json --fleet FLEET.json --count N --run-id ID HOST.json...

The hosts' reports, given in the order of their shards, must be N, of the
run ID, the first of shard 0 of N, the next of shard 1 and so on (a report
fetched under another host's name is one of the wrong shard), with one
common start that each waited for; their totals and the merged report's
must equal the single run's exactly; the start skew (the merged report's,
and the one the hosts' own stamps give) must be under a second. Every fault is printed, naming the file and the field; exit 1 if
there was any.
"""
import argparse
import datetime
import json
import sys

SUMMED = ["total_files", "total_bytes", "processed_files", "processed_bytes"]
faults = []


def fault(text):
    faults.append(text)


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        fault(f"{path}: cannot be read as JSON: {e}")
        return None


def stamp(text):
    """Seconds since the epoch of a "2026-12-17T13:09:55.123Z" stamp."""
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(
        tzinfo=datetime.timezone.utc).timestamp()


def stamp_any(text):
    """start_at as the report gives it: a stamp with or without milliseconds."""
    for form in ("%Y-%m-%dT%H:%M:%S.%fZ", "%Y-%m-%dT%H:%M:%SZ"):
        try:
            return datetime.datetime.strptime(text, form).replace(tzinfo=datetime.timezone.utc).timestamp()
        except ValueError:
            pass
    fault(f"start_at {text!r} is no UTC stamp")
    return 0.0


def find_key(obj, names):
    """The first of names found in obj or one level down (e.g. "totals")."""
    for name in names:
        if name in obj:
            return obj[name]
    for value in obj.values():
        if isinstance(value, dict):
            for name in names:
                if name in value:
                    return value[name]
    return None


def check_hosts(paths, count, run_id, single):
    if len(paths) != count:
        fault(f"{len(paths)} host reports fetched, expected {count}: {paths}")
    loaded = [(position, path, load(path)) for position, path in enumerate(paths)]
    reports = {path: r for _, path, r in loaded if r is not None}
    shards, starts, start_ats = [], [], set()
    for position, path, r in loaded:
        if r is None:
            continue
        for field, want in [("kind", "host"), ("run_id", run_id), ("partial", False), ("failures", 0)]:
            if r.get(field) != want:
                fault(f"{path}: {field} is {r.get(field)!r}, expected {want!r}")
        shard = r.get("shard") or {}
        if shard.get("count") != count or shard.get("hash") != "fnv1a-64":
            fault(f"{path}: shard is {shard!r}, expected count {count} and hash fnv1a-64")
        if shard.get("index") != position:
            fault(f"{path}: shard index is {shard.get('index')!r}, but this host was given shard {position}")
        shards.append(shard.get("index"))
        start_ats.add(r.get("start_at"))
        late = r.get("start_late_ms")
        if late not in (0, None):
            fault(f"{path}: start_late_ms is {late}: the host was not ready at the common start")
        if not r.get("test_started_at") or not r.get("test_ended_at"):
            fault(f"{path}: test_started_at/test_ended_at missing: the read test did not run")
            continue
        starts.append(stamp(r["test_started_at"]))
        if r.get("start_at") and late in (0, None) and starts[-1] < stamp_any(r["start_at"]) - 0.001:
            fault(f"{path}: test_started_at {r['test_started_at']} is before start_at {r['start_at']}")
    if sorted(s for s in shards if s is not None) != list(range(count)):
        fault(f"shard indexes {sorted(shards, key=str)}, expected each of 0..{count - 1} once")
    if len(start_ats) != 1 or None in start_ats:
        fault(f"the hosts were given different start_at: {sorted(map(str, start_ats))}")
    for field in SUMMED:
        total = sum(r.get(field) or 0 for r in reports.values())
        if total != single.get(field):
            fault(f"the hosts' {field} add up to {total}, the single run's is {single.get(field)}")
    skew = (max(starts) - min(starts)) * 1000 if starts else None
    if skew is not None and skew >= 1000:
        fault(f"the hosts' test_started_at are {skew:.0f} ms apart (under 1000 expected)")
    return skew


def check_fleet(path, single):
    fleet = load(path)
    if fleet is None:
        return None
    if fleet.get("kind") != "fleet":
        fault(f"{path}: kind is {fleet.get('kind')!r}, expected 'fleet'")
    for field in SUMMED:
        merged = find_key(fleet, [field])
        if merged != single.get(field):
            fault(f"{path}: {field} is {merged!r}, the single run's is {single.get(field)}")
    skew = find_key(fleet, ["start_skew_ms", "skew_ms"])
    if not isinstance(skew, (int, float)):
        fault(f"{path}: no start skew (start_skew_ms) among {sorted(fleet)}")
    elif skew >= 1000:
        fault(f"{path}: start_skew_ms is {skew} (under 1000 expected)")
    return skew


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--single", required=True)
    ap.add_argument("--fleet", required=True)
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--run-id", required=True)
    ap.add_argument("hosts", nargs="*")
    a = ap.parse_args()
    single = load(a.single) or {}
    if single.get("failures") != 0 or single.get("processed_files") != single.get("total_files"):
        fault(f"{a.single}: the unsharded run was not clean, nothing to hold the fleet to")
    host_skew = check_hosts(a.hosts, a.count, a.run_id, single)
    fleet_skew = check_fleet(a.fleet, single)
    for f in faults:
        print("check_fleet:", f, file=sys.stderr)
    if not faults:
        print(f"{a.count} hosts, {single.get('processed_files')} files and {single.get('processed_bytes')} bytes "
              f"as one run's; start skew {fleet_skew} ms (hosts' stamps: {host_skew:.0f} ms)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
