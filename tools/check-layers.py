#!/usr/bin/env python3
"""Checks that the source folders include each other in one strict order.

For each folder, lists the folders its #include "..." lines reach, and fails
when a folder includes one that is not below it in LAYERS (or a folder that
is in no layer). Folders on one line are side by side: neither includes the
other. tests/ and tools/ may include anything and are not checked.
"""
import pathlib
import re
import sys

# Top to bottom.
LAYERS = [
    ["app", "bench"],
    ["ui", "cli"],
    ["display"],
    ["worker"],
    ["platform"],
    ["text"],
]
RANK = {folder: len(LAYERS) - i for i, row in enumerate(LAYERS) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.M)


def main(root: pathlib.Path) -> int:
    reach: dict[str, set[str]] = {f: set() for f in RANK}
    wrong = []
    for folder in RANK:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for target in INCLUDE.findall(path.read_text(errors="replace")):
                if target == folder or not (root / target).is_dir():
                    continue  # its own folder, or a header beside the file
                reach[folder].add(target)
                if target not in RANK or RANK[target] >= RANK[folder]:
                    wrong.append(f"{path.relative_to(root)} includes {target}/")
    for folder in RANK:
        print(f"{folder:9} -> {', '.join(sorted(reach[folder], key=lambda f: -RANK.get(f, 0))) or '(nothing)'}")
    for w in wrong:
        print("not below it:", w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)))
