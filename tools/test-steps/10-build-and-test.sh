# The whole project, every test, the window's included.
# packages: build window test-engine test-shares
set -euo pipefail
cd "$MORVICK_ROOT"
# Every option this step needs is set here: build/ may have been configured
# by "tools/setup run" with the tests off.
cmake -S . -B build -DMORVICK_BUILD_TESTS=ON -DMORVICK_BUILD_CLI=ON -DMORVICK_BUILD_UI=ON -DMORVICK_FUZZ=OFF \
    -DMORVICK_SANITIZE=
cmake --build build -j "$MORVICK_JOBS"
ctest --test-dir build --output-on-failure --no-tests=error -j "$MORVICK_JOBS"
