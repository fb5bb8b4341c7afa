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

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# 16,000 files from 64 bytes to 1 MiB, evenly spread on a log scale, so the
# scatter spans four decades of size.
tree=$work/Measured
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

# The window starts on the tree, reading past the cache so the run takes a
# while and the disk's own speeds show.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Tolvane" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\nMask=*.dat\nWorkPath=%s\nRecurse=1\nCold=%s\n' "$tree" "${MORVICK_SHOT_COLD:-1}" \
    > "$XDG_CONFIG_HOME/Tolvane/Morvick.conf"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || sleep 1

"$program" >"$work/program.log" 2>&1 &
app_pid=$!
wid=
for _ in $(seq 100); do
    wid=$(xdotool search --name '^Tolvane Morvick  v\.1\.2$' 2>/dev/null | head -1) && [[ -n $wid ]] && break
    sleep 0.1
done
[[ -n $wid ]] || { echo "the window did not appear" >&2; cat "$work/program.log" >&2; exit 1; }

sleep 3                      # the splash hides after about 2.4 s
xdotool windowfocus --sync "$wid" 2>/dev/null || true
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
