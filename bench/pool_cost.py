"""What the readers cost where the pool has work for all of them: a local hot
tree of small files, morvick-cli --threads N against the parallel limit
(bench/limit_parallel.c -j N) at the same N, and at one reader against the
limit (bench/limit.c) pinned to one CPU; then the instructions a file at one
reader against the limit's. The section "pool" of bench/suite.py, which
passes itself in as `s`.

- Time: MORVICK_BENCH_POOL_PAIRS (5) pairs of runs at each N, the two
  programs side by side, the order swapped each pair, each on its own clock
  (morvick's survey_ms + read_seconds, the limit's elapsed_s: process start
  and exit left out). The ratio is the median of the pairs' ratios, so a
  burst of load from elsewhere falls on both. The user and system CPU time
  of each run (its rusage) is logged and its median shown beside.
- Instructions: callgrind (user space only) of one whole run of each on
  MORVICK_BENCH_POOL_CALLGRIND_FILES (20,000) small files and on an empty
  folder; (tree - empty) / files, so that start-up and exit are left out.

The tree: make_tree.py's "small" kind, MORVICK_BENCH_POOL_FILES (100,000)
files of 4 to 16 KiB, 100 to a folder, read once untimed so it is hot.
"""

import json
import os
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

AT = (1, 2, 4, 8, 16)


def timed(args):
    """One run's JSON, its wall time and the CPU time it used."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    out = subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout
    wall = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    j = json.loads(out)
    j["process_s"] = wall
    j["user_s"] = after.ru_utime - before.ru_utime
    j["sys_s"] = after.ru_stime - before.ru_stime
    return j


def pair_runs(s, d, n, limit_parallel, pairs):
    pin = ["taskset", "-c", "0"] if n == 1 and shutil.which("taskset") else []
    mine = pin + [s.CLI, "--json", "--quiet"] + (["--threads", str(n)] if n > 1 else []) + [d]
    theirs = pin + ([s.LIMIT, d] if n == 1 else [limit_parallel, "-j", str(n), d])
    ratios, m_runs, l_runs = [], [], []
    for i in range(pairs):
        order = (mine, theirs) if i % 2 == 0 else (theirs, mine)
        got = {}
        for args in order:
            got[args is mine] = timed(args)
        m, lm = got[True], got[False]
        if len(m.get("per_thread") or [None]) != n:
            s.say(f"   WARNING: morvick-cli --threads {n} reported {len(m.get('per_thread') or [None])} reader(s)")
        if m["processed_bytes"] != lm["processed_bytes"]:
            s.say(f"   WARNING: N={n}: morvick read {m['processed_bytes']} bytes, the limit {lm['processed_bytes']}")
        m_own, l_own = s.cli_own_s(m), lm["elapsed_s"]
        ratios.append(m_own / l_own)
        m_runs.append({"own_s": m_own, "user_s": m["user_s"], "sys_s": m["sys_s"], "process_s": m["process_s"]})
        l_runs.append({"own_s": l_own, "user_s": lm["user_s"], "sys_s": lm["sys_s"], "process_s": lm["process_s"]})
        s.LOG.write(f"   pool N={n} pair {i}: morvick {m_own:.4f} s (user {m['user_s']:.3f}), "
                    f"limit {l_own:.4f} s (user {lm['user_s']:.3f})\n")
    s.LOG.flush()
    return ratios, m_runs, l_runs


def callgrind_ir(args, out_dir, tag):
    """User-space instructions of one whole run (callgrind's total)."""
    out = os.path.join(out_dir, f"callgrind.{tag}.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + args, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise RuntimeError(f"no total in {out}")


def section(s):
    limit_parallel = os.environ.get("MORVICK_LIMIT_PARALLEL", "")
    if not (limit_parallel and os.access(limit_parallel, os.X_OK)):
        s.say("== pool cost: skipped, no parallel limit program (MORVICK_LIMIT_PARALLEL; bench/run.sh builds it)")
        return
    count = s.env_int("MORVICK_BENCH_POOL_FILES", 100000)
    pairs = s.env_int("MORVICK_BENCH_POOL_PAIRS", 5)
    d = s.tree("small", count)
    s.say(f"== the pool's cost on a local hot tree of {count} small files: {d}")
    subprocess.run([s.LIMIT, d], check=True, stdout=subprocess.DEVNULL)  # hot
    raw = {"files": count, "pairs": pairs, "at": {}}
    table = ["| N | morvick-cli (own clock) | limit | ratio (median of pairs) | morvick user CPU | limit user CPU |",
             "|---|---|---|---|---|---|"]
    for n in AT:
        ratios, m_runs, l_runs = pair_runs(s, d, n, limit_parallel, pairs)
        r = statistics.median(ratios)
        mo, lo = statistics.median(x["own_s"] for x in m_runs), statistics.median(x["own_s"] for x in l_runs)
        mu, lu = statistics.median(x["user_s"] for x in m_runs), statistics.median(x["user_s"] for x in l_runs)
        peer = "limit.c, both pinned to CPU 0" if n == 1 else f"limit -j {n}"
        target = "<= 1.05 x" if n == 1 else "<= 1.10 x"
        s.row(f"pool, {count} small files hot, N={n}, vs {peer} (own clocks)", s.fmt_s(mo), s.fmt_s(lo), r, target,
              r <= (1.05 if n == 1 else 1.10))
        table.append(f"| {n} | {s.fmt_s(mo)} | {s.fmt_s(lo)} | {r:.3f} | {mu * 1000:.0f} ms | {lu * 1000:.0f} ms |")
        raw["at"][n] = {"ratios": ratios, "morvick": m_runs, "limit": l_runs}
    for ln in table:
        s.say("   " + ln)

    small = s.env_int("MORVICK_BENCH_POOL_CALLGRIND_FILES", 20000)
    if not shutil.which("valgrind"):
        s.say("   callgrind: skipped, no valgrind (bench/setup.sh installs it)")
    else:
        cd = s.tree("small", small)
        empty = tempfile.mkdtemp(prefix="morvick-empty-", dir=s.BENCH_DIR)
        try:
            per = {}
            for tool, args in (("morvick", [s.CLI, "--quiet"]), ("limit", [s.LIMIT])):
                tree_ir = callgrind_ir(args + [cd], s.RESULTS, f"{tool}-tree")
                empty_ir = callgrind_ir(args + [empty], s.RESULTS, f"{tool}-empty")
                per[tool] = (tree_ir - empty_ir) / small
                raw[f"callgrind_{tool}"] = {"tree": tree_ir, "empty": empty_ir, "files": small}
            s.row(f"pool, user-space instructions a file, one reader, {small} files, vs limit",
                  f"{per['morvick']:.0f}", f"{per['limit']:.0f}", per["morvick"] / per["limit"], "(none)", None)
            table += ["", f"Callgrind, one reader, {small} small files, (whole run - run on an empty folder) / files: "
                      f"morvick-cli {per['morvick']:.0f} instructions a file, limit {per['limit']:.0f} "
                      f"({per['morvick'] / per['limit']:.2f} x)."]
        finally:
            os.rmdir(empty)
    with open(os.path.join(s.RESULTS, "pool.json"), "w") as f:
        json.dump(raw, f, indent=1)
    s.notes.append("### The pool's cost, local hot tree\n\n" + "\n".join(table))
