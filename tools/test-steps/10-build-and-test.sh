# The whole project, every test, the window's included.
# packages: build window test-engine test-shares test-deploy test-window
set -euo pipefail
cd "$MORVICK_ROOT"
# Every option this step needs is set here: build/ may have been configured
# by "tools/setup run" with the tests off. Compiled as the package is
# (tools/debian-flags.sh): the tests run the code the package ships, and the
# package's build (25-package.sh) takes this build's objects from ccache.
source tools/debian-flags.sh
cmake -S . -B build -DMORVICK_BUILD_TESTS=ON -DMORVICK_BUILD_CLI=ON -DMORVICK_BUILD_UI=ON -DMORVICK_FUZZ=OFF \
    -DMORVICK_SANITIZE= "${morvick_debian_flags[@]}"
cmake --build build -j "$MORVICK_JOBS"
ctest --test-dir build --output-on-failure --no-tests=error -j "$MORVICK_JOBS"
