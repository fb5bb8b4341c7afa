#!/usr/bin/python3
"""The Kubernetes manifest checked for shape only (no cluster runs it here):
the template parses as YAML, and the manifest that run-fleet.sh fills in is
an Indexed Job whose every pod runs at once, takes its shard from
JOB_COMPLETION_INDEX of as many shards as there are pods, starts at the
common start (ahead, within the day the CLI allows), prints only its report
on stdout, and names the image and the claim it was given. run-fleet.sh
refuses what it cannot make a Job of.

    kubernetes_shape_test.py SOURCE_ROOT
"""
import datetime
import os
import re
import subprocess
import sys

try:
    import yaml
except ImportError:
    print("SKIPPED: python3-yaml is not installed")
    sys.exit(77)

root = sys.argv[1]
here = os.path.join(root, "deploy", "kubernetes")
script = os.path.join(here, "run-fleet.sh")
faults = []


def check(ok, text):
    if not ok:
        faults.append(text)


def render(*args, **env):
    return subprocess.run(["bash", script, *args], capture_output=True, text=True,
                          env={**os.environ, **env})


with open(os.path.join(here, "morvick-fleet.yaml"), encoding="utf-8") as f:
    check(yaml.safe_load(f).get("kind") == "Job", "morvick-fleet.yaml: no Job")

before = datetime.datetime.now(datetime.timezone.utc)
out = render("--print", "7", "projects-ro", MORVICK_IMAGE="registry.example.net/morvick:test",
             MORVICK_RUN_ID="shape-1", MORVICK_LEAD_SECONDS="90")
check(out.returncode == 0, f"run-fleet.sh --print failed: {out.stderr}")
job = yaml.safe_load(out.stdout) if out.returncode == 0 else {}
spec = job.get("spec", {})
pod = spec.get("template", {}).get("spec", {})
container = (pod.get("containers") or [{}])[0]
env = {e["name"]: e.get("value") for e in container.get("env", [])}
command = " ".join(container.get("command", []) + container.get("args", []))

check(job.get("apiVersion") == "batch/v1" and job.get("kind") == "Job", "not a batch/v1 Job")
check(job.get("metadata", {}).get("name") == "morvick-shape-1", f"Job name {job.get('metadata')}")
check(spec.get("completionMode") == "Indexed", "completionMode is not Indexed")
check(spec.get("completions") == 7 and spec.get("parallelism") == 7,
      f"completions {spec.get('completions')!r} and parallelism {spec.get('parallelism')!r}, expected 7 and 7")
check(spec.get("backoffLimit") == 0, "a failed pod would be tried again, late")
check(pod.get("restartPolicy") == "Never", "restartPolicy is not Never")
check(container.get("image") == "registry.example.net/morvick:test", f"image {container.get('image')!r}")
check(env.get("SHARDS") == "7", f"SHARDS is {env.get('SHARDS')!r}, expected '7'")
check(env.get("RUN_ID") == "shape-1", f"RUN_ID is {env.get('RUN_ID')!r}")
try:
    start = datetime.datetime.strptime(env.get("START_AT", ""), "%Y-%m-%dT%H:%M:%SZ").replace(
        tzinfo=datetime.timezone.utc)
    ahead = (start - before).total_seconds()
    check(85 <= ahead <= 95, f"START_AT is {ahead:.0f} s ahead, expected the lead of 90")
except ValueError:
    check(False, f"START_AT {env.get('START_AT')!r} is no UTC stamp")
for want in [r'--shard "\$JOB_COMPLETION_INDEX/\$SHARDS"', r'--start-at "\$START_AT"', r'--run-id "\$RUN_ID"',
             r"--json", r"-- /data 2>"]:
    check(re.search(want, command), f"the command lacks {want}: {command}")
