# Morvick taken in by a parent project (parent/) with add_subdirectory:
#
#   check_embed.sh SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER [LAUNCHER]
#
# With Morvick's options as they come, the parent configures, builds its own
# program on the engine and runs it, and Morvick leaves the parent's build
# type, tests, install and CPack alone, and asks for neither Qt nor CLI11 (the
# parent is configured as if it had neither). With Morvick's tests asked for,
# the parent still configures. Says what it found; a failure says why and exits 1.
set -euo pipefail
source_dir=$1 work=$2 generator=$3 cxx=$4 launcher=${5:-}
fail() { echo "embed: $*" >&2; exit 1; }
configure() {
    local dir=$1; shift
    rm -rf "$dir"
    cmake -S "$source_dir/tests/embed/parent" -B "$dir" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
        ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} -DMORVICK_SOURCE_DIR="$source_dir" "$@" \
        >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log" >&2; fail "the parent ${*:-with default options} did not configure"; }
}
mkdir -p "$work"

dir=$work/default
# A parent of a server's build has no Qt and no CLI11: find_package fails
# for both, as if they were not installed.
configure "$dir" -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=TRUE
for front in CLI UI; do
    grep -qx "MORVICK_BUILD_$front:BOOL=OFF" "$dir/CMakeCache.txt" ||
        fail "a parent gets Morvick's front end $front built: $(grep "^MORVICK_BUILD_$front:" "$dir/CMakeCache.txt")"
done
grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$dir/CMakeCache.txt" ||
    fail "the parent's build type was set for it: $(grep '^CMAKE_BUILD_TYPE:' "$dir/CMakeCache.txt")"
[[ ! -e $dir/CPackConfig.cmake ]] || fail "Morvick wrote the parent's CPackConfig.cmake"
grep -qx 'MORVICK_MASTER_PROJECT:BOOL=OFF' "$dir/CMakeCache.txt" || fail "Morvick took itself for the top project"
# Only the parent's target and what it links: the front ends are built and
# tested elsewhere.
cmake --build "$dir" --target embed_survey -j 2 >"$dir.build.log" 2>&1 || { cat "$dir.build.log" >&2; fail "embed_survey did not build"; }
"$dir/embed_survey" || fail "embed_survey failed"
tests=$(cd "$dir" && ctest -N | sed -nE 's/^Total Tests: ([0-9]+)$/\1/p')
[[ $tests == 0 ]] || fail "Morvick added $tests tests to the parent"
# Nothing of Morvick's is installed with the parent (which installs nothing).
cmake --install "$dir" --prefix "$work/prefix" >"$dir.install.log" 2>&1 || { cat "$dir.install.log" >&2; fail "cmake --install failed"; }
[[ -z $(find "$work/prefix" -type f 2>/dev/null) ]] || fail "Morvick installed into the parent's prefix: $(find "$work/prefix" -type f)"
echo "embed: the parent, without Qt or CLI11, built and ran embed_survey on morvick::engine, its build type, tests, install and CPack untouched"

dir=$work/with-tests
configure "$dir" -DMORVICK_BUILD_TESTS=ON
echo "embed: the parent configures with Morvick's tests on"
