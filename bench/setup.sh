#!/usr/bin/env bash
# Installs what the benchmarks run against, when missing. CI does not need
# these, so they are kept out of tools/packages/.
set -euo pipefail

pkgs=(hyperfine fio time coreutils findutils util-linux python3 cmake build-essential
      libcli11-dev nlohmann-json3-dev
      qt6-base-dev xvfb xauth   # the window's figures: its driver, under Xvfb
      strace                    # system calls per file
      python3-matplotlib        # the many-readers picture (bench/plot_readers.py)
      openssh-server sshfs fuse3 libfuse3-dev pkg-config  # the many-readers shares
      valgrind)                 # the pool section's instructions a file (callgrind)
# Profiling the engine when a target is missed.
[[ ${MORVICK_BENCH_PROFILERS:-0} == 1 ]] && pkgs+=(linux-perf)

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }
echo "== installing: ${missing[*]}"
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
