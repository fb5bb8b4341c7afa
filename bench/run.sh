#!/usr/bin/env bash
# The whole performance suite, unattended, in one command:
#
#   bench/run.sh
#
# Installs the peers when missing (bench/setup.sh), builds a Release
# morvick-cli, the window's bench driver and the limit program in
# build-bench/ (or uses $MORVICK_CLI, $MORVICK_WINDOW_DRIVER,
# $MORVICK_LIMIT and $MORVICK_LIMIT_PARALLEL), makes the trees under $MORVICK_BENCH_DIR (default
# /tmp/morvick-bench; kept between runs), runs bench/suite.py and prints the table of ratios. Exit status 1 when a target
# is missed. Knobs: see bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

bash "$here/setup.sh"

# One Release build holds the CLI and, when Qt6 Widgets is there, the
# window's bench driver (the window's own library, so the same code).
build=${MORVICK_BENCH_BUILD:-$root/build-bench}
if [[ -z ${MORVICK_CLI:-} || -z ${MORVICK_WINDOW_DRIVER:-} ]]; then
    mkdir -p "$build"
    log=$build/bench-build.log
    configure() { cmake -S "$root" -B "$build" -DMORVICK_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release "$@"; }
    window=1
    if ! configure -DMORVICK_BUILD_UI=ON -DMORVICK_BUILD_BENCH=ON >"$log" 2>&1; then
        window=0
        if ! configure -DMORVICK_BUILD_UI=OFF -DMORVICK_BUILD_BENCH=OFF >>"$log" 2>&1; then
            cat "$log" >&2
            exit 2
        fi
    fi
    if [[ -z ${MORVICK_CLI:-} ]]; then
        if ! cmake --build "$build" -j "$(nproc)" --target morvick-cli >>"$log" 2>&1; then
            cat "$log" >&2
            exit 2
        fi
        export MORVICK_CLI=$build/morvick-cli
    fi
    # Without the driver the suite skips the window's figures and says so.
    if [[ -z ${MORVICK_WINDOW_DRIVER:-} && $window == 1 ]]; then
        if cmake --build "$build" -j "$(nproc)" --target morvick-window-bench >>"$log" 2>&1; then
            export MORVICK_WINDOW_DRIVER=$build/morvick-window-bench
        else
            echo "== the window's bench driver did not build (see $log); its figures are skipped" >&2
        fi
    fi
fi

# The limit line: the same work in plain C (bench/limit.c), built with the
# system's compiler at -O2, as a plain program would be.
if [[ -z ${MORVICK_LIMIT:-} ]]; then
    mkdir -p "$build"
    cc -O2 -Wall -Wextra -o "$build/morvick-limit" "$here/limit.c"
    export MORVICK_LIMIT=$build/morvick-limit
fi
# Its form with several threads, for the many-readers figures.
if [[ -z ${MORVICK_LIMIT_PARALLEL:-} ]]; then
    mkdir -p "$build"
    cc -O2 -Wall -Wextra -pthread -o "$build/morvick-limit-parallel" "$here/limit_parallel.c"
    export MORVICK_LIMIT_PARALLEL=$build/morvick-limit-parallel
fi

# The tests' share tools for the many-readers figures, each one source file:
# the FUSE file system that delays its calls and the loopback delay proxy.
# Without them the section skips the share that needs them and says why.
if [[ -z ${MORVICK_FAULT_FS:-} ]] && pkg-config --exists fuse3 2>/dev/null; then
    if c++ -std=c++20 -O2 -Wall -Wextra -o "$build/morvick-fault-fs" "$root/tests/shares/fault_fs.cpp" \
        $(pkg-config --cflags --libs fuse3) -pthread 2>>"$build/bench-build.log"; then
        export MORVICK_FAULT_FS=$build/morvick-fault-fs
    else
        echo "== morvick-fault-fs did not build (see $build/bench-build.log)" >&2
    fi
fi
if [[ -z ${MORVICK_LATENCY_PROXY:-} && -f $root/tests/shares/latency_proxy.cpp ]]; then
    if c++ -std=c++20 -O2 -Wall -Wextra -o "$build/morvick-latency-proxy" "$root/tests/shares/latency_proxy.cpp" \
        -pthread 2>>"$build/bench-build.log"; then
        export MORVICK_LATENCY_PROXY=$build/morvick-latency-proxy
    else
        echo "== the delay proxy did not build (see $build/bench-build.log)" >&2
    fi
fi

exec python3 "$here/suite.py"
