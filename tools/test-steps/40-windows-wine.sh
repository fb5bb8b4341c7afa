# The Windows build: cross-compiled with mingw-w64, the engine's tests and the
# Windows-only tests run under Wine through CTest, morvick-cli.exe built and
# started once. Wine gets a prefix of its own inside the build folder.
set -euo pipefail
cd "$MORVICK_ROOT"
dir=build-win
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DMORVICK_BUILD_UI=OFF
cmake --build "$dir" -j "$MORVICK_JOBS"

export WINEPREFIX="$MORVICK_ROOT/$dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompts on a fresh prefix
wine=$(command -v wine || command -v wine64)

# wineserver outlives the programs it serves and keeps the pipes it inherited;
# started detached here, it holds none of ctest's, so ctest does not wait on it.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
setsid wineserver -p </dev/null >/dev/null 2>&1 &
setsid "$wine" wineboot -i </dev/null >/dev/null 2>&1

# The CLI starts, lists a folder and exits 0.
timeout 120 "$wine" "$dir/morvick-cli.exe" --quiet --no-recurse 'Z:\etc' </dev/null >"$dir/cli-smoke.txt"
echo "morvick-cli.exe ran: $(head -n 1 "$dir/cli-smoke.txt")"

ctest --test-dir "$dir" --output-on-failure -j "$MORVICK_JOBS" --timeout 300
