#!/usr/bin/env python3
"""Prints what Python's json module reads from a JSON file, one line per value: the path, the
kind and the value. Objects keep their members in order, duplicates included; floats are
printed as the hexadecimal of their 8 big-endian bytes ("nan" for NaN), strings as the
hexadecimal of their UTF-8 bytes. The default parser is used, which takes NaN, Infinity and
-Infinity. Usage: json_leaves.py <file>."""

import json
import struct
import sys


def walk(value, path, out):
    if isinstance(value, tuple):
        out.append("%s object %d" % (path or "/", len(value[1])))
        for name, member in value[1]:
            walk(member, path + "/" + name, out)
    elif isinstance(value, list):
        out.append("%s array %d" % (path or "/", len(value)))
        for index, element in enumerate(value):
            walk(element, "%s/%d" % (path, index), out)
    elif value is None:
        out.append("%s null" % path)
    elif isinstance(value, bool):
        out.append("%s bool %s" % (path, "true" if value else "false"))
    elif isinstance(value, int):
        out.append("%s int %d" % (path, value))
    elif isinstance(value, float):
        text = "nan" if value != value else struct.pack(">d", value).hex()
        out.append("%s double %s" % (path, text))
    else:
        out.append("%s string %s" % (path, value.encode("utf-8").hex()))


def main():
    with open(sys.argv[1], "rb") as source:
        document = json.loads(source.read().decode("utf-8"), object_pairs_hook=lambda pairs: ("object", pairs))
    lines = []
    walk(document, "", lines)
    sys.stdout.write("\n".join(lines) + "\n")


main()
