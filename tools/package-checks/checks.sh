# One check of the Debian packages, run by CTest (see CMakeLists.txt here):
#
#   checks.sh CHECK DEB WORK_DIR [MORE_DEBS...]
#
# DEB is the package checked (morvick-cli_*.deb or morvick_*.deb); install
# and remove take the other one after it, since the window's needs the
# command line's.
# Says what it found on stdout; a failure says why on stderr and exits 1.
set -euo pipefail
check=$1 deb=$2 work=$3
more_debs=("${@:4}")
package=$(dpkg-deb -f "$deb" Package)
rm -rf "$work" && mkdir -p "$work"
fail() { echo "$check: $*" >&2; exit 1; }
as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

case $check in
contents)
    dpkg-deb -c "$deb" | awk '{print $1, $2, $NF}' >"$work/list"
    # The command line's package holds nothing of the window, so that a
    # server or a fleet's host installs no graphical library; the window's
    # holds the window and its entries and takes the command line from its
    # package.
    case $package in
    morvick-cli)
        wants=(./usr/bin/morvick-cli ./usr/share/man/man1/morvick-cli.1.gz
               ./usr/share/metainfo/com.tolvane.MorvickCli.metainfo.xml)
        unwanted='/usr/bin/morvick$|/applications/|/icons/|/man1/morvick\.1|com\.tolvane\.Morvick\.metainfo'
        libs=(libc6 libstdc++6) ;;
    morvick)
        wants=(./usr/bin/morvick ./usr/share/applications/morvick.desktop
               ./usr/share/icons/hicolor/scalable/apps/morvick.svg
               ./usr/share/metainfo/com.tolvane.Morvick.metainfo.xml ./usr/share/man/man1/morvick.1.gz)
        unwanted='/usr/bin/morvick-cli$|/man1/morvick-cli\.1|MorvickCli'
        libs=(libc6 libstdc++6 libqt6widgets6 libqt6charts6 morvick-cli) ;;
    *) fail "$deb is of an unknown package: $package" ;;
    esac
    for want in "${wants[@]}" ./usr/share/doc/$package/copyright ./usr/share/doc/$package/changelog.Debian.gz; do
        grep -q " $want\$" "$work/list" || fail "no $want in $deb"
    done
    ! grep -E "$unwanted" "$work/list" >"$work/unwanted" || fail "$deb holds what the other package has: $(cat "$work/unwanted")"
    # Nothing is built in a way lintian must be told to let pass.
    ! grep -q '/lintian/overrides/' "$work/list" || fail "$deb carries a lintian override: $(grep '/lintian/' "$work/list")"
    # Everything belongs to root, programs 0755, data 0644, folders 0755.
    awk '$2 != "root/root" {print "owner:", $0} $1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" {print "mode:", $0}
         $1 ~ /^d/ && $1 != "drwxr-xr-x" {print "mode:", $0}' "$work/list" >"$work/odd"
    [[ ! -s $work/odd ]] || fail "odd owners or modes: $(cat "$work/odd")"
    dpkg-deb -x "$deb" "$work/root"
    for exe in "$work"/root/usr/bin/*; do
        file -b "$exe" | grep -q ', stripped' || fail "/usr/bin/${exe##*/} is not stripped"
    done
    # The dependencies are what dpkg-shlibdeps found (the C++ run-time, and
    # Qt with its charts for the window's speed graph), and the window's
    # package needs the command line's of its own version.
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in "${libs[@]}"; do
        [[ $depends =~ (^|, )"$lib"( |,|$) ]] || fail "Depends lacks $lib: $depends"
    done
    if [[ $package == morvick ]]; then
        version=$(dpkg-deb -f "$deb" Version)
        [[ $depends =~ (^|, )"morvick-cli (= $version)"(,|$) ]] || fail "Depends does not ask for morvick-cli (= $version): $depends"
    elif grep -qiE 'qt' <<<"$depends"; then
        fail "the command line's package depends on Qt: $depends"
    fi
    echo "$package: $(wc -l <"$work/list") entries as expected; Depends: $depends"
    ;;
no_qt)
    # What installing the command line's package pulls in, asked of apt as for
    # a machine with nothing installed (an empty dpkg status: less than any
    # minimal Debian 12, so every dependency it has is listed), from the
    # machine's own package lists: no Qt, nor anything graphical.
    : >"$work/status"
    apt-get -s -q -o Dir::State::status="$work/status" -o Debug::NoLocking=1 install --no-install-recommends \
        "$deb" >"$work/simulated" 2>&1 || fail "apt-get could not plan the install: $(tail -n 20 "$work/simulated")"
    grep '^Inst ' "$work/simulated" | awk '{print $2}' >"$work/pulled"
    grep -qx "$package" "$work/pulled" || fail "the plan does not install $package: $(cat "$work/simulated")"
    ! grep -iE 'qt|libx11|libgl|wayland|xcb|fontconfig' "$work/pulled" >"$work/graphical" ||
        fail "installing $package pulls graphical packages: $(paste -sd ' ' "$work/graphical")"
    echo "installing $package on an empty system pulls $(wc -l <"$work/pulled") packages, none of Qt: $(paste -sd ' ' "$work/pulled")"
    ;;
