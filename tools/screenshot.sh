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

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A tree of many middling files, so the test runs long enough to be caught.
tree=$work/Measured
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

# The window starts on the tree: its remembered directory.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Tolvane" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\nMask=*.dat\nWorkPath=%s\nRecurse=1\n' "$tree" > "$XDG_CONFIG_HOME/Tolvane/Morvick.conf"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 800x560x24 -nolisten tcp >/dev/null 2>&1 &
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
sleep 5                      # the survey of 24,000 files, with room to spare
xdotool key --clearmodifiers Return   # Start
sleep 0.3
mkdir -p "$(dirname "$out")"
import -window "$wid" "$out"
echo "saved $out"
