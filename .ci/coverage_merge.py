#!/usr/bin/env python3
"""Merges gcovr JSON tracefiles, one per object folder, into one.

gcov marks a branch as exception-only just where its line ran, so a source
built into two objects (the shared and the static library, or a header
inlined into several programs) keeps, through an object in which a line never
ran, the exception branches that the objects in which it ran had left out.
Here a line's branches come only from the objects in which the line ran, and
from all of them when it ran in none.

Usage: coverage_merge.py OUTPUT INPUT...
"""
import json
import sys


def merge_branches(runs):
    """Sums the branch lists of one line, position by position."""
    merged = []
    for branches in runs:
        for position, branch in enumerate(branches):
            if position == len(merged):
                merged.append(dict(branch))
            else:
                merged[position]["count"] += branch["count"]
    return merged


def merge_lines(records):
    ran = [record for record in records if record["count"] > 0]
    merged = dict(records[0])
    merged["count"] = sum(record["count"] for record in records)
    merged["gcovr/noncode"] = all(record["gcovr/noncode"] for record in records)
    merged["gcovr/excluded"] = any(record["gcovr/excluded"] for record in records)
    merged["branches"] = merge_branches(record["branches"] for record in (ran or records))
    return merged


def main(output, inputs):
    lines = {}  # (file, line number) -> the line's records, one per input
    functions = {}  # (file, name) -> merged record
    version = None
    for path in inputs:
        with open(path, encoding="utf-8") as stream:
            data = json.load(stream)
        version = data["gcovr/format_version"]
        for source in data["files"]:
            name = source["file"]
            for record in source["lines"]:
                lines.setdefault((name, record["line_number"]), []).append(record)
            for function in source["functions"]:
                key = (name, function["name"])
                if key in functions:
                    functions[key]["execution_count"] += function["execution_count"]
                else:
                    functions[key] = dict(function)
    files = {}
    for (name, _), records in sorted(lines.items()):
        files.setdefault(name, {"file": name, "functions": [], "lines": []})
        files[name]["lines"].append(merge_lines(records))
    for (name, _), function in sorted(functions.items()):
        files.setdefault(name, {"file": name, "functions": [], "lines": []})
        files[name]["functions"].append(function)
    with open(output, "w", encoding="utf-8") as stream:
        json.dump({"gcovr/format_version": version, "files": list(files.values())}, stream)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
