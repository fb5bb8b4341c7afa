#!/usr/bin/env python3
"""Checks Morvick's JSON reports against docs/morvick-report.schema.json.

  check-report-schema.py SCHEMA PATH...

Each PATH is a report (.json), a history (.jsonl: one report a line) or a
folder of them. Prints each report that is not valid, with the first error's
place and cause, and exits 1 when any is not; exits 77 (a skipped test for
ctest) when python3-jsonschema is not installed, 2 when a PATH holds no
report at all.
"""
import json
import os
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (tools/packages/test-engine.txt): skipped", file=sys.stderr)
    sys.exit(77)


KINDS = {"host": "hostReport", "fleet": "fleetReport", "comparison": "comparison"}


def reports(path):
    """(name, text) of each report under path."""
    if os.path.isdir(path):
        for name in sorted(os.listdir(path)):
            yield from reports(os.path.join(path, name))
        return
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if path.endswith(".jsonl"):
        for number, line in enumerate(text.splitlines(), 1):
            if line.strip():
                yield f"{path}:{number}", line
    elif path.endswith(".json"):
        yield path, text


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    checked = bad = 0
    for path in argv[2:]:
        for name, text in reports(path):
            checked += 1
            try:
                report = json.loads(text)
            except ValueError as e:
                print(f"{name}: not JSON: {e}")
                bad += 1
                continue
            # oneOf hides the cause: check the branch of the report's own kind.
            kind = report.get("kind") if isinstance(report, dict) else None
            branch = KINDS.get(kind)
            if branch:
                mine = {k: v for k, v in schema.items() if k != "oneOf"}
                mine["allOf"] = [{"$ref": "#/$defs/" + branch}]
                one = validator_class(mine)
            else:
                one = validator
            errors = sorted(one.iter_errors(report), key=lambda e: list(e.absolute_path))
            if errors:
                bad += 1
                e = errors[0]
                place = "/".join(str(p) for p in e.absolute_path) or "(top)"
                message = e.message if len(e.message) <= 300 else e.message[:300] + "..."
                print(f"{name}: {place}: {message}")
    if checked == 0:
        print("no report found in " + " ".join(argv[2:]), file=sys.stderr)
        return 2
    print(f"{checked} reports checked, {bad} not valid against {argv[1]}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
