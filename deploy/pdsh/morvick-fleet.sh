#!/bin/bash
# One read test from every host of a pdsh or ClusterShell (clush) host list
# at once: the host at place I of the N in HOSTS surveys and reads shard I/N
# of the tree (--shard auto with MORVICK_SHARD_HOSTS, since neither launcher
# gives a rank), all start reading at one moment, and the reports are merged
# at the end into one report of the fleet.
#
#   morvick-fleet.sh HOSTS DIRECTORY [OPTION...]
#
# HOSTS is the host list, separated by commas, in shard order (expand a
# range first: nodeset -S, -e 'node[01-40]'). Each host must know itself by
# that name (hostname), except with the exec module (-R exec), which runs
# the command here for each name and hands it over as %h. DIRECTORY is the
# tree as every host sees it; the OPTIONs go to every host's morvick-cli.
# From the environment:
#   MORVICK_DSH           pdsh or clush (default pdsh)
#   MORVICK_DSH_ARGS      its options, split on spaces (default none): -R exec,
#                         -f FANOUT ...; keep the fan-out at least the number of
#                         hosts, or the last are started late
#   MORVICK_CLI           the program on the hosts (default morvick-cli)
#   MORVICK_MERGE_CLI     the program that merges, here (default morvick-cli)
#   MORVICK_LEAD_SECONDS  how long after the launch the hosts start reading
#                         (default 30)
#   MORVICK_RUN_ID        the run's id in every report (default dsh-<start time>)
#   MORVICK_REPORTS       the folder of the reports, on a file system that every
#                         host writes to and this one reads, at the same path
#                         (default morvick-fleet-<run id> here); outside DIRECTORY
#
# Each host's report is REPORTS/HOST.json, kept only when its morvick-cli
# made one (exit 0 or 1). The merged report is REPORTS/fleet.json and
# fleet.txt; the exit status is the merge's.
set -uo pipefail

[[ $# -ge 2 && -n $1 ]] || { echo "usage: morvick-fleet.sh HOSTS DIRECTORY [OPTION...]" >&2; exit 2; }
hosts=$1 dir=$2
shift 2
dsh=${MORVICK_DSH:-pdsh}
cli=${MORVICK_CLI:-morvick-cli}
merge_cli=${MORVICK_MERGE_CLI:-morvick-cli}
now=$(date +%s)
run_id=${MORVICK_RUN_ID:-dsh-$(date -u -d "@$now" +%Y%m%dT%H%M%SZ)}
reports=${MORVICK_REPORTS:-$PWD/morvick-fleet-$run_id}
mkdir -p "$reports" || exit 2
read -ra dsh_args <<<"${MORVICK_DSH_ARGS:-}"
start_at=$(date -u -d "@$((now + ${MORVICK_LEAD_SECONDS:-30}))" +%Y-%m-%dT%H:%M:%SZ)
echo "morvick-fleet: $hosts on $dir, run $run_id, reading from $start_at"

# What each host runs. With the exec module the host's name is %h; else the
# host's own name, which must be in HOSTS.
exec_module=false
[[ " ${dsh_args[*]} " == *" -R exec "* ]] && exec_module=true
host_word='$(hostname)'
$exec_module && host_word=%h
# One line: quoted for a remote /bin/sh (dash), a newline would need
# bash's $'...'.
script='host=$0; report=$1/$host.json; MORVICK_SHARD_HOSTS=$2 MORVICK_SHARD_HOST=$host "$3" --json --quiet'
script+=' --shard auto --start-at "$4" --run-id "$5" "${@:7}" -- "$6" >"$report.part"; status=$?;'
script+=' if ((status <= 1)); then mv "$report.part" "$report"; else rm -f "$report.part"; fi; exit $status'
words=(bash -c "$script" "$host_word" "$reports" "$hosts" "$cli" "$start_at" "$run_id" "$dir" "$@")
if [[ $dsh == pdsh ]] && $exec_module; then
    # pdsh's exec module runs the words as they are (execvp), %h replaced.
    "$dsh" "${dsh_args[@]}" -w "$hosts" "${words[@]}"
else
    # Every other way joins them into one line for a shell: each quoted, the
    # host's word left for that shell (or clush's %h) to fill in.
    line=$(printf '%q ' "${words[@]:0:3}")"\"$host_word\" "$(printf '%q ' "${words[@]:4}")
    "$dsh" "${dsh_args[@]}" -w "$hosts" "$line"
fi
echo "morvick-fleet: $dsh ended with exit status $?"

shopt -s nullglob
made=()
IFS=, read -ra names <<<"$hosts"
for h in "${names[@]}"; do [[ -f $reports/$h.json ]] && made+=("$reports/$h.json"); done
((${#made[@]})) || { echo "morvick-fleet: no host made a report" >&2; exit 2; }
"$merge_cli" merge --json "${made[@]}" >"$reports/fleet.json"
merged=$?
if ((merged >= 2)); then
    rm -f "$reports/fleet.json"
else
    "$merge_cli" merge "${made[@]}" >"$reports/fleet.txt"
    cat "$reports/fleet.txt"
fi
echo "morvick-fleet: reports in $reports"
exit $merged
