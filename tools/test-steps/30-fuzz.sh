# A short libFuzzer run of every fuzz target (about ten seconds each), built
# with clang in its own folder. An input that makes a target fail is copied
# into tests/fuzz/corpus/<target>/, where the ordinary test runs replay it
# from then on; commit it with the fix.
# packages: build test-fuzz
set -euo pipefail
cd "$MORVICK_ROOT"
seconds=${MORVICK_FUZZ_SECONDS:-10}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DMORVICK_FUZZ=ON -DMORVICK_BUILD_CLI=OFF -DMORVICK_BUILD_UI=OFF \
    -DMORVICK_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$dir" -j "$MORVICK_JOBS"

status=0
for exe in "$dir"/fuzz/fuzz_*; do
    target=${exe##*/fuzz_}
    saved=tests/fuzz/corpus/$target
    scratch=$dir/corpus/$target
    found=$dir/found/$target
    mkdir -p "$saved" "$scratch" "$found"
    echo "== fuzz $target (${seconds}s)"
    if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
            -artifact_prefix="$found/" "$scratch" "$saved" 2>"$dir/$target.log"; then
        tail -n 40 "$dir/$target.log"
        for f in "$found"/*; do
            [[ -f $f ]] || continue
            cp "$f" "$saved/"
            echo "== saved $saved/$(basename "$f") as a regression input"
        done
        status=1
    else
        grep -E '^stat::number_of_executed_units' "$dir/$target.log" || true
    fi
done
exit $status
