# Shared by the screenshot scripts: a work folder cleaned up on exit, the
# window's settings pointing at a tree, a private Xvfb, and the window
# started on it. Sourced, not run; the caller sets `root`, `build` and
# `program`, and uses `work`, `wid` and `app_pid`. A caller that leaves
# something else behind (a mount) defines `cleanup_first`, which runs before
# the window is ended and the work folder removed.

# The pictures show the directory tree from / down to the measured folder,
# and a machine's /tmp holds other programs' folders. Run as root, a script
# takes a mount namespace of its own with an empty tmpfs on /mnt, and
# shown_dir puts its folders there (bound from the work folder, so a read
# past the cache still meets the disk); nothing of it is seen outside the
# script, and it all goes with it. Elsewhere the folders stay in the work
# folder.
if [[ $EUID -eq 0 && -z ${MORVICK_SHOT_PRIVATE:-} ]] && unshare --mount --propagation private true 2>/dev/null; then
    export MORVICK_SHOT_PRIVATE=1
    exec unshare --mount --propagation private \
        bash -c 'mount -t tmpfs -o size=16m,mode=755 tmpfs /mnt && exec bash "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    if declare -F cleanup_first >/dev/null; then cleanup_first || true; fi
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    # Never into a mount that is still there.
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# shown_dir NAME: makes the folder NAME that the picture shows and prints its
# path: /mnt/NAME in a namespace of the script's own, else $work/NAME.
shown_dir() {
    mkdir -p "$work/$1"
    if [[ -n ${MORVICK_SHOT_PRIVATE:-} ]]; then
        mkdir -p "/mnt/$1" && mount --bind "$work/$1" "/mnt/$1" && echo "/mnt/$1"
    else
        echo "$work/$1"
    fi
}

# write_settings LINES: the window's settings file, holding the [General]
# lines given (with \n between them), and its folders.
write_settings() {
    export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_CONFIG_HOME/Tolvane" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    printf '[General]\n%b\n' "$1" > "$XDG_CONFIG_HOME/Tolvane/Morvick.conf"
}

# xvfb_gone WHAT: says WHAT, whether the server still runs, and its log.
xvfb_gone() {
    local alive="still running"
    kill -0 "$xvfb_pid" 2>/dev/null || alive="no longer running"
    echo "$1 (Xvfb, pid $xvfb_pid, $alive); its log:" >&2
    cat "$work/xvfb.log" >&2
}

# start_xvfb WxH: a private display of that size; sets xvfb_pid and DISPLAY.
# False, having said why, when the server does not start or does not answer.
start_xvfb() {
    # The server picks a free display and says which, so scripts run side
    # by side never share one.
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    [[ -s $work/display ]] || { xvfb_gone "Xvfb named no display"; return 1; }
    export DISPLAY=:$(head -1 "$work/display") QT_QPA_PLATFORM=xcb
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    xvfb_gone "Xvfb on $DISPLAY does not answer"
    return 1
}

# start_window WxH: a private display of that size and the window on it;
# sets wid, or exits with the program's log when the window never appears.
start_window() {
    # A server that named its display and then did not answer was seen once
    # on a loaded machine; it is said, and a new one is started, twice at most.
    local try
    for try in 1 2 3; do
        start_xvfb "$1" && break
        ((try < 3)) || exit 1
        kill "$xvfb_pid" 2>/dev/null || true
        echo "starting Xvfb again" >&2
    done

    # Started in the shown folders' parent, so that the folder the window
    # starts in opens no other part of the tree in the picture.
    local started
    started=$(realpath "$program")
    (cd "$(dirname "$tree")" && exec "$started") >"$work/program.log" 2>&1 &
    app_pid=$!
    wid=
    for _ in $(seq 100); do
        wid=$(xdotool search --name '^Tolvane Morvick  v\.1\.2$' 2>/dev/null | head -1) && [[ -n $wid ]] && break
        sleep 0.1
    done
    [[ -n $wid ]] || { xvfb_gone "the window did not appear on $DISPLAY"; cat "$work/program.log" >&2; exit 1; }
    sleep 3                      # the splash hides after about 2.4 s
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
}
