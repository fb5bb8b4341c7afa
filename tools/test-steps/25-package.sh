# The Debian package: built with the README's command (tools/package), then
# checked through CTest (tools/package-checks): its contents, lintian with no
# overrides, its programs PIE, dynamic and hardened, the software centre's
# entry, and installed with apt-get, run, and removed; the fleet playbook's
# install of it (deploy/ansible, --tags install); and `tools/setup run`
# without a display.
# packages: build window package test-package test-deploy
set -euo pipefail
cd "$MORVICK_ROOT"
dir=build-deb
bash tools/package "$dir"
debs=("$dir"/morvick_*.deb)
((${#debs[@]} == 1)) || { echo "expected one package in $dir, found: ${debs[*]}" >&2; exit 1; }
[[ $(basename "${debs[0]}") == morvick_1.2-1_amd64.deb ]] || { echo "unexpected package name: ${debs[0]}" >&2; exit 1; }
echo "== $(basename "${debs[0]}"): $(stat -c %s "${debs[0]}") bytes"
cmake -S tools/package-checks -B "$dir/checks" -DMORVICK_DEB="$PWD/${debs[0]}" >/dev/null
ctest --test-dir "$dir/checks" --output-on-failure
