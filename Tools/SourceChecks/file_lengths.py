#!/usr/bin/python3
"""Files of the engine stay short enough to read: the check fails on a file under the given
folders with more lines than the limit (counted as `wc -l` counts them, one a newline), and
names each with its count, longest first. A file that grows past the limit splits by topic.
Binary files (any NUL byte) are not counted.

  file_lengths.py --source <root> --folders Runtime Modules PlatformLayers [--limit 1500]
"""

import argparse
import os
import sys


def line_count(path):
    """The newlines in the file, or None for a binary file."""
    with open(path, "rb") as f:
        data = f.read()
    if b"\0" in data:
        return None
    return data.count(b"\n")


def long_files(root, folders, limit):
    """(count, path relative to root) of every file over the limit, longest first."""
    found = []
    for folder in folders:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            raise FileNotFoundError(base)
        for directory, subfolders, files in os.walk(base):
            subfolders[:] = sorted(name for name in subfolders if name != "__pycache__")
            for name in files:
                path = os.path.join(directory, name)
                if os.path.islink(path):
                    continue
                count = line_count(path)
                if count is not None and count > limit:
                    found.append((count, os.path.relpath(path, root)))
    return sorted(found, key=lambda entry: (-entry[0], entry[1]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--folders", nargs="+", required=True)
    parser.add_argument("--limit", type=int, default=1500)
    arguments = parser.parse_args()
    try:
        found = long_files(arguments.source, arguments.folders, arguments.limit)
    except FileNotFoundError as error:
        print("no such folder: %s" % error)
        return 1
    for count, path in found:
        print("%s: %d lines, over the limit of %d" % (path, count, arguments.limit))
    if found:
        print("%d file(s) too long: split each by topic (see %s)" % (len(found), os.path.abspath(__file__)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
