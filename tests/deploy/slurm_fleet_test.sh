#!/usr/bin/env bash
# The Slurm batch script (deploy/slurm/morvick-fleet.sbatch) run for real by
# sbatch with three tasks on a private one-machine Slurm (slurm_cluster.sh),
# each task reading its shard of one loopback sshfs share from the common
# start; the merged totals must equal one unsharded run's, every task's
# report must be there, and the start skew under a second (check_fleet.py).
#
#   slurm_fleet_test.sh MORVICK_CLI SOURCE_ROOT SCRATCH
set -euo pipefail
cli=$1 root=$2 scratch=$3
source "$root/tests/deploy/sshfs_share.sh"
source "$root/tests/deploy/slurm_cluster.sh"
source "$root/tests/deploy/fleet_common.sh"

reason=$(slurm_unavailable); [[ -z $reason ]] || skip "$reason"
reason=$(share_unavailable); [[ -z $reason ]] || skip "$reason"
reason=$(fleet_skip_reason "$cli"); [[ -z $reason ]] || skip "$reason"

fleet_setup "$cli" "$scratch"
trap 'slurm_stop; share_stop' EXIT
slurm_start "$scratch" || exit 1
run_id=slurm-test-$$
# Submitted and then watched: sbatch --wait polls at intervals that grow to
# many seconds, the job's record (kept for MinJobAge, 300 s) is read at once.
job=$(MORVICK_CLI=$cli MORVICK_LEAD_SECONDS=6 MORVICK_RUN_ID=$run_id MORVICK_REPORTS=$scratch/reports \
    sbatch --parsable --ntasks=3 --overcommit --time=2 --output="$scratch/job.out" "$root/deploy/slurm/morvick-fleet.sbatch" "$SHARE_ROOT")
state=
for ((i = 0; i < 1200; i++)); do
    state=$(scontrol -o show job "$job" | grep -o 'JobState=[A-Z_]*' || true)
    [[ $state =~ =(PENDING|CONFIGURING|RUNNING|COMPLETING)$ ]] || break
    sleep 0.1
done
cat "$scratch/job.out"
record=$(scontrol -o show job "$job")
[[ $record == *JobState=COMPLETED*ExitCode=0:0* ]] ||
    { echo "the batch job $job did not end cleanly: $record" >&2; exit 1; }
/usr/bin/python3 "$root/tests/deploy/check_fleet.py" --single "$scratch/single.json" \
    --fleet "$scratch/reports/fleet.json" --count 3 --run-id "$run_id" \
    "$scratch/reports/task-0.json" "$scratch/reports/task-1.json" "$scratch/reports/task-2.json"