lintian)
    # lintian exits non-zero on an error; warnings are printed and allowed.
    # Overrides are ignored (--no-override): the package must pass as it is.
    status=0
    lintian --no-override --info --display-info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
    cat "$work/lintian.txt"
    echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors," \
         "$(grep -c '^W:' "$work/lintian.txt" || true) warnings, $(grep -c '^I:' "$work/lintian.txt" || true) infos"
    ((status == 0)) || fail "lintian failed (exit $status)"
    ;;
hardening)
    # Both programs built as Debian builds its own (dpkg-buildflags with
    # hardening=+all): position-independent and dynamically linked through
    # the system's loader, relocations read-only and bound at start (RELRO,
    # BIND_NOW), the stack protector and the C library's checked (_FORTIFY_SOURCE)
    # calls. Read from the headers and the dynamic symbols, which stripping keeps.
    dpkg-deb -x "$deb" "$work/root"
    for f in "$work"/root/usr/bin/*; do
        exe=${f##*/}
        readelf -hW "$f" >"$work/$exe.header" && readelf -lW "$f" >"$work/$exe.segments" &&
            readelf -dW "$f" >"$work/$exe.dynamic" && readelf --dyn-syms -W "$f" >"$work/$exe.symbols" ||
            fail "readelf could not read /usr/bin/$exe"
        grep -qE '^ +Type: +DYN ' "$work/$exe.header" || fail "/usr/bin/$exe is not position-independent: $(grep Type: "$work/$exe.header")"
        grep -qE '^ +INTERP ' "$work/$exe.segments" || fail "/usr/bin/$exe has no INTERP header: not dynamically linked"
        grep -q 'Requesting program interpreter: /lib64/ld-linux-x86-64.so.2' "$work/$exe.segments" ||
            fail "/usr/bin/$exe does not name the system's loader"
        grep -qE '\(NEEDED\).*\[libc\.so\.6\]' "$work/$exe.dynamic" || fail "/usr/bin/$exe is not linked to the shared libc"
        grep -qE '\(FLAGS_1\).* PIE' "$work/$exe.dynamic" || fail "/usr/bin/$exe lacks the PIE flag"
        grep -qE '^ +GNU_RELRO ' "$work/$exe.segments" || fail "/usr/bin/$exe has no RELRO segment (-z relro)"
        grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' "$work/$exe.dynamic" || fail "/usr/bin/$exe is not bound at start (-z now)"
        grep -qE ' __stack_chk_fail(@|$)' "$work/$exe.symbols" || fail "/usr/bin/$exe calls no stack protector check"
        checked=$(grep -oE ' __[a-z0-9_]+_chk(@|$)' "$work/$exe.symbols" | grep -v __stack_chk_fail | tr -d ' @' | sort -u | paste -sd ' ')
        [[ -n $checked ]] || fail "/usr/bin/$exe calls none of the C library's checked functions (_FORTIFY_SOURCE)"
        file -b "$f" | grep -q 'pie executable.*dynamically linked' || fail "file(1) says of /usr/bin/$exe: $(file -b "$f")"
        echo "/usr/bin/$exe: PIE, dynamic, RELRO, BIND_NOW, stack protector, checked calls: $checked"
    done
    ;;
