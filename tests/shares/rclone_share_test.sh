#!/usr/bin/env bash
# morvick-cli on an rclone mount, as many users mount their shares: Debian's
# rclone serves a tree over WebDAV on loopback (rclone serve webdav) and
# mounts it through FUSE (rclone mount), started and ended by the test.
#
#   rclone_share_test.sh MORVICK_CLI SCRATCH off|full|readers|killed|stalled
#
#   off      --vfs-cache-mode off: the totals are the tree's, the report names
#            the file system (fuse.rclone) and says what it cannot see of
#            rclone's own cache
#   full     --vfs-cache-mode full: the same, and after the run rclone's cache
#            folder holds the files read, which a second run would read instead
#            of the share: what the report's note warns of
#   readers  four readers at once (-j 4) over the mount: the totals are still
#            the tree's, every file read once
#   killed   the server killed after the listing: every read fails, named with
#            its path and the system's text, and the run ends by itself, exit 1
#            (rclone spends a few seconds on each file, retrying)
#   stalled  the server stopped (SIGSTOP) after the listing: rclone's own
#            time-out (--timeout 5s) fails each read, and the run says so and
#            ends by itself, exit 1, rather than wait for ever
# Skipped (exit 77), saying why, without rclone, /dev/fuse or fusermount.
set -euo pipefail
cli=$1 scratch=$2 mode=$3
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "rclone $mode: $*" >&2; exit 1; }
command -v rclone >/dev/null || skip "rclone not found (package rclone)"
[[ -c /dev/fuse ]] || skip "no /dev/fuse"
command -v fusermount3 >/dev/null || command -v fusermount >/dev/null || skip "no fusermount (package fuse3)"
unmount() { fusermount3 -u "$1" 2>/dev/null || fusermount -u "$1" 2>/dev/null || umount -l "$1" 2>/dev/null || true; }

rm -rf "$scratch" && mkdir -p "$scratch/tree" "$scratch/mnt" "$scratch/cache"
# 120 files in nested folders, sizes from empty to a few reads' worth; 12
# where the server is killed, since rclone spends seconds on each file then.
count=120
[[ $mode == killed ]] && count=12
[[ $mode == stalled ]] && count=4
/usr/bin/python3 - "$scratch/tree" "$count" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(int(sys.argv[2])):
    d = os.path.join(root, f"d{i % 4}", f"s{i % 3}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f {i:03d}.dat"), "wb") as f:
        f.write(os.urandom((i * 7919) % 200000))
PY
server= mounter=
cleanup() {
    [[ -z $server ]] || kill -CONT "$server" 2>/dev/null || true
    unmount "$scratch/mnt"
    [[ -z $mounter ]] || kill "$mounter" 2>/dev/null || true
    [[ -z $server ]] || kill "$server" 2>/dev/null || true
}
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rclone serve webdav --config /dev/null --addr "127.0.0.1:$port" "$scratch/tree" >"$scratch/serve.log" 2>&1 &
server=$!
for ((i = 0; i < 100; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || fail "rclone serve webdav ended: $(tail -n 5 "$scratch/serve.log")"
    sleep 0.1
done
cache_mode=off
[[ $mode == full ]] && cache_mode=full
# Short time-outs and one retry: a dead server is then said within seconds.
rclone mount --config /dev/null ":webdav,url='http://127.0.0.1:$port':" "$scratch/mnt" --vfs-cache-mode "$cache_mode" \
    --cache-dir "$scratch/cache" --low-level-retries 1 --retries 1 --timeout 5s --contimeout 2s --dir-cache-time 1h \
    >"$scratch/mount.log" 2>&1 &
mounter=$!
for ((i = 0; i < 100; i++)); do
    mountpoint -q "$scratch/mnt" && break
    kill -0 "$mounter" 2>/dev/null || fail "rclone mount ended: $(tail -n 5 "$scratch/mount.log")"
    sleep 0.1
done
mountpoint -q "$scratch/mnt" || fail "rclone mount did not mount within 10 s: $(tail -n 5 "$scratch/mount.log")"

field() { /usr/bin/python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
for k in sys.argv[2].split("."): d = d[k]
print(d)' "$@"; }
"$cli" --quiet --json -- "$scratch/tree" >"$scratch/local.json" || fail "the local run failed"
want=$(field "$scratch/local.json" processed_bytes)
files=$(field "$scratch/local.json" processed_files)

case $mode in
off | full | readers)
    threads=1
    [[ $mode == readers ]] && threads=4
    status=0
    "$cli" --quiet --json -j "$threads" -- "$scratch/mnt" >"$scratch/run.json" 2>"$scratch/run.err" || status=$?
    ((status == 0)) || fail "exit $status: $(head -n 5 "$scratch/run.err")"
    [[ $(field "$scratch/run.json" processed_bytes) == "$want" && $(field "$scratch/run.json" processed_files) == "$files" ]] ||
        fail "read $(field "$scratch/run.json" processed_files) files, $(field "$scratch/run.json" processed_bytes) bytes; the tree has $files, $want"
    [[ $(field "$scratch/run.json" method.fs_type) == fuse.rclone ]] || fail "file system $(field "$scratch/run.json" method.fs_type)"
    note=$(field "$scratch/run.json" method.client_cache)
    [[ $note == "rclone's mount: "*"local disk"* ]] || fail "no note of rclone's own cache: $note"
    # Into a file first: grep -q leaves at its first match, and the report's
    # write after it would end the pipeline on a broken pipe.
    "$cli" --quiet -- "$scratch/mnt" >"$scratch/run.txt" 2>"$scratch/run.err" || fail "exit $?: $(head -n 5 "$scratch/run.err")"
    grep -q "^Client cache:   rclone's mount" "$scratch/run.txt" || fail "the text report has no Client cache line"
    if [[ $mode == full ]]; then
        held=$(du -sb "$scratch/cache" | cut -f1)
        ((held >= want)) || fail "rclone's cache holds $held bytes after the run, less than the $want read"
        echo "rclone's cache folder holds $held bytes after reading $want: a second run would read it"
    fi
    echo "rclone ($cache_mode, $threads readers): $files files, $want bytes as on the disk; note: $note"
    ;;
killed | stalled)
    ls -R "$scratch/mnt" >/dev/null  # the listing is rclone's to keep (--dir-cache-time)
    if [[ $mode == killed ]]; then
        kill "$server" && wait "$server" 2>/dev/null || true
        server=
    else
        kill -STOP "$server"
    fi
    status=0
    began=$SECONDS
    timeout 150 "$cli" --quiet --json -- "$scratch/mnt" >"$scratch/run.json" 2>"$scratch/run.err" || status=$?
    took=$((SECONDS - began))
    ((status == 1)) || fail "exit $status with the server gone (1 expected): $(head -n 5 "$scratch/run.err")"
    failures=$(field "$scratch/run.json" failures)
    ((failures > 0)) || fail "no failure counted with the server gone"
    named=$(grep -c "^morvick-cli: cannot .* '$scratch/mnt/.*': " "$scratch/run.err" || true)
    ((named >= failures)) || fail "$failures failures, $named named with path and cause: $(head -n 3 "$scratch/run.err")"
    [[ $(field "$scratch/run.json" partial) == False ]] || fail "the run did not end by itself"
    echo "server $mode: $failures failures, each named ($(head -n 1 "$scratch/run.err")), exit 1 after $took s"
    ;;
*) fail "unknown mode" ;;
esac
