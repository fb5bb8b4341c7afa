#!/usr/bin/env bash
# Pictures of the main window on screens of 1280x800, 1024x768 and 800x600
# at the display scales 1, 1.5 and 2, each the whole screen so that where the
# window lies shows, and a check on each: the window lies inside the screen,
# and the window tests' check of what text is cut (window_screens_tests)
# passes on that display.
#
#   tools/screenshot-screens.sh [BUILD_DIR] [OUTPUT_DIR]
#
# Writes OUTPUT_DIR/main-WxH-at-S.png (BUILD_DIR/screens by default). Needs xvfb,
# xauth, xdotool and imagemagick (tools/packages/test-window.txt); exits 77,
# saying why, where they are missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
out_dir=${2:-$build/screens}
program=$build/morvick
check=$build/tests/window/window_screens_tests

if [[ ${1:-} != --one ]]; then
    for tool in Xvfb xauth xdpyinfo xdotool import; do
        command -v "$tool" >/dev/null || { echo "skipped: no $tool (tools/packages/test-window.txt)"; exit 77; }
    done
    [[ -x $program ]] || { echo "no $program: build first" >&2; exit 2; }
    mkdir -p "$out_dir"
    failed=0
    for screen in 1280x800 1024x768 800x600; do
        for scale in 1 1.5 2; do
            if ! bash "${BASH_SOURCE[0]}" --one "$build" "$screen" "$scale" "$out_dir/main-$screen-at-$scale.png"; then
                echo "FAIL: $screen at scale $scale" >&2
                failed=1
            fi
        done
    done
    exit $failed
fi

build=$2 screen=$3 scale=$4 out=$5
program=$build/morvick
check=$build/tests/window/window_screens_tests
. "$root/tools/screenshot-common.sh"

# A small tree, one folder deep enough for the tree's names to run past it.
tree=$(shown_dir Measured)
deep="$tree/Projects/Customer archive/Photographs 2026/Raw/Large"
mkdir -p "$deep"
for i in 1 2 3; do head -c 40000 /dev/urandom > "$deep/picture-$i.raw"; done
write_settings "Mask=*.*\nWorkPath=$deep\nRecurse=1"

export QT_SCALE_FACTOR=$scale
start_window "$screen"
xdotool key --clearmodifiers Return   # Info
sleep 1
import -window root "$out"

# Without a window manager the frame is the window's own edge.
eval "$(xdotool getwindowgeometry --shell "$wid")"
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
echo "$screen at $scale: the window at $X,$Y, ${WIDTH}x$HEIGHT on ${sw}x$sh; $out"
if (( X < 0 || Y < 0 || X + WIDTH > sw || Y + HEIGHT > sh )); then
    echo "FAIL: the window runs past the screen" >&2
    exit 1
fi
if [[ -x $check ]]; then
    # The same display and scale, the windows' own check of what is cut.
    "$check" >"$work/check.log" 2>&1 || { cat "$work/check.log" >&2; exit 1; }
    grep -E '^Totals' "$work/check.log"
fi
