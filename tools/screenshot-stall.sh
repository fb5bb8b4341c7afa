#!/usr/bin/env bash
# Mounts a small tree through the tests' FUSE file system with one file whose
# read never answers, starts the window under Xvfb on it, presses Info and
# Start, waits while the read hangs and saves a picture of the window with
# its "No answer for N s" panel. The daemon is killed and the mount undone on
# the way out, whatever happened.
#
#   tools/screenshot-stall.sh [BUILD_DIR] [OUTPUT_PNG]
#
# Needs xvfb, xauth, xdotool and imagemagick (tools/packages/test-window.txt),
# fuse3 and a usable /dev/fuse, and a build with the tests (for
# morvick-fault-fs).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/stall.png}
program=$build/morvick
fault_fs=$build/tests/shares/morvick-fault-fs
[[ -x $program ]] || { echo "no $program: build first" >&2; exit 2; }
[[ -x $fault_fs ]] || { echo "no $fault_fs: build with -DMORVICK_BUILD_TESTS=ON" >&2; exit 2; }
[[ -r /dev/fuse && -w /dev/fuse ]] || { echo "no usable /dev/fuse" >&2; exit 2; }
command -v fusermount3 >/dev/null || { echo "no fusermount3 (package fuse3)" >&2; exit 2; }

fs_pid=
mnt=
# The daemon goes first: that ends the hanging read, so nothing waits on the
# mount when it is undone.
cleanup_first() {
    if [[ -n $fs_pid ]]; then
        kill -KILL "$fs_pid" 2>/dev/null || true
        wait "$fs_pid" 2>/dev/null || true
    fi
    # A mount whose daemon is gone is still listed, though mountpoint(1)
    # cannot tell it ("Transport endpoint is not connected").
    if [[ -n $mnt ]] && grep -qF " $mnt " /proc/self/mounts; then
        fusermount3 -u -z "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
    fi
}

. "$root/tools/screenshot-common.sh"

# The start folder's own files are read first and then its folders', so the
# run reads the 300 photos and then hangs on the one file in Edited.
source_tree=$work/source
python3 - "$source_tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(5)
block = os.urandom(1 << 19)
os.makedirs(os.path.join(root, "Edited"))
for f in range(300):
    size = int(16384 * 2 ** rng.uniform(0, 5))
    with open(os.path.join(root, f"DSC_{f:04}.jpg"), "wb") as out:
        out.write(block[:size])
with open(os.path.join(root, "Edited", "DSC_0413.jpg"), "wb") as out:
    out.write(block)
PY

mnt=$(shown_dir photos)  # the share's mount point
tree=$mnt
"$fault_fs" --delay-us 2000 "$source_tree" "$mnt" "op=read,path=/Edited/DSC_0413.jpg,stall" \
    2>"$work/fault-fs.log" &
fs_pid=$!
for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
mountpoint -q "$mnt" || { echo "morvick-fault-fs did not mount" >&2; cat "$work/fault-fs.log" >&2; exit 1; }

write_settings "Mask=*.jpg\nWorkPath=$mnt\nRecurse=1"

start_window 800x560
xdotool key --clearmodifiers Return   # Info
sleep 4                      # the survey of 301 files, with room to spare
xdotool key --clearmodifiers Return   # Start
for _ in $(seq 200); do grep -q '^stalled read' "$work/fault-fs.log" && break; sleep 0.1; done
grep -q '^stalled read' "$work/fault-fs.log" \
    || { echo "the read did not reach the stalled file" >&2; cat "$work/program.log" >&2; exit 1; }
sleep "${MORVICK_SHOT_WAIT:-12}"   # past the 5 s after which the panel shows
mkdir -p "$(dirname "$out")"
import -window "$wid" "$out"
echo "saved $out"
