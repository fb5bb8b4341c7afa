#!/usr/bin/env bash
# Sharded hosts on one share against one host with as many readers:
#
#   bench/fleet.sh
#
# On one loopback sshfs share (tests/deploy/sshfs_share.sh: one sshd) of a
# small-file tree, for each N of MORVICK_FLEET_SIZES (3 6): a "fleet" of N
# morvick-cli processes, shard i/N each, each through an sshfs client of its
# own as a host of its own would be, all started with one --start-at a
# moment ahead as an engine would start them on N hosts, their reports
# merged with morvick-cli merge; and one morvick-cli with --threads N
# through one client. Both read the same files from the same server, so the
# difference is N clients, each with its walk, against N readers sharing
# one client. A host with one
# reader is the baseline. Each is run MORVICK_FLEET_ROUNDS times, the order
# turned round each round, and the table gives the medians: the throughput
# over the whole span (the fleet's: all bytes from the earliest start to the
# latest end, never a sum of speeds; one host's: its bytes over its test's
# wall time), over the common window (the merge's, during which every host
# was reading; one host's all_active span), the start skew and the
# stragglers. Needs root, /dev/fuse, sshd and sshfs, as the share tests do.
#
# Knobs: MORVICK_CLI (default: a Release build in build-bench/),
# MORVICK_BENCH_DIR (/tmp/morvick-bench), MORVICK_FLEET_FILES (20000 files
# of 4-16 KiB), MORVICK_FLEET_SIZES ("3 6"), MORVICK_FLEET_ROUNDS (3),
# MORVICK_FLEET_LEAD (seconds from launch to the common start, 5: more than
# a host's survey, or it starts late and the skew shows it),
# MORVICK_FLEET_DELAY_MS (0: each chunk held that long each way by the
# tests' morvick-latency-proxy, named by MORVICK_LATENCY_PROXY, as on a
# network; e.g. 1).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
bench=${MORVICK_BENCH_DIR:-/tmp/morvick-bench}
files=${MORVICK_FLEET_FILES:-20000}
sizes=${MORVICK_FLEET_SIZES:-3 6}
rounds=${MORVICK_FLEET_ROUNDS:-3}
lead=${MORVICK_FLEET_LEAD:-5}
source "$root/tests/deploy/sshfs_share.sh"
reason=$(share_unavailable)
[[ -z $reason ]] || { echo "bench/fleet.sh: $reason" >&2; exit 2; }

if [[ -z ${MORVICK_CLI:-} ]]; then
    build=${MORVICK_BENCH_BUILD:-$root/build-bench}
    cmake -S "$root" -B "$build" -DMORVICK_BUILD_TESTS=OFF -DMORVICK_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Release \
        >"$build.fleet-build.log" 2>&1 && cmake --build "$build" -j "$(nproc)" --target morvick-cli \
        >>"$build.fleet-build.log" 2>&1 || { cat "$build.fleet-build.log" >&2; exit 2; }
    MORVICK_CLI=$build/morvick-cli
fi
cli=$MORVICK_CLI
for opt in --shard --start-at; do
    "$cli" --help | grep -qE -- "^ +$opt " || { echo "bench/fleet.sh: $cli has no $opt" >&2; exit 2; }
done
# Without --threads the fleets are still measured, against one reader only.
threads=1
"$cli" --help | grep -qE -- "^ +(-j,)?--threads " || {
    threads=0
    echo "== $cli has no --threads: the one-host rows of several readers are left out" >&2
}

python3 "$here/make_tree.py" "$bench" small "$files" >/dev/null
results=$bench/results/fleet-$(date -u +%Y%m%dT%H%M%SZ)
mkdir -p "$results"
delay=${MORVICK_FLEET_DELAY_MS:-0}
if [[ $delay != 0 ]]; then
    [[ -x ${MORVICK_LATENCY_PROXY:-} ]] || { echo "bench/fleet.sh: MORVICK_FLEET_DELAY_MS needs MORVICK_LATENCY_PROXY" \
        "(cmake --build build --target morvick-latency-proxy: build/tests/shares/morvick-latency-proxy)" >&2; exit 2; }
    export SHARE_DELAY_MS=$delay SHARE_LATENCY_PROXY=$MORVICK_LATENCY_PROXY
fi
share_start "$bench/small-$files" "$results" || exit 2
# A client for each host of the largest fleet.
max=0
for n in $sizes; do ((n > max)) && max=$n; done
hosts=()
for ((i = 0; i < max; i++)); do
    share_mount_another "h$i" || exit 2
    hosts+=("$SHARE_MOUNTED")
done
echo "== $files files on sshfs over loopback, ${delay} ms each way; results in $results"

