#!/usr/bin/env python3
"""The performance suite: morvick-cli against its peers, in one run.

Started by bench/run.sh, which installs the tools and builds the CLI; every
knob is an environment variable (see bench/README.md). Prints a table of
ratios with a verdict against each target, and leaves the raw figures under
$MORVICK_BENCH_DIR/results/<time>/.
"""

import datetime
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def env_int(name, default):
    v = os.environ.get(name, "")
    return int(v) if v.strip() else default


BENCH_DIR = os.environ.get("MORVICK_BENCH_DIR", "/tmp/morvick-bench")
CLI = os.environ["MORVICK_CLI"]
# The limit line (bench/limit.c): the same work done as plainly as C allows.
LIMIT = os.environ["MORVICK_LIMIT"]
WINDOW_DRIVER = os.environ.get("MORVICK_WINDOW_DRIVER", "")
SMALL_FILES = env_int("MORVICK_BENCH_SMALL_FILES", 20000)
LARGE_FILES = env_int("MORVICK_BENCH_LARGE_FILES", 4)
LARGE_MIB = env_int("MORVICK_BENCH_LARGE_MIB", 96)
# The tree of few large files whose run is long enough (a few hundred ms)
# that the engine's own cost shows beside its start-up.
BIG_FILES = env_int("MORVICK_BENCH_BIG_FILES", 8)
BIG_MIB = env_int("MORVICK_BENCH_BIG_MIB", 256)
SURVEY_FILES = env_int("MORVICK_BENCH_SURVEY_FILES", 100000)
MEM_FILES = env_int("MORVICK_BENCH_MEM_FILES", 10000)
SCALE_FILES = env_int("MORVICK_BENCH_SCALE_FILES", 1000000)
ROUNDS = env_int("MORVICK_BENCH_ROUNDS", 3)
# Pairs of whole runs, the CLI's and the limit's side by side, for the ratios
# taken on their own clocks.
WHOLE_PAIRS = env_int("MORVICK_BENCH_WHOLE_PAIRS", 12)
RUNS = env_int("MORVICK_BENCH_RUNS", 4)
WARMUP = env_int("MORVICK_BENCH_WARMUP", 2)
SURVEY_ROUNDS = env_int("MORVICK_BENCH_SURVEY_ROUNDS", 12)
SCALE_ROUNDS = env_int("MORVICK_BENCH_SCALE_ROUNDS", 3)
COLD_RUNS = env_int("MORVICK_BENCH_COLD_RUNS", 3)
WINDOW_ROUNDS = env_int("MORVICK_BENCH_WINDOW_ROUNDS", 5)
WINDOW_SCALE_RUNS = env_int("MORVICK_BENCH_WINDOW_SCALE_RUNS", 1)
SECTIONS = set(os.environ.get("MORVICK_BENCH_ONLY", "whole,syscalls,survey,cold,coldsmall,memory,scale,window,readers,trees,pool")
               .replace(" ", ",").split(","))
THREE_MASKS = "*.txt *.dat *.bin"

stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
RESULTS = os.path.join(BENCH_DIR, "results", stamp)
os.makedirs(RESULTS, exist_ok=True)
LOG = open(os.path.join(RESULTS, "log.txt"), "w")
rows = []  # (figure, morvick text, peer text, ratio, target text, verdict)
notes = []  # Markdown blocks that a section adds below the table in summary.md


def say(msg):
    print(msg, flush=True)
    LOG.write(msg + "\n")
    LOG.flush()


def q(s):
    return shlex.quote(s)


