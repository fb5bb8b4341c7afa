# The engine and CLI tests again under ThreadSanitizer, then AddressSanitizer
# with UBSan; the window is left out (Qt is not built with sanitizers).
# packages: build test-engine test-shares
set -euo pipefail
cd "$MORVICK_ROOT"
for san in thread "address;undefined"; do
    dir="build-san-${san//;/-}"
    cmake -S . -B "$dir" -DMORVICK_BUILD_UI=OFF -DMORVICK_BUILD_CLI=ON -DMORVICK_BUILD_TESTS=ON -DMORVICK_FUZZ=OFF \
        -DMORVICK_SANITIZE="$san" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$dir" -j "$MORVICK_JOBS"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$MORVICK_JOBS"
done
