"""Fails when a line of the project's documentation (README.md and docs/*.md) is longer than the
limit: long lines are details that belong in a section of their own, wrapped.

Usage: doc_line_lengths.py --source <tree> [--limit 400]
"""
import argparse
import glob
import os
import sys


def long_lines(path, limit):
    found = []
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, start=1):
            length = len(line.rstrip("\n"))
            if length > limit:
                found.append((number, length))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--limit", type=int, default=400)
    arguments = parser.parse_args()
    paths = [os.path.join(arguments.source, "README.md")] + sorted(glob.glob(os.path.join(arguments.source, "docs", "*.md")))
    failed = False
    for path in paths:
        if not os.path.exists(path):
            continue
        for number, length in long_lines(path, arguments.limit):
            print("%s:%d: %d characters, more than %d: wrap it or move the detail into a section of its own" %
                  (os.path.relpath(path, arguments.source), number, length, arguments.limit))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
