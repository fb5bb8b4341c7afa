# The Debian packages (morvick-cli and the window's, morvick): built with the
# README's command (tools/package), then checked through CTest
# (tools/package-checks): their contents, lintian with no
# overrides, their programs PIE, dynamic and hardened, the software centre's
# entry, and installed with apt-get, run, and removed; the fleet playbook's
# install of morvick-cli on three hosts of one machine (deploy/ansible, --tags install); and `tools/setup run`
# without a display.
# packages: build window package test-package test-deploy
set -euo pipefail
cd "$MORVICK_ROOT"
dir=build-deb
bash tools/package "$dir"
# Two packages from the one command: the command line's, for servers and
# fleets, and the window's, which needs it.
for name in morvick-cli_1.2-1_amd64.deb morvick_1.2-1_amd64.deb; do
    [[ -f $dir/$name ]] || { echo "no $name in $dir: $(ls "$dir"/*.deb 2>/dev/null)" >&2; exit 1; }
    echo "== $name: $(stat -c %s "$dir/$name") bytes"
done
debs=("$dir"/*.deb)
((${#debs[@]} == 2)) || { echo "expected two packages in $dir, found: ${debs[*]}" >&2; exit 1; }
cmake -S tools/package-checks -B "$dir/checks" -DMORVICK_CLI_DEB="$PWD/$dir/morvick-cli_1.2-1_amd64.deb" \
    -DMORVICK_DEB="$PWD/$dir/morvick_1.2-1_amd64.deb" >/dev/null
ctest --test-dir "$dir/checks" --output-on-failure
