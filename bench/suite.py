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
WINDOW = os.environ.get("MORVICK_WINDOW", "")
WINDOW_DRIVER = os.environ.get("MORVICK_WINDOW_DRIVER", "")
SMALL_FILES = env_int("MORVICK_BENCH_SMALL_FILES", 20000)
LARGE_FILES = env_int("MORVICK_BENCH_LARGE_FILES", 4)
LARGE_MIB = env_int("MORVICK_BENCH_LARGE_MIB", 256)
SURVEY_FILES = env_int("MORVICK_BENCH_SURVEY_FILES", 100000)
MEM_FILES = env_int("MORVICK_BENCH_MEM_FILES", 10000)
SCALE_FILES = env_int("MORVICK_BENCH_SCALE_FILES", 1000000)
ROUNDS = env_int("MORVICK_BENCH_ROUNDS", 3)
RUNS = env_int("MORVICK_BENCH_RUNS", 4)
WARMUP = env_int("MORVICK_BENCH_WARMUP", 2)
SURVEY_ROUNDS = env_int("MORVICK_BENCH_SURVEY_ROUNDS", 12)
SCALE_ROUNDS = env_int("MORVICK_BENCH_SCALE_ROUNDS", 3)
COLD_RUNS = env_int("MORVICK_BENCH_COLD_RUNS", 3)
SECTIONS = set(os.environ.get("MORVICK_BENCH_ONLY", "whole,survey,cold,memory,scale,window").replace(" ", ",").split(","))
THREE_MASKS = "*.txt *.dat *.bin"

stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
RESULTS = os.path.join(BENCH_DIR, "results", stamp)
os.makedirs(RESULTS, exist_ok=True)
LOG = open(os.path.join(RESULTS, "log.txt"), "w")
rows = []  # (figure, morvick text, peer text, ratio, target text, verdict)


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


def summary(times):
    return {"median": statistics.median(times), "mean": statistics.fmean(times),
            "stdev": statistics.stdev(times) if len(times) > 1 else 0.0, "n": len(times)}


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
    return {n: summary(t) for n, t in pooled.items()}


def cli_json(args):
    out = subprocess.run([CLI, "--json", "--quiet"] + args, check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out)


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
    for label, d, bs in (("small-file tree", tree("small", SMALL_FILES), "4k"),
                         ("large-file tree", tree("large", LARGE_FILES, LARGE_MIB), "64k")):
        say(f"== whole run, hot cache, {label}: {d}")
        # fio spends about half a second setting up before its first read, so
        # its whole-run time says little about reading; its own bandwidth,
        # timed from its first read, is set against the CLI's read phase too.
        cli_bw, fio_bw = [], []
        for r in range(max(3, ROUNDS)):
            pair = [lambda: cli_bw.append(cli_json([d])), lambda: fio_bw.append(fio_json(d, bs))]
            for fn in (pair if r % 2 == 0 else pair[::-1]):
                fn()
        if fio_bw[0]["io_bytes"] != cli_bw[0]["processed_bytes"]:
            say(f"   WARNING: fio read {fio_bw[0]['io_bytes']} bytes, morvick-cli {cli_bw[0]['processed_bytes']}")
        res = alternate_hyperfine(
            "whole-" + label.split("-")[0],
            {"morvick-cli": f"{q(CLI)} --quiet {q(d)}",
             "find+cat": f"find {q(d)} -type f -print0 | xargs -0 cat > /dev/null",
             "fio": fio_cmd(d, bs)})
        m = res["morvick-cli"]["median"]
        for peer, limit, text in (("find+cat", 1.10, "<= 1.10 x"), ("fio", 1.0, "< 1.00 x")):
            p = res[peer]["median"]
            r = m / p
            ok = r <= limit if peer == "find+cat" else r < limit
            row(f"whole run, {label}, vs {peer}", fmt_s(m), fmt_s(p), r, text, ok)
        c = statistics.median(j["bytes_per_second"] for j in cli_bw)
        f = statistics.median(j["bw_bytes"] for j in fio_bw)
        row(f"read phase, {label}, vs fio's own bandwidth", f"{c / 2**20:.0f} MiB/s", f"{f / 2**20:.0f} MiB/s",
            f / c, "(none; time ratio)", None)
        for n, s in res.items():
            LOG.write(f"   {n}: median {s['median']:.4f} mean {s['mean']:.4f} sd {s['stdev']:.4f} n {s['n']}\n")


