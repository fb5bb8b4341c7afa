#!/usr/bin/env bash
# Runs morvick-fleet.yaml: fills in the run, applies it, waits for the Job,
# gathers each pod's report from its log and merges them.
#
#   run-fleet.sh [--print] SHARDS CLAIM
#
# SHARDS is the number of pods (each reads one shard), CLAIM the
# PersistentVolumeClaim of the share. With --print the filled-in manifest is
# printed and nothing is applied. From the environment:
#   MORVICK_IMAGE         the image (default morvick:1.2)
#   MORVICK_LEAD_SECONDS  how long after the apply the pods start reading
#                         (default 60): it must cover the scheduling, the
#                         image pull and the slowest survey
#   MORVICK_RUN_ID        the run's id (default k8s-<start time>); lower-case
#                         letters, digits and "-", as the Job's name takes it
#   MORVICK_REPORTS       where the reports go (default morvick-fleet-RUN_ID)
#   MORVICK_CLI           the morvick-cli that merges, here (default morvick-cli)
#   MORVICK_PENDING_SECONDS  how long past the common start a pod may still be
#                         waiting to run (Pending: unschedulable, its image not
#                         pulled) before the run is given up, naming those pods
#                         and why they wait, and the Job deleted (default 120):
#                         a pod that starts that late could only read alone
#   KUBECTL               the kubectl to use (default kubectl)
set -euo pipefail

print=false
[[ ${1:-} == --print ]] && { print=true; shift; }
[[ $# -eq 2 && $1 =~ ^[1-9][0-9]*$ ]] || { echo "usage: run-fleet.sh [--print] SHARDS CLAIM" >&2; exit 2; }
shards=$1 claim=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
start=$(($(date +%s) + ${MORVICK_LEAD_SECONDS:-60}))
start_at=$(date -u -d "@$start" +%Y-%m-%dT%H:%M:%SZ)
run_id=${MORVICK_RUN_ID:-k8s-$(date -u -d "@$start" +%Y%m%dt%H%M%Sz)}
[[ $run_id =~ ^[a-z0-9]([-a-z0-9]{0,44}[a-z0-9])?$ ]] ||
    { echo "run-fleet.sh: the run id '$run_id' is no Job name (a-z, 0-9, '-', at most 46)" >&2; exit 2; }
image=${MORVICK_IMAGE:-morvick:1.2}
manifest=$(sed -e "s|__SHARDS__|$shards|g" -e "s|__START_AT__|$start_at|g" -e "s|__RUN_ID__|$run_id|g" \
               -e "s|__IMAGE__|$image|g" -e "s|__CLAIM__|$claim|g" "$here/morvick-fleet.yaml")
if $print; then printf '%s\n' "$manifest"; exit 0; fi

kubectl=${KUBECTL:-kubectl}
job=morvick-$run_id
reports=${MORVICK_REPORTS:-morvick-fleet-$run_id}
# The reports' folder is made only once the Job is there: without a cluster
# (no kubectl, no context, refused) nothing is left behind.
printf '%s\n' "$manifest" | "$kubectl" apply -f - ||
    { echo "run-fleet.sh: $kubectl apply failed (exit $?): no Job, nothing measured" >&2; exit 2; }
mkdir -p "$reports"
echo "run-fleet.sh: $shards pods, run $run_id, reading from $start_at"
pending_deadline=$((start + ${MORVICK_PENDING_SECONDS:-120}))
# Until every pod has succeeded, or one has failed (backoffLimit 0 ends the
# Job), or a pod is still waiting to run past the deadline.
while :; do
    read -r succeeded failed < <("$kubectl" get job "$job" -o jsonpath='{.status.succeeded} {.status.failed}{"\n"}' |
        awk '{print $1 + 0, $2 + 0}')
    ((succeeded == shards || failed > 0)) && break
    if (($(date +%s) > pending_deadline)); then
        waiting=$("$kubectl" get pods -l "job-name=$job" -o jsonpath='{range .items[*]}{.metadata.name} {.status.phase} {.status.conditions[?(@.type=="PodScheduled")].message}{.status.containerStatuses[0].state.waiting.reason}{"\n"}{end}' |
            awk '$2 == "Pending" {print}')
        # Pods the Job has not even made yet count as not started too.
        made=$("$kubectl" get pods -l "job-name=$job" -o name | wc -l)
        if [[ -n $waiting ]] || ((made < shards)); then
            echo "run-fleet.sh: pods did not start within ${MORVICK_PENDING_SECONDS:-120} s of the start ($start_at);" \
                "$((shards - made)) of $shards not made, these Pending:" >&2
            [[ -z $waiting ]] || sed 's/^/  /' <<<"$waiting" >&2
            "$kubectl" delete job "$job" --wait=false >&2 || true
            echo "run-fleet.sh: Job $job deleted; nothing merged" >&2
            exit 2
        fi
    fi
    sleep 5
done
# Each pod's log, under its index; a pod that failed has no report, and the
# merge refuses the fleet, naming the missing shard.
"$kubectl" get pods -l "job-name=$job" -o jsonpath='{range .items[*]}{.metadata.name} {.metadata.annotations.batch\.kubernetes\.io/job-completion-index} {.status.phase}{"\n"}{end}' |
    while read -r pod index phase; do
        if [[ $phase == Succeeded ]]; then
            "$kubectl" logs "$pod" >"$reports/pod-$index.json"
        else
            echo "run-fleet.sh: pod $pod (shard $index) ended $phase: $("$kubectl" get pod "$pod" \
                -o jsonpath='{.status.containerStatuses[0].state.terminated.message}')" >&2
        fi
    done
cli=${MORVICK_CLI:-morvick-cli}
shopt -s nullglob
made=("$reports"/pod-*.json)
((${#made[@]})) || { echo "run-fleet.sh: no pod made a report" >&2; exit 2; }
status=0
"$cli" merge --json "${made[@]}" >"$reports/fleet.json" || status=$?
if ((status >= 2)); then
    # Refused (the reasons are on stderr): no merged report to leave behind.
    rm -f "$reports/fleet.json"
else
    "$cli" merge "${made[@]}" >"$reports/fleet.txt" || true
    cat "$reports/fleet.txt"
fi
echo "run-fleet.sh: reports in $reports"
exit $status
