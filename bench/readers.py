"""The many-readers figures: morvick-cli at 1, 4, 16 and 64 readers against
its peers at the same number of workers, on shares with latency and on a
local hot tree. The section "readers" of bench/suite.py (which passes itself
in as `s`, for its helpers, knobs and table).

Shares, started here on 127.0.0.1 and taken down at the end, both serving
the same tree of small files (make_tree.py's "readers" kind):
- fuse: the tests' FUSE file system (morvick-fault-fs), every call delayed;
- sshfs: the tests' way of starting a private sshd, mounted with sshfs
  through the tests' loopback delay proxy (each chunk delayed each way); when
  the proxy is missing, sshfs goes straight to sshd and the output says so.
Competitors at each N, in an order rotated from run to run:
- morvick-cli --threads N (a whole run: its survey and read test, on its own
  clocks, and the process's wall time);
- the parallel limit program (bench/limit_parallel.c) with -j N;
- find -print0 | xargs -0 -P N -n 64 cat (wall time);
- fio with N workers. fio's numjobs=N would have every job read the whole
  list, N times the work, so each worker is given its own part of the list
  instead: a chain of jobs (wait_for) over its part, since one job's file
  list is at most 4,096 characters. Its block is 4 KiB: fio reads whole
  blocks only, and the files are whole pages of 4 to 64 KiB.
"""

import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

READS_AT = (1, 4, 16, 64)


def env_float(name, default):
    v = os.environ.get(name, "")
    return float(v) if v.strip() else default


class Skip(Exception):
    """A share that cannot be started here; the text says why."""


def free_port():
    with socket.socket() as so:
        so.bind(("127.0.0.1", 0))
        return so.getsockname()[1]


def wait_listening(port, limit_s):
    until = time.monotonic() + limit_s
    while time.monotonic() < until:
        with socket.socket() as so:
            if so.connect_ex(("127.0.0.1", port)) == 0:
                return True
        time.sleep(0.02)
    return False


def mounted(path):
    with open("/proc/self/mountinfo") as f:
        return any(line.split()[4] == path for line in f)


def wait_mounted(path, limit_s, proc):
    until = time.monotonic() + limit_s
    while time.monotonic() < until:
        if mounted(path):
            return True
        if proc.poll() is not None:
            return False
        time.sleep(0.05)
    return mounted(path)


