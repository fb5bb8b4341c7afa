# The engine and CLI tests again under ThreadSanitizer, then AddressSanitizer
# with UBSan; the window is left out (Qt is not built with sanitizers).
# Compiled at -O1 with line tables only (-g1): the sanitizers need no more
# for their reports (function, file and line of each frame), and it halves
# their compile time against -O2 -g (44 against 22 s of CPU for
# tests/worker_test.cpp under ASan and UBSan).
# packages: build test-engine test-shares test-deploy
set -euo pipefail
cd "$MORVICK_ROOT"
for san in thread "address;undefined"; do
    dir="build-san-${san//;/-}"
    cmake -S . -B "$dir" -DMORVICK_BUILD_UI=OFF -DMORVICK_BUILD_CLI=ON -DMORVICK_BUILD_TESTS=ON -DMORVICK_FUZZ=OFF \
        -DMORVICK_SANITIZE="$san" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
    cmake --build "$dir" -j "$MORVICK_JOBS"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$MORVICK_JOBS"
done
