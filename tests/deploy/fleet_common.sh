# What the fleet tests share, sourced after sshfs_share.sh: the reasons to
# skip, and the tree on its share measured once unsharded.
#
#   fleet_skip_reason CLI      empty when CLI can run as a fleet's host and merge
#                              the reports, else what it lacks
#   fleet_setup CLI SCRATCH    makes the tree, serves it over sshfs (SHARE_ROOT)
#                              and writes the unsharded run to SCRATCH/single.json
#
# A test exits 77 (ctest's SKIP_RETURN_CODE) with the reason when it cannot
# run here, so that it can land before the options it drives.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }

fleet_skip_reason() {
    local cli=$1 help opt merge_help
    help=$("$cli" --help 2>&1) || { echo "$cli --help failed: $help"; return; }
    for opt in --shard --start-at --run-id; do
        grep -q -- "$opt" <<<"$help" || { echo "$cli has no $opt option yet"; return; }
    done
    # Without the subcommand, "merge" is taken for the directory to measure
    # and --help prints the measuring options, --mask among them.
    merge_help=$("$cli" merge --help 2>&1)
    if grep -q -- '--mask' <<<"$merge_help"; then echo "$cli has no merge subcommand yet"; fi
}

fleet_setup() {
    local cli=$1 scratch=$2
    rm -rf "$scratch" && mkdir -p "$scratch"
    /usr/bin/python3 "$here/make_fleet_tree.py" "$scratch/tree"
    share_start "$scratch/tree" "$scratch" || exit 1
    "$cli" --json --quiet -- "$SHARE_ROOT" >"$scratch/single.json" ||
        { echo "the unsharded run failed (exit $?)" >&2; exit 1; }
}
