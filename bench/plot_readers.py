#!/usr/bin/env python3
"""A picture of the many-readers figures: bytes per second against the
number of readers or workers, one panel per share, one line per tool.

    plot_readers.py RESULTS/readers.json [OUT.png]

Reads the raw figures that bench/readers.py leaves in the results directory
and writes OUT.png (default: readers.png beside the JSON); prints where it
went. Each point is the tree's bytes over the median time of the tool's
whole work at that N (its survey included where it has one; morvick-cli and
the limit on their own clocks, process start and exit left out, the others
as whole processes); morvick-cli's read test alone is drawn dashed. A share that was skipped or
failed gets a panel that says so. Needs python3-matplotlib (bench/setup.sh
installs it).
"""

import json
import os
import statistics
import sys
import textwrap

LABEL = {"morvick": "morvick-cli", "limit": "limit -j N", "xargs": "xargs -P N cat", "fio": "fio (own parts)"}
ORDER = ("local", "fuse", "sshfs")


def median(runs, key):
    vals = [r[key] for r in runs if r.get(key) is not None]
    return statistics.median(vals) if vals else None


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    src = argv[1]
    out = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(src)), "readers.png")
    with open(src) as f:
        raw = json.load(f)
    try:
        import matplotlib
    except ImportError:
        print("plot_readers.py: no matplotlib (Debian package python3-matplotlib); no picture made", file=sys.stderr)
        return 1
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    shares = [s for s in ORDER if s in raw["shares"]]
    if not shares:
        print("plot_readers.py: no shares in " + src, file=sys.stderr)
        return 1
    fig, axes = plt.subplots(1, len(shares), figsize=(5.5 * len(shares), 4.5), squeeze=False)
    total = raw["bytes"]
    for ax, share in zip(axes[0], shares):
        got = raw["shares"][share]
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_xlabel("readers / workers (N)")
        ax.set_ylabel("MiB/s")
        ax.grid(True, which="both", alpha=0.3)
        if "runs" not in got:
            ax.set_title(share)
            ax.text(0.5, 0.5, got.get("skipped") or got.get("failed") or "not run", ha="center", va="center",
                    wrap=True, transform=ax.transAxes)
            continue
        ax.set_title("\n".join(textwrap.wrap(got["label"], 48)), fontsize=9)
        for tool, per_n in got["runs"].items():
            pts = [(int(n), total / w / 2**20) for n, runs in per_n.items() if (w := median(runs, "whole_s"))]
            if pts:
                pts.sort()
                ax.plot(*zip(*pts), marker="o", label=LABEL.get(tool, tool))
            if tool == "morvick":
                rd = [(int(n), total / r / 2**20) for n, runs in per_n.items() if (r := median(runs, "read_s"))]
                if rd:
                    rd.sort()
                    ax.plot(*zip(*rd), marker="x", linestyle="--", label="morvick-cli, read test alone")
        ax.set_xticks(raw["reads_at"], [str(n) for n in raw["reads_at"]])
        ax.yaxis.set_major_locator(matplotlib.ticker.LogLocator(subs=(1.0, 2.0, 5.0)))
        ax.yaxis.set_major_formatter(matplotlib.ticker.FormatStrFormatter("%g"))
        ax.yaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
        ax.legend(fontsize=7)
    fig.suptitle(f"{raw['files']} files, {total / 2**20:.0f} MiB: bytes per second against N", fontsize=10)
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
