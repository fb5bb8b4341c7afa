#!/usr/bin/env bash
# morvick-cli as a host that cannot run: for the shard in $MORVICK_FAILING_SHARD
# ("1/3") it exits 2 with a message, as the program does for a start
# directory it cannot open; for every other shard, and for merge, it is
# the program in $MORVICK_REAL_CLI.
prev=
for arg; do
    if [[ $prev == --shard && $arg == "$MORVICK_FAILING_SHARD" ]]; then
        echo "morvick-cli: cannot open '/mnt/gone': No such file or directory" >&2
        exit 2
    fi
    prev=$arg
done
exec "$MORVICK_REAL_CLI" "$@"
