#!/usr/bin/env python3
"""System calls per file: morvick-cli against the limit program.

    syscalls.py DIR CLI LIMIT [OUT.json]

Runs `strace -f -c` (threads followed) on a whole `CLI --quiet DIR` run and
on a whole `LIMIT DIR` run, and prints, for every system call either makes,
the calls per file of the tree (regular files under DIR, as find counts
them) and the total. The process's own start (execve, the loader's mmaps)
is in the totals too; on a tree of thousands of files it is a few
thousandths of a call per file. Calls counted, not timed: strace slows
every call, so its times say nothing about a normal run.
"""

import json
import os
import subprocess
import sys
import tempfile


def count(cmd):
    """strace -c's table for one run of cmd: {syscall: calls}."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name] + cmd, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls = {}
        for line in out.read().splitlines():
            parts = line.split()
            # % time, seconds, usecs/call, calls, [errors,] syscall
            if len(parts) < 5 or parts[-1] == "total" or not parts[0][0].isdigit():
                continue
            try:
                calls[parts[-1]] = int(parts[3])
            except ValueError:
                continue
        return calls


def files_under(d):
    out = subprocess.run(["find", d, "-type", "f", "-printf", "."], check=True, stdout=subprocess.PIPE).stdout
    return len(out)


def per_file(d, cli, limit):
    n = files_under(d)
    got = {"morvick-cli": count([cli, "--quiet", d]), "limit": count([limit, d])}
    return n, got


def table(n, got):
    names = sorted(set().union(*got.values()), key=lambda s: -max(g.get(s, 0) for g in got.values()))
    cols = list(got)
    lines = [f"{'syscall':<16}" + "".join(f"{c:>14}" for c in cols) + "   (calls per file)"]
    for s in names:
        vals = [got[c].get(s, 0) / n for c in cols]
        if max(vals) < 0.001:
            continue
        lines.append(f"{s:<16}" + "".join(f"{v:>14.3f}" for v in vals))
    lines.append(f"{'total':<16}" + "".join(f"{sum(got[c].values()) / n:>14.3f}" for c in cols))
    return "\n".join(lines)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    d, cli, limit = sys.argv[1:4]
    n, got = per_file(d, cli, limit)
    print(f"{n} files under {d}")
    print(table(n, got))
    if len(sys.argv) == 5:
        with open(sys.argv[4], "w") as f:
            json.dump({"files": n, "calls": got}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
