#!/usr/bin/env bash
# Peak memory and survey speed of morvick-cli in one very wide directory.
#
#   bench/wide_dir_memory.sh [CLI...]
#
# CLI defaults to build/morvick-cli; several programs (say, builds before and
# after a change) are measured in turns in the same run. COUNT (default
# 1000000) is the number of files; MORVICK_BENCH_ROUNDS (default 1) the
# rounds, each a whole run per program and mask set. The directory holds
# COUNT files of 0-4095 bytes (sparse, set by ftruncate) with extensions
# cycling .txt .dat .bin, and nothing else, so one listing holds them all. It
# is made once under MORVICK_BENCH_DIR (default /tmp/morvick-bench) and kept
# for later runs.
#
# Printed, per program: the peak resident set (max RSS, /usr/bin/time) of a
# whole run with the default mask and with three masks, and the survey's time
# (survey_ms of the same run's JSON), against `find -printf %s` over the same
# directory (its wall time less its start-up on an empty directory); the
# highest RSS and the median time of the rounds. Target: at most 16 MiB with
# the default mask.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
clis=("$@")
((${#clis[@]})) || clis=("$root/build/morvick-cli")
count=${COUNT:-1000000}
rounds=${MORVICK_BENCH_ROUNDS:-1}
base=${MORVICK_BENCH_DIR:-/tmp/morvick-bench}
dir=$base/wide-$count
for c in "${clis[@]}"; do [[ -x $c ]] || { echo "no program at $c (build morvick-cli first)" >&2; exit 2; }; done

if [[ ! -f $dir.stamp ]]; then
    echo "== making $dir ($count files, one directory)"
    rm -rf "$dir"
    python3 - "$dir" "$count" <<'EOF'
import os, random, sys
d, n = sys.argv[1], int(sys.argv[2])
os.makedirs(d)
rng = random.Random(20261216)
exts = (".txt", ".dat", ".bin")
for i in range(n):
    fd = os.open(os.path.join(d, f"f{i:07d}{exts[i % 3]}"), os.O_WRONLY | os.O_CREAT, 0o644)
    os.ftruncate(fd, rng.randrange(4096))
    os.close(fd)
EOF
    touch "$dir.stamp"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
maximum() { sort -g | tail -n1; }
wall() {  # wall seconds of a shell command
    local t0 t1
    t0=$(date +%s.%N)
    bash -c "$1" >/dev/null
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
# One whole run: appends its max RSS (KiB) and survey seconds to the files.
measure() {  # key cli [args...]
    local key=$1 cli=$2
    shift 2
    /usr/bin/time -f %M -o "$work/time" "$cli" --quiet --json "$@" "$dir" >"$work/json"
    tail -n1 "$work/time" >>"$work/$key.rss"
    python3 -c 'import json,sys; j=json.load(open(sys.argv[1])); assert j["total_files"] == int(sys.argv[2]), j; print(j["survey_ms"] / 1000)' \
        "$work/json" "$count" >>"$work/$key.survey"
}

echo "== $count files in one directory, $rounds round(s), $(nproc) cpus, load $(cut -d' ' -f1 /proc/loadavg)"
empty=$base/empty
mkdir -p "$empty"
find "$dir" -type f -printf '%s\n' >/dev/null  # warms the caches
start=$(for _ in 1 2 3 4 5; do wall "find '$empty' -type f -printf '%s\n'"; done | median)
for _ in $(seq "$rounds"); do
    for i in "${!clis[@]}"; do
        measure "$i.one" "${clis[$i]}"
        measure "$i.three" "${clis[$i]}" --mask "*.txt *.dat *.bin"
    done
    echo "$(wall "find '$dir' -type f -printf '%s\n'") - $start" | bc -l >>"$work/find.survey"
    /usr/bin/time -f %M -o "$work/time" find "$dir" -type f -printf '%s\n' >/dev/null
    tail -n1 "$work/time" >>"$work/find.rss"
done
mf=$(median <"$work/find.survey")
printf '%-40s %10s %10s %12s\n' "" "peak RSS" "survey" "vs find"
printf '%-40s %6.1f MiB %8.2f s\n' "find -printf %s" "$(echo "$(maximum <"$work/find.rss")/1024" | bc -l)" "$mf"
for i in "${!clis[@]}"; do
    for masks in one three; do
        rss=$(maximum <"$work/$i.$masks.rss")
        sv=$(median <"$work/$i.$masks.survey")
        verdict=""
        [[ $masks == one ]] && verdict=$([[ $rss -le 16384 ]] && echo "(<= 16 MiB: pass)" || echo "(<= 16 MiB: FAIL)")
        label="${clis[$i]} ($masks mask)"
        [[ $masks == one ]] || label="${clis[$i]} (three masks)"
        printf '%-40s %6.1f MiB %8.2f s %10.3f x %s\n' "$label" \
            "$(echo "$rss/1024" | bc -l)" "$sv" "$(echo "$sv/$mf" | bc -l)" "$verdict"
    done
done
