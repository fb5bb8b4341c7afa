#!/usr/bin/env bash
# Runs bounded by `timeout`, as scripts bound them: every one must print the
# partial JSON and end with 130.
#
#   bench/timeout_runs.sh [CLI]
#
# CLI defaults to build/morvick-cli. RUNS (default 40) runs of
# `timeout --preserve-status -s INT AFTER CLI --json DIR` (AFTER default 0.5)
# on two trees: one file of 64 GiB with no blocks (the signal lands in the
# read test) and one directory of WIDE files (default 200000, made with
# bench/wide_dir_memory.sh's layout; the signal lands in the survey). A run
# passes when it exits 130 and its stdout is one JSON object with
# "partial": true. Exit status 1 when any run fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${1:-$root/build/morvick-cli}
runs=${RUNS:-40}
after=${AFTER:-0.5}
wide=${WIDE:-200000}
base=${MORVICK_BENCH_DIR:-/tmp/morvick-bench}
[[ -x $cli ]] || { echo "no program at $cli" >&2; exit 2; }

huge=$base/timeout-huge
mkdir -p "$huge"
[[ -f $huge/huge.bin ]] || truncate -s 64G "$huge/huge.bin"
wdir=$base/wide-$wide
if [[ ! -f $wdir.stamp ]]; then
    rm -rf "$wdir"
    python3 - "$wdir" "$wide" <<'PY'
import os, sys
d, n = sys.argv[1], int(sys.argv[2])
os.makedirs(d)
for i in range(n):
    os.close(os.open(os.path.join(d, f"f{i:07d}.txt"), os.O_WRONLY | os.O_CREAT, 0o644))
PY
    touch "$wdir.stamp"
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
for dir in "$huge" "$wdir"; do
    pass=0 phases=""
    for _ in $(seq "$runs"); do
        code=0
        timeout --preserve-status -s INT "$after" "$cli" --json "$dir" >"$out" 2>/dev/null || code=$?
        if phase=$(python3 -c 'import json,sys; j=json.load(open(sys.argv[1])); assert j["partial"] is True; print("test" if j["elapsed_ms"] is not None else "survey")' "$out" 2>/dev/null) &&
            [[ $code -eq 130 ]]; then
            pass=$((pass + 1))
            phases+="$phase "
        else
            echo "failed: exit $code, $(wc -c <"$out") bytes on stdout" >&2
        fi
    done
    summary=$(tr ' ' '\n' <<<"$phases" | grep -v '^$' | sort | uniq -c | awk '{printf "%s%s in the %s", sep, $1, $2; sep=", "}')
    printf '%-40s %d/%d printed the partial JSON and exited 130 (%s)\n' "$dir" "$pass" "$runs" "$summary"
    ((pass == runs)) || status=1
done
exit $status
