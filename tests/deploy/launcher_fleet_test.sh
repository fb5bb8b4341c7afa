#!/usr/bin/env bash
# The launchers' recipes run for real on this machine, each on one loopback
# sshfs share, with three hosts that take their shard by --shard auto:
#   mpirun   deploy/mpi/morvick-fleet.sh through Debian's Open MPI, three ranks
#            on this one host (--oversubscribe: a 2-core machine has fewer slots)
#   pdsh     deploy/pdsh/morvick-fleet.sh through pdsh -R exec, hosts h0,h1,h2
#   clush    the same through ClusterShell's clush -R exec
# The merged totals must equal one unsharded run's, every host's report must
# be there, of its own shard, each saying which launcher's variables gave
# it, and the start skew must be under a second (check_fleet.py).
#
#   launcher_fleet_test.sh MORVICK_CLI SOURCE_ROOT SCRATCH mpirun|pdsh|clush
set -euo pipefail
cli=$1 root=$2 scratch=$3 launcher=$4
source "$root/tests/deploy/sshfs_share.sh"
source "$root/tests/deploy/fleet_common.sh"

case $launcher in
mpirun) command -v mpirun >/dev/null || skip "mpirun not found (package openmpi-bin)" ;;
pdsh) command -v pdsh >/dev/null || skip "pdsh not found (package pdsh)" ;;
clush) command -v clush >/dev/null || skip "clush not found (package clustershell)" ;;
*) echo "unknown launcher $launcher" >&2; exit 2 ;;
esac
reason=$(share_unavailable); [[ -z $reason ]] || skip "$reason"
reason=$(fleet_skip_reason "$cli"); [[ -z $reason ]] || skip "$reason"
"$cli" --help 2>&1 | grep -q 'auto takes' || skip "$cli has no --shard auto yet"

fleet_setup "$cli" "$scratch"
trap share_stop EXIT
run_id=$launcher-test-$$
export MORVICK_CLI=$cli MORVICK_MERGE_CLI=$cli MORVICK_LEAD_SECONDS=6 MORVICK_RUN_ID=$run_id
export MORVICK_REPORTS=$scratch/reports
status=0
case $launcher in
mpirun)
    # Open MPI will not run as root unless told that it is meant.
    export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
    # No shared-memory transport or network probing: the ranks never talk.
    MORVICK_MPIRUN_ARGS="--oversubscribe --mca btl self --mca pml ob1" \
        bash "$root/deploy/mpi/morvick-fleet.sh" 3 "$SHARE_ROOT" >"$scratch/run.log" 2>&1 || status=$?
    names=(task-0 task-1 task-2) from=OMPI_COMM_WORLD_RANK/OMPI_COMM_WORLD_SIZE ;;
pdsh | clush)
    MORVICK_DSH=$launcher MORVICK_DSH_ARGS="-R exec -f 8" \
        bash "$root/deploy/pdsh/morvick-fleet.sh" h0,h1,h2 "$SHARE_ROOT" >"$scratch/run.log" 2>&1 || status=$?
    names=(h0 h1 h2) from=MORVICK_SHARD_HOSTS/MORVICK_SHARD_HOST ;;
esac
cat "$scratch/run.log"
((status == 0)) || { echo "the $launcher recipe failed (exit $status)" >&2; exit 1; }
paths=()
for n in "${names[@]}"; do
    paths+=("$scratch/reports/$n.json")
    got=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("shard_from"))' \
        "$scratch/reports/$n.json" 2>&1) || got="no report ($got)"
    [[ $got == "$from" ]] || { echo "$n.json: shard_from is $got, expected $from" >&2; exit 1; }
done
/usr/bin/python3 "$root/tests/deploy/check_fleet.py" --single "$scratch/single.json" \
    --fleet "$scratch/reports/fleet.json" --count 3 --run-id "$run_id" \
    "${paths[@]}"
