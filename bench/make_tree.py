#!/usr/bin/env python3
"""Deterministic trees for the benchmarks.

    make_tree.py ROOT KIND [COUNT] [SIZE_MIB]

KIND is one of:
  small   COUNT files (default 20000) of 4, 8, 12 or 16 KiB of pseudo-random
          data (whole pages, see make_small)
  large   COUNT files (default 4) of SIZE_MIB MiB each (default 256), flushed
          to the disk so that their pages can later be evicted
  survey  COUNT files (default 100000) of 0-4095 bytes, extensions cycling
          .txt .dat .bin so that "*.txt *.dat *.bin" partitions the tree the
          way "*.*" covers it; sizes are set by ftruncate, no data is written
          (the survey reads no contents)
  scale   like survey, COUNT default 1000000, for the memory and scale figures
  readers COUNT files (default 5000) of 4 to 64 KiB of pseudo-random data
          (whole pages), 20 to a directory (250 directories at 5000), for the
          many-readers figures: many small directories, so that the
          directories, not only the files, are shared among the readers
  flat    COUNT files (default 2000) of 4 to 64 KiB (whole pages) in the one
          folder: work that only a walk dealing files shares out
  skewed  COUNT files (default 2000) of 4 to 64 KiB, 90 % of them in one
          folder (big/) and the rest 20 to a folder (rest/NN/), with 4 files
          of 16 MiB in big/
  slow    the readers layout with COUNT files (default 2000) and one more,
          slow.bin (64 KiB), at the top: the file that a share's delay rule
          makes slow to open (the tree itself is an ordinary one)

Files sit 100 to a directory (readers: 20), directories 10 to a parent (000/00/f00000.ext),
so the walks see real nesting. The tree lands in ROOT/KIND-COUNT[-SIZE]; a
stamp beside it records how it was made, and a tree whose stamp matches is
left as it is, so repeated suite runs reuse it. Everything is done in this one
process: a process per file would make the million-file tree take an hour.
"""

import json
import os
import random
import shutil
import sys

FILES_PER_DIR = 100
DIRS_PER_PARENT = 10
EXTS = (".txt", ".dat", ".bin")
SEED = 20240611
READERS_PER_DIR = 20


def leaf(i, per_dir=FILES_PER_DIR):
    d = i // per_dir
    return os.path.join(f"{d // DIRS_PER_PARENT:03d}", f"{d % DIRS_PER_PARENT:02d}")