check(not re.search(r"__[A-Z_]+__", out.stdout), "a placeholder was left unfilled")
mounts = {m["name"]: m for m in container.get("volumeMounts", [])}
volumes = {v["name"]: v for v in pod.get("volumes", [])}
check(mounts.get("data", {}).get("mountPath") == "/data" and mounts["data"].get("readOnly") is True,
      "the share is not mounted read-only at /data, where the command measures")
check(volumes.get("data", {}).get("persistentVolumeClaim", {}).get("claimName") == "projects-ro",
      "the claim given is not the volume's")

for args, env_extra, why in [
        (["--print", "0", "c"], {}, "no pods"),
        (["--print", "three", "c"], {}, "a count that is no number"),
        (["--print", "3"], {}, "no claim"),
        (["--print", "3", "c"], {"MORVICK_RUN_ID": "Upper_Case"}, "a run id no Job can be named after"),
        (["--print", "3", "c"], {"MORVICK_RUN_ID": "x" * 47}, "a run id too long for a Job's name")]:
    r = render(*args, **env_extra)
    check(r.returncode == 2 and r.stderr, f"run-fleet.sh took {why}: exit {r.returncode}")

# Run for real against a kubectl that answers as a cluster would, or as
# none does: without a cluster nothing is left behind; with a pod that
# stays Pending the wait ends, naming it and why it waits, and the Job is
# deleted.
import tempfile
import time
with tempfile.TemporaryDirectory() as scratch:
    no_cluster = os.path.join(scratch, "no-cluster")
    with open(no_cluster, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\necho 'The connection to the server localhost:8080 was refused' >&2\nexit 1\n")
    pending = os.path.join(scratch, "pending")
    with open(pending, "w", encoding="utf-8") as f:
        f.write("""#!/bin/sh
echo "$*" >>"$0.calls"
case "$1 $2" in
"apply -f") cat >/dev/null; echo "job.batch/x created" ;;
"get job") echo "1 " ;;
"get pods")
    case "$*" in
    *"-o name"*) printf 'pod/p0\\npod/p1\\n' ;;
    *) printf 'p0 Succeeded \\np1 Pending 0/1 nodes are available: 1 Insufficient cpu.\\n' ;;
    esac ;;
"delete job") echo "job.batch/x deleted" ;;
esac
""")
    for path in (no_cluster, pending):
        os.chmod(path, 0o755)
    env = {**os.environ, "MORVICK_RUN_ID": "shape-2", "MORVICK_LEAD_SECONDS": "0"}
    r = subprocess.run(["bash", script, "2", "c"], capture_output=True, text=True, cwd=scratch,
                       env={**env, "KUBECTL": no_cluster})
    check(r.returncode == 2 and "apply failed" in r.stderr, f"without a cluster: exit {r.returncode}, {r.stderr!r}")
    check(not os.path.exists(os.path.join(scratch, "morvick-fleet-shape-2")),
          "without a cluster run-fleet.sh left its reports' folder behind")
    began = time.monotonic()
    r = subprocess.run(["bash", script, "2", "c"], capture_output=True, text=True, cwd=scratch, timeout=60,
                       env={**env, "KUBECTL": pending, "MORVICK_PENDING_SECONDS": "1"})
    took = time.monotonic() - began
    check(r.returncode == 2 and "p1 Pending 0/1 nodes are available: 1 Insufficient cpu." in r.stderr
          and "p0" not in r.stderr.split("Pending:")[-1],
          f"a Pending pod: exit {r.returncode}, it did not name p1 alone and why: {r.stderr!r}")
    with open(pending + ".calls", encoding="utf-8") as f:
        check("delete job morvick-shape-2" in f.read(), "the Job of a run given up was not deleted")
    print(f"a pod left Pending ended the wait after {took:.1f} s, naming it; no cluster left no folder")

for f in faults:
    print("kubernetes shape:", f, file=sys.stderr)
print(f"{'FAILED' if faults else 'passed'}: the Indexed Job's shape")
sys.exit(1 if faults else 0)