# N processes, shard i/N each, from one start LEAD seconds ahead.
fleet() {
    local n=$1 out=$2 i start pids=()
    mkdir -p "$out"
    start=@$(($(date +%s) + lead))
    for ((i = 0; i < n; i++)); do
        "$cli" --json --quiet --shard "$i/$n" --start-at "$start" --run-id "bench-$n" -- "${hosts[i]}" \
            >"$out/host-$i.json" &
        pids+=($!)
    done
    for i in "${pids[@]}"; do wait "$i" || { echo "a host of $out failed (exit $?)" >&2; return 1; }; done
    "$cli" merge --json "$out"/host-*.json >"$out/fleet.json"
}
one_host() {
    mkdir -p "$2"
    if ((threads)); then
        "$cli" --json --quiet --threads "$1" -- "$SHARE_ROOT" >"$2/host.json"
    elif (($1 == 1)); then
        "$cli" --json --quiet -- "$SHARE_ROOT" >"$2/host.json"
    fi
}

for ((r = 0; r < rounds; r++)); do
    one_host 1 "$results/r$r/one-1"
    for n in $sizes; do
        if ((r % 2)); then
            one_host "$n" "$results/r$r/one-$n"; fleet "$n" "$results/r$r/fleet-$n"
        else
            fleet "$n" "$results/r$r/fleet-$n"; one_host "$n" "$results/r$r/one-$n"
        fi
    done
    echo "== round $((r + 1)) of $rounds done"
done

python3 - "$results" "$sizes" <<'PY' | tee "$results/summary.md"
import datetime, glob, json, os, statistics, sys

results, sizes = sys.argv[1], [int(n) for n in sys.argv[2].split()]

def stamp(t):
    return datetime.datetime.strptime(t, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc).timestamp()

def find(obj, *names):
    for name in names:
        if isinstance(obj, dict) and name in obj:
            obj = obj[name]
        else:
            return None
    return obj

def one(path):
    r = json.load(open(path))
    span = stamp(r["test_ended_at"]) - stamp(r["test_started_at"])
    return {"span": r["processed_bytes"] / span, "window": find(r, "all_active", "bytes_per_second"),
            "skew": None, "stragglers": None, "late": None, "readers": len(r.get("per_thread") or [0])}

def fleet(path):
    f = json.load(open(path))
    hosts = [json.load(open(h)) for h in sorted(glob.glob(os.path.join(os.path.dirname(path), "host-*.json")))]
    starts = [stamp(h["test_started_at"]) for h in hosts]
    ends = [stamp(h["test_ended_at"]) for h in hosts]
    span = sum(h["processed_bytes"] for h in hosts) / (max(ends) - min(starts))
    # None where the hosts never all read at once (the merge says why).
    window = find(f, "common_window", "bytes_per_second")
    stragglers = find(f, "stragglers")
    return {"span": span, "window": window, "skew": find(f, "start_skew_ms"),
            "stragglers": len(stragglers) if isinstance(stragglers, list) else None,
            "late": sum(1 for h in hosts if (h.get("start_late_ms") or 0) > 0),
            "merged_span": find(f, "bytes_per_second")}

def med(rows, key):
    vals = [r[key] for r in rows if isinstance(r.get(key), (int, float))]
    return statistics.median(vals) if vals else None

def mb(v):
    return "none" if v is None else f"{v / 1e6:.1f}"

rounds = sorted(glob.glob(os.path.join(results, "r*")))
configs = [("1 host, 1 reader", "one-1", one)]
for n in sizes:
    configs += [(f"{n} hosts (shards)", f"fleet-{n}", fleet), (f"1 host, {n} readers", f"one-{n}", one)]
print(f"| run | MB/s over the span | MB/s in the common window | start skew ms | stragglers | hosts late |")
print("|---|---|---|---|---|---|")
for label, name, read in configs:
    paths = [os.path.join(r, name, "fleet.json" if read is fleet else "host.json") for r in rounds]
    if not all(os.path.exists(p) for p in paths):
        print(f"| {label} | not run (no --threads) | | | | |")
        continue
    rows = [read(p) for p in paths]
    # A program that takes --threads but whose engine reads with one reader
    # gives one per_thread row: said, so that the row is not taken for N.
    readers = min(r.get("readers") or 1 for r in rows)
    if read is one and name != "one-1" and readers < int(name.split("-")[1]):
        label += f" (read by {readers}: the engine ran fewer readers)"
    count = lambda key: "" if med(rows, key) is None else f"{med(rows, key):g}"
    print(f"| {label} | {mb(med(rows, 'span'))} | {mb(med(rows, 'window'))} | "
          f"{count('skew')} | {count('stragglers')} | {count('late')} |")
print(f"\nMedians of {len(rounds)} rounds; MB = 10^6 bytes. The fleet's span figure is computed here from the "
      "hosts' stamps (all bytes from the earliest start to the latest end); its common window, skew and "
      "stragglers are the merge's.")
PY
