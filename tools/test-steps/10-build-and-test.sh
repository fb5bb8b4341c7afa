# The whole project, every test.
set -euo pipefail
cd "$MORVICK_ROOT"
cmake -S . -B build
cmake --build build -j "$MORVICK_JOBS"
ctest --test-dir build --output-on-failure -j "$MORVICK_JOBS"
