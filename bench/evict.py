#!/usr/bin/env python3
"""Drops the page-cache pages of every regular file under the given paths.

POSIX_FADV_DONTNEED drops clean pages only; the trees are flushed when made.
Used as hyperfine's --prepare for the cold figures, so that every competitor
starts each run with nothing of the tree's data in memory.
"""
import os
import sys


def evict(path):
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


for top in sys.argv[1:]:
    if os.path.isfile(top):
        evict(top)
        continue
    for d, _, names in os.walk(top):
        for n in names:
            p = os.path.join(d, n)
            if os.path.isfile(p) and not os.path.islink(p):
                evict(p)