class Shares:
    """The processes and mounts this section starts; all are ended by
    close(), by their own ids (each in a session of its own, so that
    sshd's per-connection children go with it)."""

    def __init__(self, scratch, log):
        self.scratch, self.log = scratch, log
        self.procs, self.mounts = [], []
        os.makedirs(scratch, exist_ok=True)

    def start(self, args, **kw):
        self.log.write("$ " + " ".join(args) + "\n")
        self.log.flush()
        p = subprocess.Popen(args, stdin=subprocess.DEVNULL, stderr=self.log, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def mount_point(self, name):
        m = os.path.join(self.scratch, name)
        os.makedirs(m, exist_ok=True)
        self.mounts.append(m)
        return m

    def close(self):
        for m in reversed(self.mounts):
            if mounted(m):
                subprocess.run(["fusermount3", "-uz", m], stdout=self.log, stderr=self.log)
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        if not any(mounted(m) for m in self.mounts):
            shutil.rmtree(self.scratch, ignore_errors=True)


def fuse_share(sh, source, fault_fs, delay_ms, extra_rules=(), name="fuse"):
    """The FUSE share of source at the mount point `name`, every call
    delayed, extra_rules (a slow file's) on top."""
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        raise Skip("no usable /dev/fuse")
    if not (fault_fs and os.access(fault_fs, os.X_OK)):
        raise Skip("no morvick-fault-fs (MORVICK_FAULT_FS; bench/run.sh builds it from tests/shares/fault_fs.cpp)")
    m = sh.mount_point(name)
    options, rules, label = fuse_delay_args(fault_fs, delay_ms) if delay_ms > 0 else ([], [], "FUSE, no delay")
    # A rule for one path goes first: the daemon takes the first rule that
    # matches a call.
    p = sh.start([fault_fs] + options + [source, m] + list(extra_rules) + rules)
    if not wait_mounted(m, 10, p):
        raise Skip("morvick-fault-fs did not mount (see log.txt)")
    return m, label


def fuse_delay_args(fault_fs, delay_ms):
    """The options and rules that delay every call, and how to name the
    share. A file system that takes --delay-us delays every call it gets
    (and serves up to 64 at once); an older one only through its rules, one
    per call with no path (which matches every path), in whole ms."""
    usage = subprocess.run([fault_fs], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    if "--delay-us" in usage:
        return ["--delay-us", str(round(delay_ms * 1000))], [], f"FUSE share, {delay_ms:g} ms every call"
    ms = max(1, round(delay_ms))
    return [], [f"op={op},delay={ms}" for op in ("stat", "opendir", "readdir", "open", "read")], \
        f"FUSE share, {ms} ms a stat, list, open and read"


def ssh_share(sh, source, proxy, delay_ms, name="sshfs"):
    for p in ("/usr/sbin/sshd", "/usr/bin/sshfs", "/usr/bin/ssh-keygen"):
        if not os.access(p, os.X_OK):
            raise Skip(f"missing {p} (packages openssh-server, sshfs)")
    if os.geteuid() != 0:
        raise Skip("the sshd share logs in as root, so the section must run as root")
    os.makedirs("/run/sshd", exist_ok=True)  # sshd's privilege separation directory
    d = os.path.join(sh.scratch, "ssh")
    os.makedirs(d, exist_ok=True)
    for key in ("host_key", "client_key"):
        k = os.path.join(d, key)
        for old in (k, k + ".pub"):
            if os.path.exists(old):
                os.unlink(old)
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", k], check=True)
    with open(os.path.join(d, "client_key.pub")) as f, open(os.path.join(d, "authorized_keys"), "w") as g:
        g.write(f.read())
    port = free_port()
    with open(os.path.join(d, "sshd_config"), "w") as f:
        f.write(f"Port {port}\nListenAddress 127.0.0.1\nHostKey {d}/host_key\nPidFile {d}/sshd.pid\n"
                f"AuthorizedKeysFile {d}/authorized_keys\nPasswordAuthentication no\n"
                "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\nPermitRootLogin prohibit-password\n"
                "UsePAM no\nStrictModes no\nSubsystem sftp internal-sftp\nLogLevel ERROR\n")
    sshd = sh.start(["/usr/sbin/sshd", "-D", "-e", "-f", os.path.join(d, "sshd_config")])
    if not wait_listening(port, 10):
        raise Skip(f"sshd did not start (exit {sshd.poll()}; see log.txt)")
    via, note = port, ""
    if proxy and os.access(proxy, os.X_OK):
        via = start_proxy(sh, proxy, port, delay_ms)
    else:
        note = "no delay proxy (MORVICK_LATENCY_PROXY): sshfs straight to sshd, loopback latency only"
    m = sh.mount_point(name)
    p = sh.start(["/usr/bin/sshfs", "-f", "-o",
                  f"ro,port={via},IdentityFile={d}/client_key,StrictHostKeyChecking=no,"
                  "UserKnownHostsFile=/dev/null,BatchMode=yes,ServerAliveInterval=1,ServerAliveCountMax=2,"
                  "LogLevel=ERROR,dir_cache=no", f"root@127.0.0.1:{source}", m])
    if not wait_mounted(m, 15, p):
        raise Skip("sshfs did not mount (see log.txt)")
    return m, note


def start_proxy(sh, proxy, target, delay_ms):
    """The tests' delay proxy on a port of its own choosing, which it prints
    on its first line; returns that port."""
    p = sh.start([proxy, "--listen", "0", "--target", str(target), "--delay-ms", f"{delay_ms:g}"],
                 stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline().strip()
    port = int(line.split()[-1]) if line and line.split()[-1].isdigit() else 0
    if not port or not wait_listening(port, 10):
        raise Skip(f"the delay proxy did not start (it said {line!r}; see log.txt)")
    return port


# ------------------------------------------------------------ competitors

def relative_files(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


def fio_jobfile(root, files, n):
    """n workers, each over its own contiguous part of the sorted list (so
    mostly whole directories, as the readers take them), each part a chain
    of jobs of at most ~4,000 characters of names."""
    out = ["[global]", f"directory={root}", "rw=read", "bs=4k", "ioengine=psync", "invalidate=0",
           "file_service_type=sequential", "openfiles=1", "thread", ""]
    for w in range(n):
        part = files[w * len(files) // n:(w + 1) * len(files) // n]
        chunks, cur, length = [], [], 0
        for f in part:
            if cur and length + len(f) + 1 > 4000:
                chunks.append(cur)
                cur, length = [], 0
            cur.append(f)
            length += len(f) + 1
        if cur:
            chunks.append(cur)
        for c, chunk in enumerate(chunks):
            out.append(f"[w{w}c{c}]")
            if c:
                out.append(f"wait_for=w{w}c{c - 1}")
            out += ["filename=" + ":".join(chunk), ""]
    return "\n".join(out)


def cli_has_threads(s):
    out = subprocess.run([s.CLI, "--help"], stdout=subprocess.PIPE, text=True).stdout
    return "--threads" in out


class Runner:
    def __init__(self, s, limit_parallel, has_threads, files):
        self.s, self.limit_program, self.has_threads, self.files = s, limit_parallel, has_threads, files
        self.warned = set()

    def run(self, tool, root, n):
        """One run; a dict of its figures: whole_s (the work's time),
        bytes, files, and for morvick and the limit survey_s and read_s."""
        return getattr(self, tool)(root, n)

    def morvick(self, root, n):
        if n > 1 and not self.has_threads:
            return None
        args = (["--threads", str(n)] if n > 1 else []) + [root]
        j = self.s.timed_json(self.s.cli_json, args)
        # A program that takes the option but reads with fewer readers
        # than asked would pass its one-reader figures off as N readers'.
        ran = len(j.get("per_thread") or [None])
        if ran != n:
            if n not in self.warned:
                self.warned.add(n)
                self.s.say(f"   WARNING: morvick-cli --threads {n} reported {ran} reader(s); its runs at "
                           f"N = {n} are left out")
            return None
        return {"readers_ran": ran, "whole_s": self.s.cli_own_s(j), "process_s": j["process_s"], "survey_s": j["survey_ms"] / 1000,
                "read_s": j["read_seconds"], "bytes": j["processed_bytes"], "files": j["processed_files"],
                "surveyed": j["total_files"], "all_active": j.get("all_active")}

    def limit(self, root, n):
        t = time.perf_counter()
        out = subprocess.run([self.limit_program, "-j", str(n), root], check=True, stdout=subprocess.PIPE).stdout
        j = json.loads(out)
        return {"whole_s": j["elapsed_s"], "process_s": time.perf_counter() - t, "survey_s": j["survey_s"],
                "read_s": j["read_s"], "bytes": j["processed_bytes"], "files": j["processed_files"],
                "surveyed": j["total_files"]}

    def xargs(self, root, n):
        t = self.s.wall(f"find {self.s.q(root)} -type f -print0 | xargs -0 -P {n} -n 64 cat > /dev/null")
        return {"whole_s": t, "process_s": t, "bytes": None, "files": None}

    def fio(self, root, n):
        job = os.path.join(self.s.RESULTS, f"fio-readers-{n}.job")
        out = os.path.join(self.s.RESULTS, "fio-readers.json")
        with open(job, "w") as f:
            f.write(fio_jobfile(root, self.files, n))
        t = time.perf_counter()
        subprocess.run(["fio", "--output-format=json", f"--output={out}", job], check=True,
                       stdout=subprocess.DEVNULL, stderr=self.s.LOG)
        t = time.perf_counter() - t
        with open(out) as f:
            jobs = json.load(f)["jobs"]
        return {"whole_s": t, "process_s": t, "bytes": sum(j["read"]["io_bytes"] for j in jobs), "files": None}


TOOLS = ("morvick", "limit", "xargs", "fio")
LABEL = {"morvick": "morvick-cli", "limit": "limit -j N", "xargs": "xargs -P N cat", "fio": "fio (own parts)"}


def measure(s, runner, root, rounds, tree_bytes, tree_files, tools=TOOLS):
    """Every tool at every N, rounds times, the order of the tools rotated
    from one N to the next and from round to round; the per-run figures."""
    got = {t: {n: [] for n in READS_AT} for t in tools}
    k = 0
    for _ in range(rounds):
        for n in READS_AT:
            order = tools[k % len(tools):] + tools[:k % len(tools)]
            k += 1
            for t in order:
                r = runner.run(t, root, n)
                if r is None:
                    continue
                s.LOG.write(f"   {t} N={n}: {json.dumps(r)}\n")
                s.LOG.flush()
                got[t][n].append(r)
                if r["bytes"] is not None and r["bytes"] != tree_bytes:
                    s.say(f"   WARNING: {t} at N={n} read {r['bytes']} bytes of {tree_bytes}")
                if r["files"] is not None and r["files"] != tree_files:
                    s.say(f"   WARNING: {t} at N={n} read {r['files']} files of {tree_files}")
    return got


def med(runs, key):
    vals = [r[key] for r in runs if r.get(key) is not None]
    return statistics.median(vals) if vals else None


def scaling_table(label, got, tree_bytes, tree_files, tools=TOOLS):
    """Lines of a Markdown table: per N and tool, the whole work's time,
    bytes/s and files/s, the speed-up over the same tool at N = 1, and
    morvick's time over the tool's."""
    lines = [f"#### {label}", "",
             "| N | tool | time | MiB/s | files/s | vs own N=1 | morvick / tool (time) | survey | read phase MiB/s "
             "| all readers busy MiB/s |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for n in READS_AT:
        mine = med(got["morvick"][n], "whole_s")
        for t in tools:
            w = med(got[t][n], "whole_s")
            if w is None:
                lines.append(f"| {n} | {LABEL[t]} | not run (no --threads, or fewer readers ran) | | | | | | | |")
                continue
            one = med(got[t][1], "whole_s")
            sv, rd = med(got[t][n], "survey_s"), med(got[t][n], "read_s")
            # The span in which every reader had work, and its speed, as
            # the report gives it (the figure the tail does not dilute).
            busy = [r["all_active"]["bytes_per_second"] for r in got[t][n]
                    if (r.get("all_active") or {}).get("bytes_per_second")]
            lines.append(
                f"| {n} | {LABEL[t]} | {w:.3f} s | {tree_bytes / w / 2**20:.1f} | {tree_files / w:.0f} | "
                f"{one / w:.2f} x | {'' if mine is None or t == 'morvick' else f'{mine / w:.3f}'} | "
                f"{'' if sv is None else f'{sv:.3f} s'} | "
                f"{'' if rd is None else f'{tree_bytes / rd / 2**20:.1f}'} | "
                f"{f'{statistics.median(busy) / 2**20:.1f}' if busy else ''} |")
    return lines


def targets_on_fuse(s, got, has_threads):
    """The targets of the delayed FUSE share."""
    one, sixteen = got["morvick"][1], got["morvick"][16]
    if not sixteen:
        why = "not run: no --threads, or fewer readers ran"
        s.row("fuse, read test, 16 readers vs 1 (bytes/s)", why, "", None, ">= 8 x", None)
        s.row("fuse, survey, 16 readers vs 1 (time)", why, "", None, ">= 8 x", None)
    else:
        r1, r16 = med(one, "read_s"), med(sixteen, "read_s")
        s.row("fuse, read test, 16 readers vs 1 (bytes/s)", s.fmt_s(r16), s.fmt_s(r1), r1 / r16, ">= 8 x",
              r1 / r16 >= 8)
        v1, v16 = med(one, "survey_s"), med(sixteen, "survey_s")
        s.row("fuse, survey, 16 readers vs 1 (time)", s.fmt_s(v16), s.fmt_s(v1), v1 / v16, ">= 8 x",
              v1 / v16 >= 8)
    for n in READS_AT:
        runs = got["morvick"][n]
        if not runs:
            s.row(f"fuse, N={n}, whole run vs limit -j {n} (own clocks)", "not run", "", None,
                  "<= 1.15 x", None)
            s.row(f"fuse, N={n}, whole process vs xargs -P {n} cat", "not run", "", None, "< 1.00 x",
                  None)
            continue
        m, lm = med(runs, "whole_s"), med(got["limit"][n], "whole_s")
        s.row(f"fuse, N={n}, whole run vs limit -j {n} (own clocks)", s.fmt_s(m), s.fmt_s(lm), m / lm, "<= 1.15 x",
              m / lm <= 1.15)
        mp, x = med(runs, "process_s"), med(got["xargs"][n], "whole_s")
        s.row(f"fuse, N={n}, whole process vs xargs -P {n} cat", s.fmt_s(mp), s.fmt_s(x), mp / x, "< 1.00 x",
              mp / x < 1.00)
        f = med(got["fio"][n], "whole_s")
        s.row(f"fuse, N={n}, whole process vs fio, {n} workers", s.fmt_s(mp), s.fmt_s(f), mp / f, "(none)", None)


def rows_on_ssh(s, got, note):
    tag = "sshfs" + (" (no delay)" if note else "")
    if got["morvick"][16]:
        r1, r16 = med(got["morvick"][1], "read_s"), med(got["morvick"][16], "read_s")
        s.row(f"{tag}, read test, 16 readers vs 1 (bytes/s)", s.fmt_s(r16), s.fmt_s(r1), r1 / r16, "(none)", None)
    for n in READS_AT:
        if not got["morvick"][n]:
            continue
        m, lm = med(got["morvick"][n], "whole_s"), med(got["limit"][n], "whole_s")
        s.row(f"{tag}, N={n}, whole run vs limit -j {n} (own clocks)", s.fmt_s(m), s.fmt_s(lm), m / lm, "(none)",
              None)
        mp, x = med(got["morvick"][n], "process_s"), med(got["xargs"][n], "whole_s")
        s.row(f"{tag}, N={n}, whole process vs xargs -P {n} cat", s.fmt_s(mp), s.fmt_s(x), mp / x, "(none)", None)


def local_targets(s, d, has_threads):
    """On the local hot tree, more readers must cost nothing: whole
    processes through hyperfine, rounds rotated, as the suite compares."""
    if has_threads and len(s.cli_json(["--threads", "2", d]).get("per_thread") or []) != 2:
        s.say("   WARNING: morvick-cli --threads 2 did not report 2 readers; the local lines at 2 and 16 are left out")
        has_threads = False
    cmds = {"morvick-cli -j 1": f"{s.q(s.CLI)} --quiet {s.q(d)}",
            "limit": f"{s.q(s.LIMIT)} {s.q(d)} > /dev/null"}
    if has_threads:
        for n in (2, 16):
            cmds[f"morvick-cli -j {n}"] = f"{s.q(s.CLI)} --quiet --threads {n} {s.q(d)}"
    res = s.alternate_hyperfine("readers-local", cmds)
    one = res["morvick-cli -j 1"]["median"]
    for n in (2, 16):
        k = f"morvick-cli -j {n}"
        if k not in res:
            s.row(f"local hot, {n} readers vs 1 (whole process)", "not run", "", None, "<= 1.05 x",
                  None)
            continue
        r = s.paired(res, k, "morvick-cli -j 1")
        s.row(f"local hot, {n} readers vs 1 (whole process)", s.fmt_s(res[k]["median"]), s.fmt_s(one), r,
              "<= 1.05 x", r <= 1.05)
    r = s.paired(res, "morvick-cli -j 1", "limit")
    s.row("local hot, 1 reader vs limit (whole process)", s.fmt_s(one), s.fmt_s(res["limit"]["median"]), r,
          "(none; the small-file ratio kept)", None)
    return res


def section(s):
    limit_parallel = os.environ.get("MORVICK_LIMIT_PARALLEL", "")
    fault_fs = os.environ.get("MORVICK_FAULT_FS", "")
    proxy = os.environ.get("MORVICK_LATENCY_PROXY", "")
    count = s.env_int("MORVICK_BENCH_READERS_FILES", 5000)
    delay_ms = env_float("MORVICK_BENCH_READERS_DELAY_MS", 1.0)
    rounds = s.env_int("MORVICK_BENCH_READERS_ROUNDS", 1)
    only = set(os.environ.get("MORVICK_BENCH_READERS_SHARES", "local,fuse,sshfs").replace(" ", ",").split(","))
    if not (limit_parallel and os.access(limit_parallel, os.X_OK)):
        s.say("== many readers: skipped, no parallel limit program (MORVICK_LIMIT_PARALLEL; bench/run.sh builds it)")
        return
    d = s.tree("readers", count)
    files = relative_files(d)
    tree_bytes = sum(os.path.getsize(os.path.join(d, f)) for f in files)
    has_threads = cli_has_threads(s)
    runner = Runner(s, limit_parallel, has_threads, files)
    s.say(f"== many readers, {len(files)} files of 4-64 KiB in {count // 20} directories: {d}")
    s.say("   fio: numjobs=N would read the whole list N times, so each of its N workers gets its own part of "
          "the list (a chain of jobs), in 4 KiB blocks (whole blocks only)")
    if not has_threads:
        s.say("   morvick-cli has no --threads: it runs at N = 1 only; the peers at every N")
    raw = {"files": len(files), "bytes": tree_bytes, "delay_ms": delay_ms, "reads_at": READS_AT,
           "threads_option": has_threads, "shares": {}}
    tables = []
    sh = Shares(os.path.join(s.BENCH_DIR, f"readers-scratch-{os.getpid()}"), s.LOG)
    try:
        for share in ("local", "fuse", "sshfs"):
            if share not in only:
                continue
            note = ""
            try:
                if share == "local":
                    root, label = d, "local hot tree"
                elif share == "fuse":
                    root, label = fuse_share(sh, d, fault_fs, delay_ms)
                else:
                    root, note = ssh_share(sh, d, proxy, delay_ms)
                    label = "sshfs share, " + (note if note else f"{delay_ms:g} ms each way a chunk")
            except (Skip, subprocess.CalledProcessError, OSError) as e:
                s.say(f"   {share}: skipped, {e}")
                raw["shares"][share] = {"skipped": str(e)}
                continue
            s.say(f"   {label}: {root}")
            t = time.monotonic()
            try:
                # One untimed run first, so that no competitor meets a
                # cold cache or a fresh connection that the others do not.
                runner.run("limit", root, 16)
                got = measure(s, runner, root, rounds, tree_bytes, len(files))
            except subprocess.CalledProcessError as e:
                s.say(f"   {share}: a run failed ({e}); see log.txt")
                raw["shares"][share] = {"failed": str(e)}
                continue
            s.say(f"   {label}: measured in {time.monotonic() - t:.0f} s")
            raw["shares"][share] = {"label": label, "note": note, "runs": got}
            lines = scaling_table(label, got, tree_bytes, len(files))
            tables += lines + [""]
            for ln in lines:
                s.say("   " + ln)
            if share == "fuse":
                targets_on_fuse(s, got, has_threads)
            elif share == "sshfs":
                rows_on_ssh(s, got, note)
            else:
                raw["shares"][share]["hyperfine"] = local_targets(s, root, has_threads)
    finally:
        sh.close()
    with open(os.path.join(s.RESULTS, "readers.json"), "w") as f:
        json.dump(raw, f, indent=1)
    s.notes.append("### Many readers\n\n" + "\n".join(tables))
    plot = os.path.join(s.HERE, "plot_readers.py")
    if os.path.exists(plot):
        # Debian's matplotlib belongs to Debian's python3, which may not be
        # the one that runs the suite.
        py = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
        r = subprocess.run([py, plot, os.path.join(s.RESULTS, "readers.json")], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        s.say("   plot: " + r.stdout.strip())
