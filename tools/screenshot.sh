#!/usr/bin/env bash
# Starts the window under Xvfb on a generated tree, presses Info and then
# Start from the keyboard, and saves a picture of the window mid-test.
#
#   tools/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
#
# Needs xvfb, xauth, xdotool and imagemagick (tools/packages/test-window.txt).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/screenshot.png}
program=$build/morvick
[[ -x $program ]] || { echo "no $program: build first" >&2; exit 2; }

. "$root/tools/screenshot-common.sh"

# A tree of many middling files, so the test runs long enough to be caught.
tree=$(shown_dir Measured)
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
block = os.urandom(1 << 16)
for d in range(8):
    folder = os.path.join(root, f"Projects {d}", "Reports")
    os.makedirs(folder)
    for f in range(3000):
        size = 4096 + (f * 7919) % 28672
        with open(os.path.join(folder, f"report-{f:04}.dat"), "wb") as out:
            out.write(block[:size])
PY

# On the disk, and read past the cache: a hot read of the tree ends before
# the picture is taken.
find "$tree" -type f -exec sync {} +

# The window starts on the tree: its remembered directory.
write_settings "Mask=*.dat\nWorkPath=$tree\nRecurse=1\nCold=${MORVICK_SHOT_COLD:-1}"

start_window 800x560
xdotool key --clearmodifiers Return   # Info
sleep 5                      # the survey of 24,000 files, with room to spare
xdotool key --clearmodifiers Return   # Start
sleep 0.3
mkdir -p "$(dirname "$out")"
import -window "$wid" "$out"
echo "saved $out"
