#!/usr/bin/env bash
# morvick-cli as a host that cannot run: for the shard in $MORVICK_FAILING_SHARD
# ("1/3") it exits 2 with a message, as the program does for a start
# directory it cannot open, or, with MORVICK_FAILING_WAY=lost-job, removes
# the folder of its Ansible job's record ($MORVICK_LOST_JOB_DIR) so that
# the job's end is never written; for every other shard, and for merge, it
# is the program in $MORVICK_REAL_CLI.
prev=
for arg; do
    if [[ $prev == --shard && $arg == "$MORVICK_FAILING_SHARD" ]]; then
        if [[ ${MORVICK_FAILING_WAY:-} == lost-job ]]; then
            rm -rf -- "$MORVICK_LOST_JOB_DIR"
            exit 0
        fi
        echo "morvick-cli: cannot open '/mnt/gone': No such file or directory" >&2
        exit 2
    fi
    prev=$arg
done
exec "$MORVICK_REAL_CLI" "$@"
