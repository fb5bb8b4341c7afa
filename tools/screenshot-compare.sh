#!/usr/bin/env bash
# Reads a generated tree twice with morvick-cli --history, once past the cache
# and once as found, then starts the window under Xvfb on the same history,
# opens View > History, chooses both runs, presses Compare and saves a
# picture of the History window at the size it takes for the comparison.
#
#   tools/screenshot-compare.sh [BUILD_DIR] [OUTPUT_PNG]
#
# Needs xvfb, xauth, xdotool and imagemagick (tools/packages/test-window.txt).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/history-compare.png}
program=$build/morvick
cli=$build/morvick-cli
[[ -x $program ]] || { echo "no $program: build first" >&2; exit 2; }
[[ -x $cli ]] || { echo "no $cli: build first" >&2; exit 2; }

. "$root/tools/screenshot-common.sh"

# 2,400 files from 1 KiB to 128 KiB: enough for the cold read to differ
# from the hot one, little enough that both runs take a few seconds.
tree=$(shown_dir Photos)
python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(11)
block = os.urandom(1 << 17)
for d in range(6):
    folder = os.path.join(root, f"Trip {2019 + d}")
    os.makedirs(folder)
    for f in range(400):
        size = int(1024 * 2 ** rng.uniform(0, 7))
        with open(os.path.join(folder, f"IMG_{f:04}.jpg"), "wb") as out:
            out.write(block[:size])
PY

# The command line's runs land in the history the window lists: both find
# it under XDG_DATA_HOME.
export XDG_DATA_HOME=$work/data
"$cli" --history --cold --mask '*.jpg' "$tree" >"$work/cold.txt" \
    || { echo "the cold run failed" >&2; cat "$work/cold.txt" >&2; exit 1; }
sleep 1                      # the two runs' dates a second apart at least
"$cli" --history --mask '*.jpg' "$tree" >"$work/hot.txt" \
    || { echo "the hot run failed" >&2; cat "$work/hot.txt" >&2; exit 1; }
[[ $(wc -l <"$XDG_DATA_HOME/Tolvane/Morvick/history.jsonl") -eq 2 ]] \
    || { echo "the history does not hold the two runs" >&2; exit 1; }

write_settings "Mask=*.jpg\nWorkPath=$tree\nRecurse=1"

start_window 1400x900
xdotool key --clearmodifiers alt+v h  # View > History...
history=
for _ in $(seq 50); do
    history=$(xdotool search --name '^History$' 2>/dev/null | head -1) && [[ -n $history ]] && break
    sleep 0.1
done
[[ -n $history ]] || { echo "the History window did not appear" >&2; cat "$work/program.log" >&2; exit 1; }
xdotool windowmove "$history" 0 0 2>/dev/null || true
xdotool windowfocus --sync "$history" 2>/dev/null || true
# The list takes the focus; Ctrl+A chooses both runs and Alt+C compares. The
# history is read on a thread of its own, so until the comparison has made
# the window taller (it makes room for the figures) it is asked again.
height() { xdotool getwindowgeometry "$history" | awk '/Geometry:/ { split($2, g, "x"); print g[2] }'; }
first=$(height)
compared=
for _ in $(seq 20); do
    xdotool key --clearmodifiers ctrl+a alt+c
    sleep 0.5
    [[ $(height) -gt $first ]] && { compared=1; break; }
done
[[ -n $compared ]] || { echo "the comparison did not show" >&2; cat "$work/program.log" >&2; exit 1; }
sleep 0.5
mkdir -p "$(dirname "$out")"
import -window "$history" "$out"
echo "saved $out"