def make_small(dest, count, rng):
    made = set()
    for i in range(count):
        sub = leaf(i)
        if sub not in made:
            os.makedirs(os.path.join(dest, sub))
            made.add(sub)
        # Whole pages: fio reads whole blocks only, so a tail short of its
        # block would be left unread by fio and the byte counts would differ.
        size = 4096 * rng.randint(1, 4)
        fd = os.open(os.path.join(dest, sub, f"f{i:06d}.dat"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            os.write(fd, rng.randbytes(size))
        finally:
            os.close(fd)


def make_readers(dest, count, rng):
    made = set()
    for i in range(count):
        sub = leaf(i, READERS_PER_DIR)
        if sub not in made:
            os.makedirs(os.path.join(dest, sub))
            made.add(sub)
        # Whole pages, for fio's whole blocks, as in make_small.
        size = 4096 * rng.randint(1, 16)
        fd = os.open(os.path.join(dest, sub, f"f{i:06d}.dat"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            os.write(fd, rng.randbytes(size))
        finally:
            os.close(fd)


def write_pages(path, rng, low=1, high=16):
    # Whole pages, for fio's whole blocks, as in make_small.
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    try:
        os.write(fd, rng.randbytes(4096 * rng.randint(low, high)))
    finally:
        os.close(fd)


def make_flat(dest, count, rng):
    os.makedirs(dest)
    for i in range(count):
        write_pages(os.path.join(dest, f"f{i:06d}.dat"), rng)


SKEWED_SHARE = 0.9
SKEWED_LARGE = 4
SKEWED_LARGE_MIB = 16


def make_skewed(dest, count, rng):
    big = os.path.join(dest, "big")
    os.makedirs(big)
    in_big = round(count * SKEWED_SHARE)
    for i in range(in_big):
        write_pages(os.path.join(big, f"f{i:06d}.dat"), rng)
    for i in range(in_big, count):
        sub = os.path.join(dest, "rest", f"{(i - in_big) // READERS_PER_DIR:02d}")
        os.makedirs(sub, exist_ok=True)
        write_pages(os.path.join(sub, f"f{i:06d}.dat"), rng)
    block = rng.randbytes(1 << 20)
    for i in range(SKEWED_LARGE):
        with open(os.path.join(big, f"large{i:02d}.bin"), "wb") as f:
            f.write(i.to_bytes(8, "little") + block[8:])
            for _ in range(SKEWED_LARGE_MIB - 1):
                f.write(block)


def make_slow(dest, count, rng):
    make_readers(dest, count, rng)
    write_pages(os.path.join(dest, "slow.bin"), rng, 16, 16)


def make_large(dest, count, size_mib, rng):
    os.makedirs(dest)
    block = rng.randbytes(1 << 20)
    for i in range(count):
        path = os.path.join(dest, f"large{i:02d}.bin")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            # A different first bytes per file so no two files are alike.
            os.write(fd, i.to_bytes(8, "little") + block[8:])
            for _ in range(size_mib - 1):
                os.write(fd, block)
            os.fsync(fd)  # dirty pages cannot be evicted for the cold figure
        finally:
            os.close(fd)


def make_sized(dest, count, rng):
    made = set()
    for i in range(count):
        sub = leaf(i)
        if sub not in made:
            os.makedirs(os.path.join(dest, sub))
            made.add(sub)
        fd = os.open(os.path.join(dest, sub, f"f{i:07d}{EXTS[i % 3]}"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            os.ftruncate(fd, rng.randrange(4096))
        finally:
            os.close(fd)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, kind = argv[1], argv[2]
    defaults = {"small": 20000, "large": 4, "survey": 100000, "scale": 1000000, "readers": 5000,
                "flat": 2000, "skewed": 2000, "slow": 2000}
    if kind not in defaults:
        print(f"make_tree.py: unknown kind {kind!r}", file=sys.stderr)
        return 2
    count = int(argv[3]) if len(argv) > 3 else defaults[kind]
    size_mib = int(argv[4]) if len(argv) > 4 else 256
    name = f"{kind}-{count}" + (f"-{size_mib}m" if kind == "large" else "")
    dest = os.path.join(root, name)
    stamp_path = os.path.join(root, f".{name}.stamp")
    want = {"kind": kind, "count": count, "size_mib": size_mib if kind == "large" else None,
            "seed": SEED, "layout": [READERS_PER_DIR if kind in ("readers", "slow") else FILES_PER_DIR, DIRS_PER_PARENT],
            "version": 2}
    try:
        with open(stamp_path) as f:
            if json.load(f) == want and os.path.isdir(dest):
                print(dest)
                return 0
    except (OSError, ValueError):
        pass

    os.makedirs(root, exist_ok=True)
    tmp = dest + ".partial"
    for p in (dest, tmp):
        if os.path.lexists(p):
            shutil.rmtree(p)
    rng = random.Random(f"{SEED}-{kind}")
    if kind == "small":
        make_small(tmp, count, rng)
    elif kind == "readers":
        make_readers(tmp, count, rng)
    elif kind == "flat":
        make_flat(tmp, count, rng)
    elif kind == "skewed":
        make_skewed(tmp, count, rng)
    elif kind == "slow":
        make_slow(tmp, count, rng)
    elif kind == "large":
        make_large(tmp, count, size_mib, rng)
    else:
        make_sized(tmp, count, rng)
    os.rename(tmp, dest)
    with open(stamp_path, "w") as f:
        json.dump(want, f)
    print(dest)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
