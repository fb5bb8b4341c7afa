#!/bin/bash
# One read test from every rank of an mpirun at once, as IOR and mdtest are
# run: rank I of N surveys and reads shard I/N of the tree (--shard auto
# takes it from OMPI_COMM_WORLD_RANK/SIZE, or PMI_RANK/SIZE under MPICH),
# all start reading at one moment, and the reports are merged at the end
# into one report of the fleet. morvick-cli is no MPI program: mpirun only
# starts it and hands it its rank.
#
#   morvick-fleet.sh NTASKS DIRECTORY [OPTION...]
#
# DIRECTORY is the tree as every host sees it; the OPTIONs go to every rank's
# morvick-cli (--threads 4, --cold, --mask ...). From the environment:
#   MORVICK_MPIRUN        the launcher (default mpirun)
#   MORVICK_MPIRUN_ARGS   its options, split on spaces: --hostfile FILE, or
#                         --oversubscribe to run more ranks than one host has
#                         cores (default none)
#   MORVICK_CLI           the program (default morvick-cli, from PATH)
#   MORVICK_LEAD_SECONDS  how long after the launch the ranks start reading
#                         (default 30): it must cover mpirun's launch of every
#                         rank and the slowest survey
#   MORVICK_RUN_ID        the run's id in every report (default mpi-<start time>)
#   MORVICK_REPORTS       the folder of the reports, on a file system that every
#                         host writes to (default morvick-fleet-<run id> here);
#                         outside DIRECTORY
#
# Each rank's report is REPORTS/task-I.json, kept only when its morvick-cli
# made one (exit 0, or 1: some files failed, which it lists); a rank that
# could not run leaves none, and the merge refuses the fleet, naming the
# missing shard. The merged report is REPORTS/fleet.json and fleet.txt; the
# exit status is the merge's: 0 clean, 1 failures or a partial report, 2
# refused.
set -uo pipefail

[[ $# -ge 2 && $1 =~ ^[1-9][0-9]*$ ]] || { echo "usage: morvick-fleet.sh NTASKS DIRECTORY [OPTION...]" >&2; exit 2; }
ntasks=$1 dir=$2
shift 2
cli=${MORVICK_CLI:-morvick-cli}
now=$(date +%s)
run_id=${MORVICK_RUN_ID:-mpi-$(date -u -d "@$now" +%Y%m%dT%H%M%SZ)}
reports=${MORVICK_REPORTS:-$PWD/morvick-fleet-$run_id}
mkdir -p "$reports" || exit 2
read -ra mpirun_args <<<"${MORVICK_MPIRUN_ARGS:-}"

# Chosen once, here, before the launch, so that every rank is handed the
# same instant.
start_at=$(date -u -d "@$((now + ${MORVICK_LEAD_SECONDS:-30}))" +%Y-%m-%dT%H:%M:%SZ)
echo "morvick-fleet: $ntasks ranks on $dir, run $run_id, reading from $start_at"

# Each rank through a shell of its own, which names its report by the rank
# that mpirun gave it.
"${MORVICK_MPIRUN:-mpirun}" "${mpirun_args[@]}" -n "$ntasks" bash -c '
    rank=${OMPI_COMM_WORLD_RANK:-${PMI_RANK:?no rank from the launcher}}
    report=$0/task-$rank.json
    "$1" --json --quiet --shard auto --start-at "$2" --run-id "$3" "${@:5}" -- "$4" >"$report.part"
    status=$?
    if ((status <= 1)); then mv "$report.part" "$report"; else rm -f "$report.part"; fi
    # A rank that measured is no failure of the launch: mpirun would end the
    # others at once on a non-zero status.
    exit 0' "$reports" "$cli" "$start_at" "$run_id" "$dir" "$@"
echo "morvick-fleet: mpirun ended with exit status $?"

shopt -s nullglob
made=("$reports"/task-*.json)
((${#made[@]})) || { echo "morvick-fleet: no rank made a report" >&2; exit 2; }
"$cli" merge --json "${made[@]}" >"$reports/fleet.json"
merged=$?
if ((merged >= 2)); then
    rm -f "$reports/fleet.json"
else
    "$cli" merge "${made[@]}" >"$reports/fleet.txt"
    cat "$reports/fleet.txt"
fi
echo "morvick-fleet: reports in $reports"
exit $merged
