#!/usr/bin/env bash
# The whole performance suite, unattended, in one command:
#
#   bench/run.sh
#
# Installs the peers when missing (bench/setup.sh), builds a Release
# morvick-cli in build-bench/ (or uses $MORVICK_CLI), makes the trees under
# $MORVICK_BENCH_DIR (default /tmp/morvick-bench; kept between runs), runs
# bench/suite.py and prints the table of ratios. Exit status 1 when a target
# is missed. Knobs: see bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

bash "$here/setup.sh"

if [[ -z ${MORVICK_CLI:-} ]]; then
    build=${MORVICK_BENCH_BUILD:-$root/build-bench}
    mkdir -p "$build"
    if ! { cmake -S "$root" -B "$build" -DMORVICK_BUILD_TESTS=OFF -DMORVICK_BUILD_UI=OFF \
               -DCMAKE_BUILD_TYPE=Release &&
           cmake --build "$build" -j "$(nproc)" --target morvick-cli; } >"$build/bench-build.log" 2>&1; then
        cat "$build/bench-build.log" >&2
        exit 2
    fi
    export MORVICK_CLI=$build/morvick-cli
fi
# The window is measured only when it has been built, by whoever builds it.
export MORVICK_WINDOW=${MORVICK_WINDOW:-$root/build/morvick}

exec python3 "$here/suite.py"