def survey_compare(d, rounds, label, with_du=True, with_three=True):
    """The CLI has no survey-only mode: its survey is the survey_ms of its
    JSON (a millisecond tick from the worker's start to the survey's end, so
    process start and the test phase are left out); the peers' time is the
    wall time of their whole process. One untimed round warms the caches,
    then the rounds rotate the order of the competitors."""
    comps = ["cli1"] + (["cli3"] if with_three else []) + ["find"] + (["du"] if with_du else [])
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
    res = {c: summary(t) for c, t in got.items()}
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
    c1, c3, fi, du = (res[k]["median"] for k in ("cli1", "cli3", "find", "du"))
    row("survey, 1 mask, vs find -printf %s", fmt_s(c1), fmt_s(fi), c1 / fi, "<= 1.15 x", c1 / fi <= 1.15)
    row("survey, 3 masks, vs find -printf %s", fmt_s(c3), fmt_s(fi), c3 / fi, "<= 1.15 x", c3 / fi <= 1.15)
    row("survey, 1 mask, vs du -sb", fmt_s(c1), fmt_s(du), c1 / du, "(none)", None)
    row("survey, 3 masks vs 1 mask", fmt_s(c3), fmt_s(c1), c3 / c1, "<= 1.30 x", c3 / c1 <= 1.30)


def section_scale():
    d = tree("scale", SCALE_FILES)
    say(f"== survey at scale, {SCALE_FILES} files: {d}")
    res = survey_compare(d, SCALE_ROUNDS, "scale", with_du=False, with_three=False)
    c1, fi = res["cli1"]["median"], res["find"]["median"]
    row(f"survey, {SCALE_FILES} files, vs find -printf %s", fmt_s(c1), fmt_s(fi), c1 / fi, "<= 1.15 x", c1 / fi <= 1.15)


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
        peaks[label] = mine
        row(f"peak RSS, {label} files (peer: find)", f"{mine / 1024:.1f} MiB", f"{find / 1024:.1f} MiB",
            None, "< 16 MiB", mine < 16 * 1024)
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
        "cold", {"morvick-cli --cold": f"{q(CLI)} --cold --quiet {q(d)}", "dd bs=1M": dd},
        runs=COLD_RUNS, rounds=2, prepare=evict, warmup=0)
    m, p = res["morvick-cli --cold"]["median"], res["dd bs=1M"]["median"]
    mib = LARGE_FILES * LARGE_MIB
    row("cold, large-file tree, vs dd bs=1M", f"{fmt_s(m)} ({mib / m:.0f} MiB/s)", f"{fmt_s(p)} ({mib / p:.0f} MiB/s)",
        m / p, "<= 1.10 x", m / p <= 1.10)


def section_window():
    say("== the window against the CLI, under Xvfb")
    missing = [what for what, ok in (("the window (build/morvick)", WINDOW and os.access(WINDOW, os.X_OK)),
                                     ("the window driver (MORVICK_WINDOW_DRIVER)",
                                      WINDOW_DRIVER and os.access(WINDOW_DRIVER, os.X_OK)),
                                     ("xvfb-run", shutil.which("xvfb-run"))) if not ok]
    if missing:
        say("   skipped: missing " + ", ".join(missing) + " (see bench/README.md)")
        row("window throughput vs CLI", "skipped", "", None, ">= 0.97 x", None)
        return
    d = tree("small", SMALL_FILES)
    # The driver prints the same JSON as the CLI, after a whole run made by
    # the window's own tick under Xvfb.
    win, cli = [], []
    for r in range(max(3, ROUNDS)):
        pair = [("cli", lambda: cli_json([d])),
                ("win", lambda: json.loads(subprocess.run(
                    ["xvfb-run", "-a", WINDOW_DRIVER, d], check=True, stdout=subprocess.PIPE).stdout))]
        if r % 2:
            pair.reverse()
        for who, fn in pair:
            (win if who == "win" else cli).append(fn()["bytes_per_second"])
    w, c = statistics.median(win), statistics.median(cli)
    row("window throughput vs CLI", f"{w / 2**20:.0f} MiB/s", f"{c / 2**20:.0f} MiB/s", w / c, ">= 0.97 x", w / c >= 0.97)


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
    for name, fn in (("whole", section_whole), ("survey", section_survey), ("cold", section_cold),
                     ("memory", section_memory), ("scale", section_scale), ("window", section_window)):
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
    with open(os.path.join(RESULTS, "summary.json"), "w") as f:
        json.dump({"machine": m, "rows": rows, "minutes": took / 60}, f, indent=1)
    return 1 if any(r[5] == "FAIL" for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
