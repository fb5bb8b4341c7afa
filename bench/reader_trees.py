"""The many-readers figures on the trees that people point the tool at,
beside the bench's even tree (bench/readers.py): the section "trees" of
bench/suite.py, which passes itself in as `s`.

Trees (make_tree.py), MORVICK_BENCH_TREES_FILES files each (2,000):
- flat: every file in the one folder;
- skewed: 90 % of the files in one folder with 4 files of 16 MiB, the rest
  20 to a folder;
- slow: the even tree (20 files to a folder) with one file more at the top
  whose open the share holds back MORVICK_BENCH_SLOW_MS (3,000 ms): a delay
  rule of morvick-fault-fs (op=open,path=/slow.bin,delay=MS).
Shares, as bench/readers.py starts them, each call or chunk delayed by
MORVICK_BENCH_READERS_DELAY_MS (1 ms): the tests' FUSE file system, and
sshfs through the tests' delay proxy. For the slow tree, sshfs serves a FUSE
mount of the tree that holds back the one open and nothing else, so the
slow file is slow on both. A local hot line is run too (it takes seconds).

At N = 1, 4, 16 and 64: morvick-cli --threads N, the parallel limit
(bench/limit_parallel.c, which deals files, not folders, to its threads) and
find | xargs -P N cat, in an order rotated from one N to the next. fio is
left out here: its line on the even tree says more about fio than about the
share (bench/README.md). MORVICK_BENCH_TREES picks trees (flat,skewed,slow),
MORVICK_BENCH_READERS_SHARES the shares (local,fuse,sshfs).
"""

import json
import os
import subprocess
import time

import readers

TOOLS = ("morvick", "limit", "xargs")
KINDS = ("flat", "skewed", "slow")


def tree_figures(d):
    files = readers.relative_files(d)
    return files, sum(os.path.getsize(os.path.join(d, f)) for f in files)


def rows_for(s, tag, got, kind, share, targets):
    """Each N's ratios against the limit and xargs; on the delayed FUSE
    share, with the issue's targets."""
    med = readers.med
    if kind == "flat" and got["morvick"][16] and got["morvick"][1]:
        r1, r16 = med(got["morvick"][1], "read_s"), med(got["morvick"][16], "read_s")
        v1, v16 = med(got["morvick"][1], "survey_s"), med(got["morvick"][16], "survey_s")
        s.row(f"{tag}, read test, 16 readers vs 1 (bytes/s)", s.fmt_s(r16), s.fmt_s(r1), r1 / r16,
              ">= 8 x" if targets else "(none)", (r1 / r16 >= 8) if targets else None)
        s.row(f"{tag}, survey, 16 readers vs 1 (time)", s.fmt_s(v16), s.fmt_s(v1), v1 / v16,
              ">= 4 x" if targets else "(none)", (v1 / v16 >= 4) if targets else None)
    for n in readers.READS_AT:
        runs = got["morvick"][n]
        if not runs:
            s.row(f"{tag}, N={n}, whole run vs limit -j {n} (own clocks)", "not run", "", None,
                  "<= 1.15 x" if targets else "(none)", None)
            continue
        m, lm = med(runs, "whole_s"), med(got["limit"][n], "whole_s")
        s.row(f"{tag}, N={n}, whole run vs limit -j {n} (own clocks)", s.fmt_s(m), s.fmt_s(lm), m / lm,
              "<= 1.15 x" if targets else "(none)", (m / lm <= 1.15) if targets else None)
        mp, x = med(runs, "process_s"), med(got["xargs"][n], "whole_s")
        s.row(f"{tag}, N={n}, whole process vs xargs -P {n} cat", s.fmt_s(mp), s.fmt_s(x), mp / x,
              "< 1.00 x" if targets else "(none)", (mp / x < 1.00) if targets else None)


def compact_table(raw):
    """One Markdown table of every tree and share: the whole work's time of
    each tool at each N, and morvick's over the limit's and xargs's."""
    med = readers.med
    lines = ["| tree | share | N | morvick-cli | vs own N = 1 | limit -j N | morvick / limit | xargs -P N cat "
             "| morvick / xargs |", "|---|---|---|---|---|---|---|---|---|"]
    for kind, t in raw["trees"].items():
        for share, sh in t["shares"].items():
            got = sh.get("runs")
            if not got:
                continue
            one = med(got["morvick"][1], "whole_s")
            for n in readers.READS_AT:
                m, lm = med(got["morvick"][n], "whole_s"), med(got["limit"][n], "whole_s")
                mp, x = med(got["morvick"][n], "process_s"), med(got["xargs"][n], "whole_s")
                if m is None:
                    lines.append(f"| {kind} | {share} | {n} | not run | | {fmt(lm)} | | {fmt(x)} | |")
                    continue
                lines.append(f"| {kind} | {share} | {n} | {fmt(m)} | {one / m:.2f} x | {fmt(lm)} | {m / lm:.3f} | "
                             f"{fmt(x)} | {mp / x:.3f} |")
    return lines


