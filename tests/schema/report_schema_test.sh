#!/bin/sh
# morvick-cli over fixture trees of every shape, and its history, merge and
# compare, each report kept and then checked against the reports' schema.
#   report_schema_test.sh CLI PYTHON CHECKER SCHEMA WORK
# Exit 77 (skipped) when the checker has no validator to run.
set -u
cli=$1 python=$2 checker=$3 schema=$4 work=$5
rm -rf "$work"
mkdir -p "$work/out" "$work/trees" "$work/data"
out=$work/out
trees=$work/trees
status=0

# Runs morvick-cli with the report on $out/NAME.json and checks its exit code.
run() {
    name=$1 want=$2
    shift 2
    XDG_DATA_HOME=$work/data "$cli" "$@" >"$out/$name.json" 2>"$work/$name.err"
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "$name: exit code $got, not $want: $*" >&2
        cat "$work/$name.err" >&2
        status=1
    fi
}

# Flat: a thousand files in one folder.
mkdir -p "$trees/flat"
i=0
while [ $i -lt 1000 ]; do
    printf 'f%d' $i >"$trees/flat/f$i.txt"
    i=$((i + 1))
done
# Deep: 40 levels with a file in each; skewed: one large file among small ones.
d=$trees/deep
i=0
while [ $i -lt 40 ]; do
    d=$d/d$i
    mkdir -p "$d"
    printf 'x' >"$d/x.bin"
    i=$((i + 1))
done
mkdir -p "$trees/skewed/small"
head -c 3000000 /dev/zero >"$trees/skewed/big.bin"
for n in 1 2 3 4 5; do printf '%s' "$n" >"$trees/skewed/small/s$n.txt"; done
# Odd names: a line break, a quote and a byte that is no UTF-8.
mkdir -p "$trees/odd"
printf 'a' >"$trees/odd/line
break.txt"
printf 'b' >"$trees/odd/quote\".txt"
printf 'c' >"$trees/odd/$(printf 'bad\377name').txt"
mkfifo "$trees/odd/fifo" 2>/dev/null || true
mkdir -p "$trees/empty"
# Past the 250-character limit: the run stops on an error, with exit code 1.
long=$trees/long
long_name=$(printf '%0120d' 0)
mkdir -p "$long/$long_name/$long_name"
printf 'l' >"$long/$long_name/$long_name/file.txt"

run flat 0 --json --quiet "$trees/flat"
run flat-readers 0 --json --quiet -j 4 "$trees/flat"
run deep 0 --json --quiet "$trees/deep"
run deep-no-recurse 0 --json --quiet --no-recurse "$trees/deep"
run skewed 0 --json --quiet --mask '*.bin *.txt' "$trees/skewed"
run skewed-again 0 --json --quiet "$trees/skewed"
run skewed-cold 0 --json --quiet --cold -x "$trees/skewed"
run odd 0 --json --quiet "$trees/odd"
run empty 0 --json --quiet "$trees/empty"
run long 1 --json --quiet "$long"
run late-start 0 --json --quiet --start-at @1 "$trees/skewed"
run history 0 --json --quiet --history "$trees/skewed"
run shard0 0 --json --quiet --shard 0/2 --run-id schema "$trees/flat"
run shard1 0 --json --quiet --shard 1/2 --run-id schema "$trees/flat"
run merged 0 merge --json "$out/shard0.json" "$out/shard1.json"
printf '{"kind": "host", "proc' >"$work/cut.json"
run merged-damaged 1 merge --json "$out/shard0.json" "$work/cut.json"
run compared 0 compare --json "$out/flat.json" "$out/flat-readers.json" --force
run compared-medians 0 compare --json --fail-if 'speed<-100%' "$out/skewed-again.json" "$out/history.json" -- \
    "$out/late-start.json"
run compared-gate 1 compare --json --fail-if 'files>0%' "$out/skewed.json" "$out/flat.json" --force
run compared-fleet 0 compare --json --force "$out/merged.json" "$out/flat.json"

"$python" "$checker" "$schema" "$out" "$work/data/Tolvane/Morvick/history.jsonl"
checked=$?
[ $checked -eq 77 ] && exit 77
[ $checked -ne 0 ] && status=1
exit $status