def tree(kind, count, size_mib=None):
    args = [sys.executable, os.path.join(HERE, "make_tree.py"), BENCH_DIR, kind, str(count)]
    if size_mib is not None:
        args.append(str(size_mib))
    t = time.monotonic()
    out = subprocess.run(args, check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
    took = time.monotonic() - t
    if took > 1:
        say(f"   made {out} in {took:.0f} s")
    return out


def row(figure, mine, peer, ratio, target, ok):
    verdict = "n/a" if ok is None else ("pass" if ok else "FAIL")
    rows.append((figure, mine, peer, "" if ratio is None else f"{ratio:.3f}", target, verdict))
    say(f"   {figure}: ratio {'' if ratio is None else f'{ratio:.3f}'} ({target}) {verdict}")


def fmt_s(x):
    return f"{x * 1000:.1f} ms" if x < 10 else f"{x:.2f} s"


def summary(times, rounds=None):
    return {"median": statistics.median(times), "mean": statistics.fmean(times),
            "stdev": statistics.stdev(times) if len(times) > 1 else 0.0, "n": len(times),
            "rounds": rounds or []}


def paired(res, a, b):
    """a's time over b's, as the median of the rounds' ratios (each round's
    median of a over that round's median of b), so that a drift of the
    machine's speed between rounds cancels out. The ratio of the pooled
    medians is logged beside it."""
    ra, rb = res[a]["rounds"], res[b]["rounds"]
    r = statistics.median(x / y for x, y in zip(ra, rb))
    LOG.write(f"   {a} / {b}: median of {len(ra)} round ratios {r:.4f}, "
              f"pooled medians {res[a]['median'] / res[b]['median']:.4f}\n")
    return r


def alternate_hyperfine(tag, commands, runs=None, rounds=None, prepare=None, warmup=None):
    """Runs the commands through hyperfine in several rounds, rotating their
    order each round, so that a burst of load from elsewhere lands on every
    competitor alike; returns the per-run wall times of each, all rounds
    pooled."""
    runs = RUNS if runs is None else runs
    rounds = ROUNDS if rounds is None else rounds
    warmup = WARMUP if warmup is None else warmup
    names = list(commands)
    pooled = {n: [] for n in names}
    per_round = {n: [] for n in names}
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        out = os.path.join(RESULTS, f"{tag}-round{r}.json")
        args = ["hyperfine", "--style", "basic", "--warmup", str(warmup), "--runs", str(runs),
                "--export-json", out]
        if prepare:
            args += ["--prepare", prepare]
        for n in order:
            args += ["--command-name", n, commands[n]]
        LOG.write("$ " + " ".join(q(a) for a in args) + "\n")
        LOG.flush()
        subprocess.run(args, check=True, stdout=LOG, stderr=LOG)
        with open(out) as f:
            for res in json.load(f)["results"]:
                pooled[res["command"]].extend(res["times"])
                per_round[res["command"]].append(statistics.median(res["times"]))
    return {n: summary(t, per_round[n]) for n, t in pooled.items()}


def cli_json(args):
    out = subprocess.run([CLI, "--json", "--quiet"] + args, check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out)


def limit_json(args):
    out = subprocess.run([LIMIT] + args, check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out)


def timed_json(run, args):
    """One run's JSON, with the process's wall time beside it (start to exit,
    as seen from here) under "process_s"."""
    t = time.perf_counter()
    j = run(args)
    j["process_s"] = time.perf_counter() - t
    return j


def cli_own_s(j):
    """The CLI's whole run on its own clocks, process start and exit left
    out: the survey (a millisecond tick from the worker's start to the
    survey's end, the wait for Start included) and the test (the nanosecond
    clock, Start to the last file)."""
    return j["survey_ms"] / 1000 + j["read_seconds"]


def wall(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t


def count_files(d):
    out = subprocess.run(["find", d, "-type", "f", "-printf", "."], check=True, stdout=subprocess.PIPE).stdout
    return len(out)


def fio_cmd(d, bs):
    # --invalidate=0: fio would otherwise drop each file's cache on open.
    # --file_service_type=sequential --openfiles=1: one file at a time, each
    # read from start to end before the next is opened, as the others do.
    # --thread: no fork. fio reads whole blocks only: the trees hold whole
    # multiples of bs, and the byte count is checked below.
    return (f"fio --opendir={q(d)} --rw=read --bs={bs} --ioengine=psync --name=r --invalidate=0 "
            f"--file_service_type=sequential --openfiles=1 --thread --output=/dev/null")


def fio_json(d, bs):
    out = os.path.join(RESULTS, "fio-check.json")
    subprocess.run(fio_cmd(d, bs).replace("--output=/dev/null", f"--output-format=json --output={q(out)}"),
                   shell=True, check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        return json.load(f)["jobs"][0]["read"]


# ---------------------------------------------------------------- sections

def section_whole():
    for tag, label, d, bs, at_limit in (
            ("small", "small-file tree", tree("small", SMALL_FILES), "4k", 1.10),
            ("large", "large-file tree", tree("large", LARGE_FILES, LARGE_MIB), "64k", 1.03),
            ("big", f"{BIG_FILES} x {BIG_MIB} MiB tree", tree("large", BIG_FILES, BIG_MIB), "64k", 1.03)):
        say(f"== whole run, hot cache, {label}: {d}")
        # fio spends about half a second setting up before its first read, so
        # its whole-run time says little about reading; its own bandwidth,
        # timed from its first read, is set against the CLI's read phase too.
        # The limit program times its two walks itself, as the CLI does.
        cli_bw, fio_bw, lim = [], [], []
        for r in range(max(3, ROUNDS)):
            trio = [lambda: cli_bw.append(cli_json([d])), lambda: fio_bw.append(fio_json(d, bs)),
                    lambda: lim.append(limit_json([d]))]
            for fn in trio[r % 3:] + trio[:r % 3]:
                fn()
        if fio_bw[0]["io_bytes"] != cli_bw[0]["processed_bytes"]:
            say(f"   WARNING: fio read {fio_bw[0]['io_bytes']} bytes, morvick-cli {cli_bw[0]['processed_bytes']}")
        if (lim[0]["processed_bytes"], lim[0]["processed_files"]) != (cli_bw[0]["processed_bytes"],
                                                                       cli_bw[0]["processed_files"]):
            say(f"   WARNING: the limit read {lim[0]['processed_files']} files, {lim[0]['processed_bytes']} bytes; "
                f"morvick-cli {cli_bw[0]['processed_files']}, {cli_bw[0]['processed_bytes']}")
        # The whole run against the limit on each one's own clock, process
        # start and exit left out (cli_own_s; the limit's elapsed_s), as the
        # report's own figures leave them out: pairs of runs side by side,
        # the order swapped each pair, and the median of the pairs' ratios.
        # The start-up and exit, each process's wall time less its own
        # clock, are shown apart.
        own = []
        for r in range(WHOLE_PAIRS):
            pair = [lambda: timed_json(cli_json, [d]), lambda: timed_json(limit_json, [d])]
            got = [fn() for fn in (pair if r % 2 == 0 else pair[::-1])]
            own.append(got if r % 2 == 0 else got[::-1])
        mine = [cli_own_s(c) for c, _ in own]
        lims = [l["elapsed_s"] for _, l in own]
        r = statistics.median(a / b for a, b in zip(mine, lims))
        LOG.write(f"   own clocks, {label}: morvick " + " ".join(f"{x * 1000:.1f}" for x in mine) +
                  " ms; limit " + " ".join(f"{x * 1000:.1f}" for x in lims) + " ms\n")
        row(f"whole run, {label}, vs limit (own clocks, start-up left out)", fmt_s(statistics.median(mine)),
            fmt_s(statistics.median(lims)), r, f"<= {at_limit:.2f} x", r <= at_limit)
        up_mine = statistics.median(c["process_s"] - cli_own_s(c) for c, _ in own)
        up_lim = statistics.median(l["process_s"] - l["elapsed_s"] for _, l in own)
        row(f"   start-up and exit, {label}, vs limit's", fmt_s(up_mine), fmt_s(up_lim),
            up_mine / up_lim if up_lim > 0 else None, "(none; process wall less own clock)", None)
        res = alternate_hyperfine(
            "whole-" + tag,
            {"morvick-cli": f"{q(CLI)} --quiet {q(d)}",
             "limit": f"{q(LIMIT)} {q(d)} > /dev/null",
             "find+cat": f"find {q(d)} -type f -print0 | xargs -0 cat > /dev/null",
             "fio": fio_cmd(d, bs)})
        m = res["morvick-cli"]["median"]
        lm = res["limit"]["median"]
        row(f"whole process, {label}, vs limit (start-up included)", fmt_s(m), fmt_s(lm),
            paired(res, "morvick-cli", "limit"), "(none)", None)
        for peer, limit, text in (("find+cat", 1.10, "<= 1.10 x"), ("fio", 1.0, "< 1.00 x")):
            p = res[peer]["median"]
            r = paired(res, "morvick-cli", peer)
            ok = r <= limit if peer == "find+cat" else r < limit
            row(f"whole run, {label}, vs {peer}", fmt_s(m), fmt_s(p), r, text, ok)
            row(f"   {peer} vs limit (for scale)", fmt_s(p), fmt_s(lm), paired(res, peer, "limit"), "(none)", None)
        # Per run, phase against phase, then the median of the ratios: each
        # CLI run is paired with the limit run next to it.
        pairs = own
        sv = statistics.median(c["survey_ms"] / 1000 / l["survey_s"] for c, l in pairs)
        rd = statistics.median(c["read_seconds"] / l["read_s"] for c, l in pairs)
        row(f"survey phase, {label}, vs limit's first walk",
            fmt_s(statistics.median(c["survey_ms"] / 1000 for c, _ in pairs)),
            fmt_s(statistics.median(l["survey_s"] for _, l in pairs)), sv, "(none; ms tick)", None)
        row(f"read phase, {label}, vs limit's second walk",
            fmt_s(statistics.median(c["read_seconds"] for c, _ in pairs)),
            fmt_s(statistics.median(l["read_s"] for _, l in pairs)), rd, "(none)", None)
        c = statistics.median(j["bytes_per_second"] for j in cli_bw)
        f = statistics.median(j["bw_bytes"] for j in fio_bw)
        row(f"read phase, {label}, vs fio's own bandwidth", f"{c / 2**20:.0f} MiB/s", f"{f / 2**20:.0f} MiB/s",
            f / c, "(none; time ratio)", None)
        for n, s in res.items():
            LOG.write(f"   {n}: median {s['median']:.4f} mean {s['mean']:.4f} sd {s['stdev']:.4f} n {s['n']}\n")


def survey_compare(d, rounds, label, with_du=True, with_three=True):
    """The CLI has no survey-only mode: its survey is the survey_ms of its
    JSON (a millisecond tick from the worker's start to the survey's end, so
    process start and the test phase are left out); the limit's is its own
    clock around its first walk (the same span); the peers' time is the
    wall time of their whole process. One untimed round warms the caches,
    then the rounds rotate the order of the competitors."""
    comps = ["cli1"] + (["cli3"] if with_three else []) + ["limit", "find"] + (["du"] if with_du else [])
    got = {c: [] for c in comps}
    totals = {}

    def one_at(c, where):
        if c == "find":
            return wall(f"find {q(where)} -type f -printf '%s\\n' > /dev/null")
        return wall(f"du -sb {q(where)} > /dev/null")

    def one(c):
        if c == "cli1":
            j = cli_json([d])
            totals["cli1"] = j["total_files"]
            return j["survey_ms"] / 1000
        if c == "cli3":
            j = cli_json(["--mask", THREE_MASKS, d])
            totals["cli3"] = j["total_files"]
            return j["survey_ms"] / 1000
        if c == "limit":
            j = limit_json(["--survey", d])
            totals["limit"] = j["total_files"]
            return j["survey_s"]
        return one_at(c, d)

    for c in comps:
        one(c)
    for r in range(rounds):
        order = comps[r % len(comps):] + comps[:r % len(comps)]
        for c in order:
            got[c].append(one(c))
    # survey_ms leaves out morvick's process start, so the peers' start (their
    # wall time on an empty directory, ~10 ms on a slow guest) is taken off
    # theirs: the ratio then compares walks alone, never in morvick's favour.
    empty = os.path.join(BENCH_DIR, "empty")
    os.makedirs(empty, exist_ok=True)
    start = {}
    for c in comps:
        if c in ("find", "du"):
            start[c] = statistics.median(one_at(c, empty) for _ in range(7))
            got[c] = [max(t - start[c], 0.0) for t in got[c]]
    # Each round's figures are a set taken side by side: ratios are taken
    # within a round, then their median (paired()).
    res = {c: summary(t, t) for c, t in got.items()}
    with open(os.path.join(RESULTS, f"survey-{label}.json"), "w") as f:
        json.dump({"times": got, "totals": totals, "peer_start_s": start}, f, indent=1)
    say("   peers' start, taken off their times: " + ", ".join(f"{c} {fmt_s(t)}" for c, t in start.items()))
    n = count_files(d)
    for c, t in totals.items():
        if t != n:
            say(f"   WARNING: {c} counted {t} files, find {n}")
    return res


def section_survey():
    d = tree("survey", SURVEY_FILES)
    say(f"== survey alone, {SURVEY_FILES} files: {d}")
    res = survey_compare(d, SURVEY_ROUNDS, "survey")
    c1, c3, li, fi, du = (res[k]["median"] for k in ("cli1", "cli3", "limit", "find", "du"))
    r = paired(res, "cli1", "find")
    row("survey, 1 mask, vs find -printf %s", fmt_s(c1), fmt_s(fi), r, "<= 1.00 x", r <= 1.00)
    r = paired(res, "cli3", "find")
    row("survey, 3 masks, vs find -printf %s", fmt_s(c3), fmt_s(fi), r, "<= 1.15 x", r <= 1.15)
    row("survey, 1 mask, vs limit's first walk", fmt_s(c1), fmt_s(li), paired(res, "cli1", "limit"), "(none)", None)
    row("   find -printf %s vs limit (for scale)", fmt_s(fi), fmt_s(li), paired(res, "find", "limit"), "(none)", None)
    row("survey, 1 mask, vs du -sb", fmt_s(c1), fmt_s(du), paired(res, "cli1", "du"), "(none)", None)
    r = paired(res, "cli3", "cli1")
    row("survey, 3 masks vs 1 mask", fmt_s(c3), fmt_s(c1), r, "<= 1.30 x", r <= 1.30)


def section_scale():
    d = tree("scale", SCALE_FILES)
    say(f"== survey at scale, {SCALE_FILES} files: {d}")
    res = survey_compare(d, SCALE_ROUNDS, "scale", with_du=False, with_three=False)
    c1, li, fi = res["cli1"]["median"], res["limit"]["median"], res["find"]["median"]
    r = paired(res, "cli1", "find")
    row(f"survey, {SCALE_FILES} files, vs find -printf %s", fmt_s(c1), fmt_s(fi), r, "<= 1.00 x", r <= 1.00)
    row(f"survey, {SCALE_FILES} files, vs limit's first walk", fmt_s(c1), fmt_s(li), paired(res, "cli1", "limit"),
        "(none)", None)


def max_rss_kib(cmd):
    out = os.path.join(RESULTS, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + cmd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        return int(f.read().split()[-1])


def section_memory():
    small, big = tree("survey", MEM_FILES), tree("scale", SCALE_FILES)
    say(f"== peak memory (max RSS), whole run, {MEM_FILES} and {SCALE_FILES} files")
    peaks = {}
    for label, d in ((MEM_FILES, small), (SCALE_FILES, big)):
        mine = max(max_rss_kib([CLI, "--quiet", d]) for _ in range(2))
        find = max_rss_kib(["find", d, "-type", "f", "-printf", "%s\n"])
        lim = max_rss_kib([LIMIT, "--survey", d])
        peaks[label] = mine
        row(f"peak RSS, {label} files (peer: find)", f"{mine / 1024:.1f} MiB", f"{find / 1024:.1f} MiB",
            None, "< 16 MiB", mine < 16 * 1024)
        row(f"peak RSS, {label} files, vs limit", f"{mine / 1024:.1f} MiB", f"{lim / 1024:.1f} MiB",
            mine / lim, "(none)", None)
    a, b = peaks[MEM_FILES], peaks[SCALE_FILES]
    row(f"peak RSS, {SCALE_FILES} vs {MEM_FILES} files", f"{b / 1024:.1f} MiB", f"{a / 1024:.1f} MiB",
        b / a, "<= 1.25 x (flat)", b / a <= 1.25)


def section_cold():
    d = tree("large", LARGE_FILES, LARGE_MIB)
    files = sorted(os.path.join(d, n) for n in os.listdir(d))
    say(f"== cold cache, large-file tree: {d}")
    subprocess.run(["sync"], check=True)
    evict = f"{q(sys.executable)} {q(os.path.join(HERE, 'evict.py'))} {q(d)}"
    dd = "; ".join(f"dd if={q(f)} of=/dev/null bs=1M status=none" for f in files)
    res = alternate_hyperfine(
        "cold", {"morvick-cli --cold": f"{q(CLI)} --cold --quiet {q(d)}", "dd bs=1M": dd,
                 "limit": f"{q(LIMIT)} {q(d)} > /dev/null"},
        runs=COLD_RUNS, rounds=max(2, ROUNDS), prepare=evict, warmup=0)
    m, p, lm = res["morvick-cli --cold"]["median"], res["dd bs=1M"]["median"], res["limit"]["median"]
    mib = LARGE_FILES * LARGE_MIB
    r = paired(res, "morvick-cli --cold", "dd bs=1M")
    row("cold, large-file tree, vs dd bs=1M", f"{fmt_s(m)} ({mib / m:.0f} MiB/s)", f"{fmt_s(p)} ({mib / p:.0f} MiB/s)",
        r, "<= 1.10 x", r <= 1.10)
    row("cold, large-file tree, vs limit", f"{fmt_s(m)} ({mib / m:.0f} MiB/s)", f"{fmt_s(lm)} ({mib / lm:.0f} MiB/s)",
        paired(res, "morvick-cli --cold", "limit"), "(none)", None)


def section_cold_small():
    """The small-file tree with its files' pages dropped before every timed
    run of each competitor (hyperfine's --prepare, outside the timing). The
    CLI runs without --cold: its own eviction would fall inside its timing.
    The directories and inodes stay cached (evict.py drops file data only),
    so this is file data from the device, metadata from memory."""
    d = tree("small", SMALL_FILES)
    say(f"== cold cache, small-file tree: {d}")
    subprocess.run(["sync"], check=True)  # the small tree is not flushed when made
    evict = f"{q(sys.executable)} {q(os.path.join(HERE, 'evict.py'))} {q(d)}"
    res = alternate_hyperfine(
        "coldsmall", {"morvick-cli": f"{q(CLI)} --quiet {q(d)}",
                      "limit": f"{q(LIMIT)} {q(d)} > /dev/null",
                      "find+cat": f"find {q(d)} -type f -print0 | xargs -0 cat > /dev/null"},
        runs=COLD_RUNS, rounds=max(2, ROUNDS), prepare=evict, warmup=0)
    m, lm, c = (res[k]["median"] for k in ("morvick-cli", "limit", "find+cat"))
    row("cold, small-file tree, vs limit", fmt_s(m), fmt_s(lm), paired(res, "morvick-cli", "limit"), "(none)", None)
    row("cold, small-file tree, vs find+cat", fmt_s(m), fmt_s(c), paired(res, "morvick-cli", "find+cat"), "(none)",
        None)
    row("   find+cat vs limit, cold (for scale)", fmt_s(c), fmt_s(lm), paired(res, "find+cat", "limit"), "(none)",
        None)
    # What the phases cost cold, from one more evicted run of each.
    subprocess.run(evict, shell=True, check=True)
    j = cli_json([d])
    subprocess.run(evict, shell=True, check=True)
    lj = limit_json([d])
    say(f"   one cold run each: morvick survey {j['survey_ms']} ms, read {j['read_seconds'] * 1000:.0f} ms; "
        f"limit survey {lj['survey_s'] * 1000:.0f} ms, read {lj['read_s'] * 1000:.0f} ms")


def section_syscalls():
    """System calls per file of a whole run, the CLI against the limit
    (bench/syscalls.py): counted, not timed."""
    if not shutil.which("strace"):
        say("== system calls per file: skipped, strace is missing")
        return
    d = tree("small", SMALL_FILES)
    say(f"== system calls per file, small-file tree: {d}")
    sys.path.insert(0, HERE)
    import syscalls
    n, got = syscalls.per_file(d, CLI, LIMIT)
    with open(os.path.join(RESULTS, "syscalls.json"), "w") as f:
        json.dump({"files": n, "calls": got}, f, indent=1)
    for line in syscalls.table(n, got).splitlines():
        say("   " + line)
    stats = ("newfstatat", "fstat", "statx", "stat", "lstat", "fstatat64")
    m, lm = (sum(got[k].get(c, 0) for c in stats) / n for k in ("morvick-cli", "limit"))
    row("stat calls per file, small-file tree, vs limit", f"{m:.2f}", f"{lm:.2f}", m / lm, "(none)", None)
    m, lm = (sum(got[k].values()) / n for k in ("morvick-cli", "limit"))
    row("system calls per file, small-file tree, vs limit", f"{m:.2f}", f"{lm:.2f}", m / lm, "(none)", None)


def window_json(d):
    """One whole run through the window under its own Xvfb; the driver's
    JSON (bench/window_driver/main.cpp)."""
    args = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", WINDOW_DRIVER, d]
    LOG.write("$ " + " ".join(q(a) for a in args) + "\n")
    LOG.flush()
    out = subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=LOG, text=True).stdout
    j = json.loads(out.strip().splitlines()[-1])
    LOG.write(json.dumps(j) + "\n")
    if j.get("platform") != "xcb":
        say(f"   WARNING: the window ran on the '{j.get('platform')}' platform, not on the X display")
    if not j.get("figures_at_completion"):
        say("   note: the window's figures were taken microseconds before the worker completed")
    return j


def window_tick_row(label, runs):
    ticks = [r["tick_max_ms"] for r in runs]
    late = [r["loop_late_max_ms"] for r in runs]
    worst = max(ticks)
    say(f"   {label}: ticks {[r['ticks'] for r in runs]}, worst tick {worst:.2f} ms "
        f"(p99 {max(r['tick_p99_ms'] for r in runs):.2f} ms; survey {max(r['tick_max_ms_survey'] for r in runs):.2f}, "
        f"test {max(r['tick_max_ms_test'] for r in runs):.2f}); event loop late by {max(late):.1f} ms at worst "
        f"(p99 {max(r['loop_late_p99_ms'] for r in runs):.1f} ms)")
    row(f"window tick, worst, {label}", f"{worst:.2f} ms", "", None, "< 5 ms", worst < 5)
    row(f"event loop lateness, worst, {label}", f"{max(late):.1f} ms", "", None, "(none)", None)


def section_window():
    say("== the window against the CLI, under Xvfb")
    missing = [what for what, ok in (("the window driver (MORVICK_WINDOW_DRIVER; bench/run.sh builds it "
                                      "when Qt6 Widgets is installed)",
                                      WINDOW_DRIVER and os.access(WINDOW_DRIVER, os.X_OK)),
                                     ("xvfb-run", shutil.which("xvfb-run"))) if not ok]
    if missing:
        say("   skipped: missing " + ", ".join(missing) + " (see bench/README.md)")
        row("window throughput vs CLI", "skipped", "", None, ">= 0.99 x", None)
        row(f"window tick, worst, {SCALE_FILES} files", "skipped", "", None, "< 5 ms", None)
        return
    d = tree("small", SMALL_FILES)
    say(f"   small-file tree: {d}")
    # One untimed pair loads the tree into the cache; then the two alternate,
    # first one, then the other, so that neither always runs on a cache the
    # other has just warmed.
    cli_json([d])
    window_json(d)
    win, cli, lim = [], [], []
    for r in range(WINDOW_ROUNDS):
        pair = [lambda: cli.append(cli_json([d])), lambda: win.append(window_json(d))]
        for fn in (pair if r % 2 == 0 else pair[::-1]):
            fn()
        lim.append(limit_json([d]))
    if win[0]["processed_bytes"] != cli[0]["processed_bytes"]:
        say(f"   WARNING: the window read {win[0]['processed_bytes']} bytes, morvick-cli {cli[0]['processed_bytes']}")
    wb = [j["bytes_per_second"] for j in win]
    cb = [j["bytes_per_second"] for j in cli]
    say("   read phase MiB/s, window: " + " ".join(f"{x / 2**20:.0f}" for x in wb) +
        "; CLI: " + " ".join(f"{x / 2**20:.0f}" for x in cb))
    say("   window's test phase, Start to the end shown: " +
        " ".join(f"{j['test_wall_seconds'] * 1000:.0f}" for j in win) + " ms (read phase " +
        " ".join(f"{j['read_seconds'] * 1000:.0f}" for j in win) + " ms)")
    w, c = statistics.median(wb), statistics.median(cb)
    row("window throughput vs CLI (read phase)", f"{w / 2**20:.0f} MiB/s", f"{c / 2**20:.0f} MiB/s", w / c,
        ">= 0.99 x", w / c >= 0.99)
    lb = [j["processed_bytes"] / j["read_s"] for j in lim]
    row("window throughput vs limit's second walk", f"{w / 2**20:.0f} MiB/s",
        f"{statistics.median(lb) / 2**20:.0f} MiB/s", statistics.median(x / y for x, y in zip(wb, lb)),
        "(none; throughput)", None)
    window_tick_row(f"{SMALL_FILES} files", win)

    big = tree("scale", SCALE_FILES)
    say(f"   scale tree: {big}")
    runs = [window_json(big) for _ in range(WINDOW_SCALE_RUNS)]
    n = count_files(big)
    for j in runs:
        if j["processed_files"] != n:
            say(f"   WARNING: the window read {j['processed_files']} files, find counts {n}")
    window_tick_row(f"{SCALE_FILES} files", runs)


def section_readers():
    """Many readers against their peers on shares with latency and a local
    tree (bench/readers.py), which takes this module for its helpers."""
    sys.path.insert(0, HERE)
    import readers
    readers.section(sys.modules[__name__])


def section_trees():
    """Many readers on a flat, a skewed and a slow-file tree (bench/reader_trees.py)."""
    sys.path.insert(0, HERE)
    import reader_trees
    reader_trees.section(sys.modules[__name__])


def section_pool():
    """The readers' cost on a local hot tree against the parallel limit (bench/pool_cost.py)."""
    sys.path.insert(0, HERE)
    import pool_cost
    pool_cost.section(sys.modules[__name__])


def machine():
    def sh(cmd):
        try:
            return subprocess.run(cmd, shell=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True).stdout.strip()
        except OSError:
            return ""
    model = sh("lscpu | sed -n 's/^Model name: *//p' | head -1")
    src = sh(f"findmnt -no SOURCE -T {q(BENCH_DIR)}")
    fstype = sh(f"findmnt -no FSTYPE -T {q(BENCH_DIR)}")
    dev = os.path.basename(src)
    disk = sh(f"lsblk -dno NAME,MODEL,SIZE,ROTA {q(src)}")
    virtual = dev.startswith(("vd", "xvd")) or "QEMU" in disk or "Virtual" in disk
    return {"nproc": os.cpu_count(), "cpu": model, "kernel": platform.release(),
            "memory": sh("free -h | awk '/^Mem:/{print $2}'"),
            "disk": f"{disk} ({fstype}){' virtual disk' if virtual else ''}",
            "load": os.getloadavg()}


def main():
    m = machine()
    say(f"machine: {m['nproc']} cpus, {m['cpu']}, kernel {m['kernel']}, {m['memory']} RAM")
    say(f"disk under {BENCH_DIR}: {m['disk']}")
    say(f"load average at start: {m['load'][0]:.2f} {m['load'][1]:.2f} {m['load'][2]:.2f}")
    say(f"morvick-cli: {CLI}; results: {RESULTS}")
    t0 = time.monotonic()
    for name, fn in (("whole", section_whole), ("syscalls", section_syscalls), ("survey", section_survey),
                     ("cold", section_cold), ("coldsmall", section_cold_small), ("memory", section_memory),
                     ("scale", section_scale), ("window", section_window), ("readers", section_readers),
                     ("trees", section_trees), ("pool", section_pool)):
        if name in SECTIONS:
            fn()
    took = time.monotonic() - t0
    load = os.getloadavg()

    head = ("figure", "morvick", "peer", "ratio", "target", "verdict")
    table = [head] + rows
    w = [max(len(r[i]) for r in table) for i in range(len(head))]
    lines = ["  ".join(c.ljust(w[i]) for i, c in enumerate(r)).rstrip() for r in table]
    lines.insert(1, "  ".join("-" * x for x in w))
    say("")
    say("Ratios are morvick's median over the peer's median (times), or as stated.")
    for ln in lines:
        say(ln)
    say(f"\n{len(rows)} figures, {sum(r[5] == 'pass' for r in rows)} pass, "
        f"{sum(r[5] == 'FAIL' for r in rows)} fail, {sum(r[5] == 'n/a' for r in rows)} n/a; "
        f"{took / 60:.1f} min; load average at end {load[0]:.2f}")
    with open(os.path.join(RESULTS, "summary.md"), "w") as f:
        f.write(f"Machine: {m['nproc']} cpus ({m['cpu']}), {m['memory']} RAM, kernel {m['kernel']}, "
                f"disk {m['disk']}; load average {m['load'][0]:.2f} at start, {load[0]:.2f} at end.\n\n")
        f.write("| " + " | ".join(head) + " |\n|" + "---|" * len(head) + "\n")
        for r in rows:
            f.write("| " + " | ".join(r) + " |\n")
        for n in notes:
            f.write("\n" + n + "\n")
    with open(os.path.join(RESULTS, "summary.json"), "w") as f:
        json.dump({"machine": m, "rows": rows, "minutes": took / 60}, f, indent=1)
    return 1 if any(r[5] == "FAIL" for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