def fmt(x):
    if x is None:
        return ""
    return f"{x * 1000:.0f} ms" if x < 1 else f"{x:.2f} s"


def section(s):
    limit_parallel = os.environ.get("MORVICK_LIMIT_PARALLEL", "")
    fault_fs = os.environ.get("MORVICK_FAULT_FS", "")
    proxy = os.environ.get("MORVICK_LATENCY_PROXY", "")
    count = s.env_int("MORVICK_BENCH_TREES_FILES", 2000)
    delay_ms = readers.env_float("MORVICK_BENCH_READERS_DELAY_MS", 1.0)
    slow_ms = s.env_int("MORVICK_BENCH_SLOW_MS", 3000)
    rounds = s.env_int("MORVICK_BENCH_READERS_ROUNDS", 1)
    shares = set(os.environ.get("MORVICK_BENCH_READERS_SHARES", "local,fuse,sshfs").replace(" ", ",").split(","))
    kinds = [k for k in os.environ.get("MORVICK_BENCH_TREES", ",".join(KINDS)).replace(" ", ",").split(",") if k]
    if not (limit_parallel and os.access(limit_parallel, os.X_OK)):
        s.say("== reader trees: skipped, no parallel limit program (MORVICK_LIMIT_PARALLEL; bench/run.sh builds it)")
        return
    has_threads = readers.cli_has_threads(s)
    raw = {"files": count, "delay_ms": delay_ms, "slow_ms": slow_ms, "reads_at": readers.READS_AT, "trees": {}}
    tables = []
    slow_rule = [f"op=open,path=/slow.bin,delay={slow_ms}"]
    for kind in kinds:
        if kind not in KINDS:
            s.say(f"== reader trees: unknown tree {kind!r} (flat, skewed, slow)")
            continue
        d = s.tree(kind, count)
        files, tree_bytes = tree_figures(d)
        runner = readers.Runner(s, limit_parallel, has_threads, files)
        s.say(f"== many readers, {kind} tree: {len(files)} files, {tree_bytes / 2**20:.1f} MiB: {d}")
        raw["trees"][kind] = {"files": len(files), "bytes": tree_bytes, "shares": {}}
        sh = readers.Shares(os.path.join(s.BENCH_DIR, f"trees-scratch-{os.getpid()}"), s.LOG)
        try:
            for share in ("local", "fuse", "sshfs"):
                if share not in shares or (share == "local" and kind == "slow"):
                    continue
                note = ""
                try:
                    if share == "local":
                        root, label = d, f"{kind} tree, local hot"
                    elif share == "fuse":
                        root, label = readers.fuse_share(sh, d, fault_fs, delay_ms,
                                                         slow_rule if kind == "slow" else (), f"fuse-{kind}")
                        label = f"{kind} tree, {label}"
                    else:
                        source = d
                        if kind == "slow":
                            # sshfs cannot hold one file back: it serves a
                            # FUSE mount that does, with no delay of its own.
                            source, _ = readers.fuse_share(sh, d, fault_fs, 0, slow_rule, f"source-{kind}")
                        root, note = readers.ssh_share(sh, source, proxy, delay_ms, f"sshfs-{kind}")
                        label = f"{kind} tree, sshfs share, " + (note if note else f"{delay_ms:g} ms each way a chunk")
                except (readers.Skip, subprocess.CalledProcessError, OSError) as e:
                    s.say(f"   {share}: skipped, {e}")
                    raw["trees"][kind]["shares"][share] = {"skipped": str(e)}
                    continue
                if kind == "slow":
                    label += f", slow.bin's open {slow_ms} ms"
                s.say(f"   {label}: {root}")
                t = time.monotonic()
                try:
                    runner.run("limit", root, 16)  # untimed: caches and connections warm for all
                    got = readers.measure(s, runner, root, rounds, tree_bytes, len(files), TOOLS)
                except subprocess.CalledProcessError as e:
                    s.say(f"   {share}: a run failed ({e}); see log.txt")
                    raw["trees"][kind]["shares"][share] = {"failed": str(e)}
                    continue
                s.say(f"   {label}: measured in {time.monotonic() - t:.0f} s")
                raw["trees"][kind]["shares"][share] = {"label": label, "note": note, "runs": got}
                lines = readers.scaling_table(label, got, tree_bytes, len(files), TOOLS)
                tables += lines + [""]
                for ln in lines:
                    s.say("   " + ln)
                tag = {"local": "local hot", "fuse": "fuse", "sshfs": "sshfs"}[share]
                rows_for(s, f"{kind}, {tag}", got, kind, share, share == "fuse" and delay_ms > 0)
        finally:
            sh.close()
    with open(os.path.join(s.RESULTS, "reader_trees.json"), "w") as f:
        json.dump(raw, f, indent=1)
    compact = compact_table(raw)
    for ln in compact:
        s.say("   " + ln)
    s.notes.append("### Many readers on flat, skewed and slow trees\n\n" + "\n".join(compact + [""] + tables))
