#!/usr/bin/env bash
# The Ansible playbook (deploy/ansible/fleet.yml) run for real: three
# inventory hosts on this machine (ansible_connection=local), each reading
# its shard of one loopback sshfs share from a common start a few seconds
# ahead, their reports fetched and merged on the controller. The merged
# totals must equal one unsharded run's, every host's report must have been
# fetched, and the start skew must be under a second (check_fleet.py).
#
#   ansible_fleet_test.sh MORVICK_CLI SOURCE_ROOT SCRATCH
set -euo pipefail
cli=$1 root=$2 scratch=$3
source "$root/tests/deploy/sshfs_share.sh"
source "$root/tests/deploy/fleet_common.sh"

command -v ansible-playbook >/dev/null || skip "ansible-playbook not found (package ansible-core)"
reason=$(share_unavailable); [[ -z $reason ]] || skip "$reason"
reason=$(fleet_skip_reason "$cli"); [[ -z $reason ]] || skip "$reason"

fleet_setup "$cli" "$scratch"
run_id=ansible-test-$$
printf '%s\n' '[morvick]' h0 h1 h2 '[morvick:vars]' ansible_connection=local \
    'ansible_python_interpreter=/usr/bin/python3' >"$scratch/inventory.ini"
cat >"$scratch/vars.json" <<VARS
{"morvick_cli": "$cli", "morvick_merge_cli": "$cli", "morvick_dir": "$SHARE_ROOT",
 "morvick_lead_seconds": 8, "morvick_poll_seconds": 1, "morvick_timeout": 120,
 "morvick_run_id": "$run_id", "morvick_remote_dir": "$scratch/remote",
 "morvick_reports_dir": "$scratch/reports"}
VARS
# Ansible's own state (temporary files, the async jobs' results) stays in
# the scratch folder, and no ansible.cfg of the caller's applies.
printf '[defaults]\n' >"$scratch/ansible.cfg"
(cd "$scratch" && ANSIBLE_CONFIG="$scratch/ansible.cfg" ANSIBLE_HOME="$scratch/ansible-home" \
    ANSIBLE_LOCAL_TEMP="$scratch/ansible-tmp" ANSIBLE_REMOTE_TEMP="$scratch/ansible-tmp" \
    ANSIBLE_ASYNC_DIR="$scratch/ansible-async" ANSIBLE_NOCOLOR=1 \
    ansible-playbook -i inventory.ini -e @vars.json "$root/deploy/ansible/fleet.yml") >"$scratch/ansible.log" 2>&1 ||
    { cat "$scratch/ansible.log"; echo "ansible-playbook failed" >&2; exit 1; }
sed -n '/TASK \[Show the fleet/,/PLAY RECAP/p' "$scratch/ansible.log"
/usr/bin/python3 "$root/tests/deploy/check_fleet.py" --single "$scratch/single.json" \
    --fleet "$scratch/reports/fleet.json" --count 3 --run-id "$run_id" \
    "$scratch/reports/h0.json" "$scratch/reports/h1.json" "$scratch/reports/h2.json"
