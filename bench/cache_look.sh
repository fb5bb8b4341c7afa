#!/bin/sh
# What the look at the cache costs: hot runs of morvick-cli on the small-file
# tree with the look (the default) and without it (MORVICK_CACHE_LOOK=off),
# in the same hyperfine run, order swapped each round. Prints the ratio of
# wall time and of CPU time (user + system, steadier on a busy machine).
# Target: under 1.02.
#
#   bench/cache_look.sh [CLI]     (default: build/morvick-cli)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/morvick-cli}
dir=${MORVICK_BENCH_DIR:-/tmp/morvick-bench}
files=${MORVICK_BENCH_SMALL_FILES:-20000}
rounds=${MORVICK_BENCH_ROUNDS:-3}
runs=${MORVICK_BENCH_RUNS:-10}
mkdir -p "$dir/results"
python3 "$here/make_tree.py" "$dir" small "$files" >/dev/null
tree=$dir/small-$files
out=$(mktemp -d "$dir/results/cache-look-XXXXXX")
"$cli" --quiet "$tree" >/dev/null  # warm the cache
on="$cli --quiet $tree"
off="env MORVICK_CACHE_LOOK=off $cli --quiet $tree"
r=0
while [ "$r" -lt "$rounds" ]; do
    if [ $((r % 2)) -eq 0 ]; then
        hyperfine -N -w 2 -r "$runs" --export-json "$out/round$r.json" -n on "$on" -n off "$off" >/dev/null
    else
        hyperfine -N -w 2 -r "$runs" --export-json "$out/round$r.json" -n off "$off" -n on "$on" >/dev/null
    fi
    r=$((r + 1))
done
python3 - "$out" <<'PY'
import glob, json, statistics, sys
on, off = {"wall": [], "cpu": []}, {"wall": [], "cpu": []}
for f in sorted(glob.glob(sys.argv[1] + "/round*.json")):
    for res in json.load(open(f))["results"]:
        side = off if res["command"] == "off" else on
        side["wall"] += res["times"]
        side["cpu"].append(res["user"] + res["system"])  # a round's means
for k in ("wall", "cpu"):
    a, b = statistics.median(on[k]), statistics.median(off[k])
    print(f"{k:5} with look {a*1000:8.1f} ms  without {b*1000:8.1f} ms  ratio {a/b:.3f}  (target < 1.02)")
PY
echo "raw figures: $out"
