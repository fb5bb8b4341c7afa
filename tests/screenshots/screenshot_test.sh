#!/usr/bin/env bash
# Runs one of the README's picture scripts (tools/screenshot*.sh) into a
# folder of its own and checks that it wrote a picture with something in it:
# a PNG of a window's size, of more than a handful of colours. Skips (77),
# saying why, where the display tools or, for a script over FUSE, a usable
# /dev/fuse are missing.
#
#   screenshot_test.sh SCRIPT BUILD_DIR [fuse]
set -euo pipefail

script=$1 build=$2 needs=${3:-}

missing=
for tool in Xvfb xauth xdpyinfo xdotool import convert identify; do
    command -v "$tool" >/dev/null || missing+=" $tool"
done
if [[ -n $missing ]]; then
    echo "skipped: missing$missing (tools/packages/test-window.txt)"
    exit 77
fi
if [[ $needs == fuse ]]; then
    if [[ ! -r /dev/fuse || ! -w /dev/fuse ]]; then echo "skipped: no usable /dev/fuse"; exit 77; fi
    if ! command -v fusermount3 >/dev/null; then echo "skipped: no fusermount3 (package fuse3)"; exit 77; fi
    if [[ ! -x $build/tests/shares/morvick-fault-fs ]]; then echo "skipped: no morvick-fault-fs in $build"; exit 77; fi
fi

out_dir=$(mktemp -d)
trap 'rm -rf "$out_dir"' EXIT
out=$out_dir/picture.png
"$script" "$build" "$out"

[[ -s $out ]] || { echo "FAIL: $script wrote no picture" >&2; exit 1; }
read -r format width height colours < <(identify -format '%m %w %h %k\n' "$out" | head -1)
echo "$format ${width}x${height}, $colours colours"
[[ $format == PNG ]] || { echo "FAIL: the picture is $format, not PNG" >&2; exit 1; }
(( width >= 400 && height >= 300 )) || { echo "FAIL: the picture is only ${width}x${height}" >&2; exit 1; }
# A blank or black grab has one colour, a window with text and figures
# hundreds; the least of the pictures has well over 16.
(( colours > 16 )) || { echo "FAIL: the picture has only $colours colours: blank" >&2; exit 1; }
