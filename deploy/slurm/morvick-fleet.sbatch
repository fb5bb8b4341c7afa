#!/bin/bash
#SBATCH --job-name=morvick-fleet
#SBATCH --output=morvick-fleet-%j.out
# One read test from every task of the job at once: task I of N surveys and
# reads shard I/N of the tree, all start reading at one moment, and the
# reports are merged at the end into one report of the fleet.
#
#   sbatch --nodes=40 --ntasks-per-node=1 morvick-fleet.sbatch DIRECTORY [OPTION...]
#
# DIRECTORY is the tree as every node sees it (the same share, mounted at
# the same place); the OPTIONs go to every task's morvick-cli (--threads 4,
# --cold, --mask ...). From the environment (sbatch passes it on):
#   MORVICK_CLI           the program (default morvick-cli, from PATH)
#   MORVICK_LEAD_SECONDS  how long after the job starts the tasks start
#                         reading (default 30): it must cover srun's launch of
#                         every task and the slowest survey, or that task starts
#                         late and its report says by how much (start_late_ms)
#   MORVICK_RUN_ID        the run's id in every report (default slurm-JOBID)
#   MORVICK_REPORTS       the folder of the reports, on a file system that every
#                         node writes to (default morvick-fleet-JOBID in the
#                         folder sbatch was started from); outside DIRECTORY
#
# Each task's report is REPORTS/task-I.json, kept only when its morvick-cli
# made one (exit 0, or 1: some files failed, which it lists). A task that
# could not run (exit 2) leaves none, and the merge refuses the fleet, naming
# the missing shard. The merged report is REPORTS/fleet.json and fleet.txt,
# and the text goes to the job's output too. The job's exit status is the
# merge's: 0 clean, 1 failures or a partial report, 2 refused.
set -uo pipefail

[[ $# -ge 1 ]] || { echo "usage: sbatch morvick-fleet.sbatch DIRECTORY [OPTION...]" >&2; exit 2; }
dir=$1
shift
cli=${MORVICK_CLI:-morvick-cli}
job=${SLURM_JOB_ID:?run this with sbatch (or inside salloc)}
run_id=${MORVICK_RUN_ID:-slurm-$job}
reports=${MORVICK_REPORTS:-${SLURM_SUBMIT_DIR:-$PWD}/morvick-fleet-$job}
mkdir -p "$reports" || exit 2

# Chosen once, here, before the launch, so that every task is handed the
# same instant.
start_at=$(date -u -d "@$(($(date +%s) + ${MORVICK_LEAD_SECONDS:-30}))" +%Y-%m-%dT%H:%M:%SZ)
echo "morvick-fleet: $SLURM_NTASKS tasks on $dir, run $run_id, reading from $start_at"

# One morvick-cli per task; the shard is the task's rank, which only the
# task itself knows, so each is started through a shell of its own. The
# report is written aside and kept only when the program made one.
srun --kill-on-bad-exit=0 bash -c '
    report=$0/task-$SLURM_PROCID.json
    "$1" --json --quiet --shard "$SLURM_PROCID/$SLURM_NTASKS" --start-at "$2" --run-id "$3" "${@:5}" -- "$4" \
        >"$report.part"
    status=$?
    if ((status <= 1)); then mv "$report.part" "$report"; else rm -f "$report.part"; fi
    exit $status' "$reports" "$cli" "$start_at" "$run_id" "$dir" "$@"
echo "morvick-fleet: srun ended with exit status $?"

shopt -s nullglob
made=("$reports"/task-*.json)
((${#made[@]})) || { echo "morvick-fleet: no task made a report" >&2; exit 2; }
"$cli" merge --json "${made[@]}" >"$reports/fleet.json"
merged=$?
"$cli" merge "${made[@]}" >"$reports/fleet.txt"
cat "$reports/fleet.txt"
echo "morvick-fleet: reports in $reports"
exit $merged
