# The Windows build: cross-compiled with mingw-w64, the engine's tests and the
# Windows-only tests run under Wine through CTest, morvick-cli.exe built and
# started once. Wine gets a prefix of its own inside the build folder.
# packages: test-windows
set -euo pipefail
cd "$MORVICK_ROOT"
dir=build-win
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DMORVICK_BUILD_UI=OFF \
    -DMORVICK_BUILD_CLI=ON -DMORVICK_BUILD_TESTS=ON -DMORVICK_SANITIZE= -DMORVICK_FUZZ=OFF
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

# The CLI, started as a user would: on a folder whose name no 8-bit code page
# holds (its argument must reach the program intact), and refusing --cold,
# which Windows cannot honour.
export LANG=C.UTF-8  # how Wine decodes the command line it is given
smoke="$MORVICK_ROOT/$dir/cli-smoke"
rm -rf "$smoke" && mkdir -p "$smoke/Каталог" && printf '0123456789' >"$smoke/Каталог/файл.txt"
timeout 120 "$wine" "$dir/morvick-cli.exe" --quiet --json "Z:${smoke//\//\\}\\Каталог" </dev/null >"$dir/cli-smoke.json"
for want in '"total_files": 1,?$' '"processed_bytes": 10,?$'; do
    tr -d '\r' <"$dir/cli-smoke.json" | grep -qE "$want" || { echo "morvick-cli.exe: no $want in:" >&2; cat "$dir/cli-smoke.json" >&2; exit 1; }
done
echo "morvick-cli.exe listed and read a file in a folder named Каталог"
if timeout 120 "$wine" "$dir/morvick-cli.exe" --cold "Z:\\" </dev/null >/dev/null 2>&1; then
    echo "morvick-cli.exe accepted --cold, which it cannot honour on Windows" >&2
    exit 1
fi

# A Wine process now and then hangs after its program has returned (the
# test's own verdict printed, the process never gone); such an entry is run
# once more. A test that hangs in its own code hangs both times and fails.
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$MORVICK_JOBS" --repeat after-timeout:2

# The zip a Windows user downloads (cmake/packaging.cmake), unpacked, and its
# exe run once on the folder above.
(cd "$dir" && cpack -G ZIP)
zip=$MORVICK_ROOT/$dir/morvick-cli-1.2-win64.zip
unpacked=$MORVICK_ROOT/$dir/zip-check
rm -rf "$unpacked" && mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
for f in morvick-cli.exe README.txt LICENSE.txt; do
    [[ -f $unpacked/morvick-cli-1.2-win64/$f ]] || { echo "$zip lacks morvick-cli-1.2-win64/$f" >&2; exit 1; }
done
timeout 120 "$wine" "$unpacked/morvick-cli-1.2-win64/morvick-cli.exe" --quiet --json "Z:${smoke//\//\\}\\Каталог" \
    </dev/null >"$dir/zip-smoke.json"
tr -d '\r' <"$dir/zip-smoke.json" | grep -qE '"processed_bytes": 10,?$' ||
    { echo "the zipped morvick-cli.exe did not read the file:" >&2; cat "$dir/zip-smoke.json" >&2; exit 1; }
echo "$(basename "$zip") ($(stat -c %s "$zip") bytes): its morvick-cli.exe read the file under Wine"
