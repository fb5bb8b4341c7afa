#!/usr/bin/python3
"""Makes the tree that the fleet scripts measure: nested folders of files
whose sizes cross the 65,535-byte read (empty, one byte, one read exactly,
one byte past it, a few reads), with names that a shard's hash must take
as their UTF-8 bytes (spaces, non-ASCII), so that a path spelled two ways
would land in two shards or none.

    make_fleet_tree.py DIR [FILES]      (FILES: 240 by default)
"""
import os
import sys

SIZES = [0, 1, 4096, 65534, 65535, 65536, 131071, 200000]
PATTERN = bytes(range(251))
NAMES = ["plain", "with space", "ümlaut", "日本", "dot.dot", "x"]


def main():
    root = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 240
    for i in range(count):
        folder = os.path.join(root, f"d{i % 4}", NAMES[i % len(NAMES)] if i % 3 else "")
        os.makedirs(folder, exist_ok=True)
        size = SIZES[i % len(SIZES)]
        with open(os.path.join(folder, f"{NAMES[(i // 4) % len(NAMES)]} {i:05}.dat"), "wb") as f:
            f.write((PATTERN * (size // len(PATTERN) + 2))[i % 251:i % 251 + size])


if __name__ == "__main__":
    main()
