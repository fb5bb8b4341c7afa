#!/usr/bin/env bash
# Starts the window under Xvfb on a generated tree of files of many sizes,
# presses Info and Start from the keyboard, opens View > Speed graph, lets the
# test finish and saves a picture of the graph window.
#
#   tools/screenshot-graph.sh [BUILD_DIR] [OUTPUT_PNG]
#
# Needs xvfb, xauth, xdotool and imagemagick (tools/packages/test-window.txt).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/speed-graph.png}
program=$build/morvick
[[ -x $program ]] || { echo "no $program: build first" >&2; exit 2; }

. "$root/tools/screenshot-common.sh"

# 16,000 files from 64 bytes to 1 MiB, evenly spread on a log scale, so the
# scatter spans four decades of size.
tree=$(shown_dir Measured)
python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
block = os.urandom(1 << 20)
for d in range(32):
    folder = os.path.join(root, f"Projects {d}", "Data")
    os.makedirs(folder)
    for f in range(500):
        size = int(64 * 2 ** rng.uniform(0, 14))
        with open(os.path.join(folder, f"part-{f:04}.dat"), "wb") as out:
            out.write(block[:size])
PY

# On the disk before the test, so a cold run does not spend its first seconds
# writing the new files back before it can evict them.
find "$tree" -type f -exec sync {} +

# The window starts on the tree, reading past the cache so the run takes a
# while and the disk's own speeds show.
write_settings "Mask=*.dat\nWorkPath=$tree\nRecurse=1\nCold=${MORVICK_SHOT_COLD:-1}"

start_window 1024x800
xdotool key --clearmodifiers Return   # Info
sleep 4                      # the survey of 16,000 files, with room to spare
xdotool key --clearmodifiers Return   # Start
sleep 0.5
xdotool key --clearmodifiers alt+v s  # View > Speed graph
graph=
for _ in $(seq 50); do
    graph=$(xdotool search --name '^Speed graph - Tolvane Morvick$' 2>/dev/null | head -1) && [[ -n $graph ]] && break
    sleep 0.1
done
[[ -n $graph ]] || { echo "the graph window did not appear" >&2; cat "$work/program.log" >&2; exit 1; }
xdotool windowmove "$graph" 0 0 windowsize "$graph" 900 760 2>/dev/null || true
sleep "${MORVICK_SHOT_WAIT:-20}"   # the test, to its end
# Point at the slowest file drawn (the lowest marker in the files' colour,
# #1E64C8), so the line under the charts names it.
import -window "$graph" "$work/first.png"
spot=$(convert "$work/first.png" txt:- | awk -F'[,: ]+' 'tolower($0) ~ /#1e64c8/ && $2 > 320 && $2 < 600 && $1 > 100 {
    if ($2 > y) { x = $1; y = $2 } } END { if (y) print x + 1, y - 2 }')
if [[ -n $spot ]]; then
    xdotool mousemove --window "$graph" $spot
    sleep 1
fi
mkdir -p "$(dirname "$out")"
import -window "$graph" "$out"
echo "saved $out"
