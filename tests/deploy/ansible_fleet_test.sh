#!/usr/bin/env bash
# The Ansible playbook (deploy/ansible/fleet.yml) run for real: three
# inventory hosts on this machine (ansible_connection=local), each reading
# its shard of one loopback sshfs share from a common start a few seconds
# ahead, their reports fetched and merged on the controller. The merged
# totals must equal one unsharded run's, every host's report must have been
# fetched, and the start skew must be under a second (check_fleet.py).
#
# With "host-fails", the host of shard 1 cannot run (failing_host_cli.sh:
# exit 2, as for a start directory it cannot open): the play must fail,
# naming that host and its message, the other two reports must be fetched,
# and no merged report may be left, since the merge refuses a fleet with a
# shard missing. With "lost-job", the record of h1's job is gone before it
# ends (its async folder removed), so async_status says "could not find
# job": the play must say so for h1, with the same checks.
#
# The settings are the inventory's ([morvick:vars], as a user writes them,
# the list of options as its text), not -e: they must reach the hosts'
# command, which the hosts' reports show (two readers each).
#
#   ansible_fleet_test.sh MORVICK_CLI SOURCE_ROOT SCRATCH [host-fails|lost-job]
set -euo pipefail
cli=$1 root=$2 scratch=$3 mode=${4:-whole}
source "$root/tests/deploy/sshfs_share.sh"
source "$root/tests/deploy/fleet_common.sh"

command -v ansible-playbook >/dev/null || skip "ansible-playbook not found (package ansible-core)"
reason=$(share_unavailable); [[ -z $reason ]] || skip "$reason"
reason=$(fleet_skip_reason "$cli"); [[ -z $reason ]] || skip "$reason"

fleet_setup "$cli" "$scratch"
run_id=ansible-test-$$
host_cli=$cli
if [[ $mode != whole ]]; then
    host_cli=$root/tests/deploy/failing_host_cli.sh
    export MORVICK_REAL_CLI=$cli MORVICK_FAILING_SHARD=1/3 MORVICK_FAILING_WAY=$mode
    export MORVICK_LOST_JOB_DIR=$scratch/ansible-async-h1
fi
# h1 keeps its jobs' records in a folder of its own, which "lost-job" removes.
cat >"$scratch/inventory.ini" <<INVENTORY
[morvick]
h0
h1 ansible_async_dir=$scratch/ansible-async-h1
h2

[morvick:vars]
ansible_connection=local
ansible_python_interpreter=/usr/bin/python3
morvick_cli=$host_cli
morvick_merge_cli=$cli
morvick_args=["--threads", "2"]
morvick_lead_seconds=15
morvick_poll_seconds=1
morvick_timeout=120
morvick_run_id=$run_id
morvick_remote_dir=$scratch/remote
morvick_reports_dir=$scratch/reports
INVENTORY
printf '{"morvick_dir": "%s"}\n' "$SHARE_ROOT" >"$scratch/vars.json"
# Ansible's own state (temporary files, the async jobs' results) stays in
# the scratch folder, and no ansible.cfg of the caller's applies.
printf '[defaults]\n' >"$scratch/ansible.cfg"
status=0
(cd "$scratch" && ANSIBLE_CONFIG="$scratch/ansible.cfg" ANSIBLE_HOME="$scratch/ansible-home" \
    ANSIBLE_LOCAL_TEMP="$scratch/ansible-tmp" ANSIBLE_REMOTE_TEMP="$scratch/ansible-tmp" \
    ANSIBLE_ASYNC_DIR="$scratch/ansible-async" ANSIBLE_NOCOLOR=1 \
    ansible-playbook -i inventory.ini -e @vars.json "$root/deploy/ansible/fleet.yml") >"$scratch/ansible.log" 2>&1 ||
    status=$?
if [[ $mode != whole ]]; then
    fail() { cat "$scratch/ansible.log"; echo "$*" >&2; exit 1; }
    ((status != 0)) || fail "ansible-playbook passed with a host that could not run"
    if [[ $mode == host-fails ]]; then
        why="morvick-cli on h1 exited 2: morvick-cli: cannot open '/mnt/gone'"
    else
        # As Ansible prints it, inside the task's JSON.
        why='morvick-cli on h1 ended with no exit status to read: async_status says \"could not find job\"'
    fi
    grep -qF "$why" "$scratch/ansible.log" || fail "the play did not say which host failed and why ($why)"
    ! grep -q "has no attribute" "$scratch/ansible.log" || fail "a task of the play failed on its own template"
    [[ -s $scratch/reports/h0.json && -s $scratch/reports/h2.json ]] || fail "the healthy hosts' reports were not fetched"
    [[ ! -e $scratch/reports/h1.json ]] || fail "a report was fetched for the host that could not run"
    [[ ! -e $scratch/reports/fleet.json && ! -e $scratch/reports/fleet.txt ]] ||
        fail "a merged report was left for a fleet with a shard missing"
    grep -E '^h1 +:' "$scratch/ansible.log"
    echo "the play failed on h1 ($mode), fetched h0 and h2, and left no merged report"
    exit 0
fi
((status == 0)) || { cat "$scratch/ansible.log"; echo "ansible-playbook failed (exit $status)" >&2; exit 1; }
sed -n '/TASK \[Show the fleet/,/PLAY RECAP/p' "$scratch/ansible.log"
# The inventory's settings reached the hosts: two readers each.
for h in h0 h1 h2; do
    threads=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("threads"))' "$scratch/reports/$h.json")
    [[ $threads == 2 ]] || { echo "$h read with threads $threads: the inventory's morvick_args did not reach it" >&2; exit 1; }
    [[ -n $(ls "$scratch/remote/$run_id-$h.json" 2>/dev/null) ]] ||
        { echo "no report of $h in the inventory's morvick_remote_dir $scratch/remote" >&2; exit 1; }
done
echo "the inventory's settings held: each host read with two threads and kept its report in $scratch/remote"
/usr/bin/python3 "$root/tests/deploy/check_fleet.py" --single "$scratch/single.json" \
    --fleet "$scratch/reports/fleet.json" --count 3 --run-id "$run_id" \
    "$scratch/reports/h0.json" "$scratch/reports/h1.json" "$scratch/reports/h2.json"