metainfo)
    dpkg-deb -x "$deb" "$work/root"
    appstreamcli validate --no-net --explain "$work"/root/usr/share/metainfo/*.metainfo.xml
    ;;
install)
    # Waits for another apt or dpkg (an unattended upgrade) rather than fail.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 --reinstall \
        "$deb" "${more_debs[@]}"
    for p in $package $(for d in "${more_debs[@]}"; do dpkg-deb -f "$d" Package; done); do
        dpkg-query -W -f='${Status} ${Version}\n' "$p" | grep -q '^install ok installed 1.2-1$' ||
            fail "$p 1.2-1 is not installed after apt-get install"
    done
    ;;
remove)
    # The command line's package goes with the window's, which needs it.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 morvick-cli
    for p in morvick morvick-cli; do
        ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q ' installed$' || fail "$p still installed after purge"
    done
    [[ ! -e /usr/bin/morvick-cli && ! -e /usr/bin/morvick ]] || fail "a program is still there after purge"
    ;;
version)
    [[ $(command -v morvick-cli) == /usr/bin/morvick-cli ]] || fail "morvick-cli on the path is $(command -v morvick-cli)"
    out=$(morvick-cli --version)
    echo "$out"
    [[ $out =~ ^morvick-cli\ 1\.2( \(.+\))?$ ]] || fail "unexpected version text: $out"
    ;;
manpage)
    page=$(man -w morvick-cli) || fail "man -w morvick-cli found no page"
    echo "$page"
    [[ $page == /usr/share/man/man1/morvick-cli.1.gz ]] || fail "the page found is $page"
    MANWIDTH=80 man morvick-cli 2>"$work/warnings" | grep -q -- '--no-recurse' || fail "the page does not render"
    ;;
cli_run)
    mkdir -p "$work/tree/sub" && printf '0123456789' >"$work/tree/a.txt" && printf '01234' >"$work/tree/sub/b.txt"
    /usr/bin/morvick-cli --quiet --json "$work/tree" >"$work/out.json"
    grep -qE '"processed_bytes": 15,?$' "$work/out.json" || fail "unexpected report: $(cat "$work/out.json")"
    echo "the installed morvick-cli read 2 files, 15 bytes"
    ;;
window)
    # The window runs until it is closed; it must come up and stay up (past the
    # splash) without a crash, then end on the signal sent to it.
    export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    /usr/bin/morvick >"$work/window.log" 2>&1 &
    pid=$!
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        status=0; wait "$pid" || status=$?
        fail "the window ended by itself (exit $status): $(cat "$work/window.log")"
    fi
    kill -TERM "$pid"
    status=0; wait "$pid" || status=$?
    ((status == 128 + 15)) || fail "the window ended with $status, not on SIGTERM: $(cat "$work/window.log")"
    echo "the installed window ran for 3 s on the offscreen platform"
    ;;
ansible_install)
    # The fleet playbook's install (deploy/ansible, --tags install) on hosts
    # without the package: this machine, after the removal above, as three
    # inventory hosts at once, which race for the dpkg lock and must wait
    # for it. It must install the command line's .deb it is given (and
    # nothing of the window), and a second run must find the program and
    # change nothing.
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    command -v ansible-playbook >/dev/null || fail "ansible-playbook not found (package ansible-core)"
    [[ $package == morvick-cli ]] || fail "the fleet installs morvick-cli, not $package"
    [[ ! -e /usr/bin/morvick-cli ]] || fail "morvick-cli is installed already: nothing to install"
    printf '[defaults]\nforks = 3\n' >"$work/ansible.cfg"
    printf '%s\n' '[morvick]' h0 h1 h2 '[morvick:vars]' ansible_connection=local \
        ansible_python_interpreter=/usr/bin/python3 "morvick_deb=$deb" morvick_become=false >"$work/inventory.ini"
    playbook() {
        ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible-home ANSIBLE_LOCAL_TEMP=$work/tmp \
            ANSIBLE_REMOTE_TEMP=$work/tmp ANSIBLE_NOCOLOR=1 ansible-playbook -i "$work/inventory.ini" --tags install \
            "$root/deploy/ansible/fleet.yml" >"$work/$1.log" 2>&1 ||
            fail "the playbook's install failed: $(tail -n 30 "$work/$1.log")"
    }
    playbook first
    status=0
    dpkg-query -W -f='${Status} ${Version}\n' morvick-cli | grep -q '^install ok installed 1.2-1$' || status=1
    [[ $(command -v morvick-cli) == /usr/bin/morvick-cli ]] || status=1
    ! dpkg-query -W -f='${Status}\n' morvick 2>/dev/null | grep -q ' installed$' || status=3
    if ((status == 0)); then
        playbook again
        for h in h0 h1 h2; do grep -qE "^$h +: ok=[0-9]+ +changed=0 " "$work/again.log" || status=2; done
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 morvick-cli >/dev/null
    ((status != 1)) || fail "the playbook did not install morvick-cli 1.2-1: $(tail -n 30 "$work/first.log")"
    ((status != 2)) || fail "a second run, with the program there, changed something: $(tail -n 30 "$work/again.log")"
    ((status != 3)) || fail "the playbook installed the window's package too"
    grep -E '^h[0-2] +:' "$work/first.log"
    echo "the playbook installed $(basename "$deb") on three hosts of one machine at once, and left it be once there"
    ;;
setup_run)
    # Not the package, but how a new user starts: `tools/setup run` on a
    # machine without a display says so and measures with morvick-cli.
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    mkdir -p "$work/tree" && printf '0123456789' >"$work/tree/a.txt"
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$root/tools/setup" run tree) >"$work/out" 2>"$work/err" ||
        fail "tools/setup run failed: $(tail -n 20 "$work/err")"
    grep -q "^No display .*morvick-cli on $work/tree instead" "$work/err" || fail "no one-line notice: $(tail -n 5 "$work/err")"
    grep -qE '^Processed: +0 +1 +10 ' "$work/out" || fail "not the CLI's report: $(cat "$work/out")"
    grep "^No display" "$work/err"
    ;;
*)
    fail "unknown check"
    ;;
esac
