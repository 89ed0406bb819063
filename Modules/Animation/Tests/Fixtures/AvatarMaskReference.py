#!/usr/bin/env python3
"""Independent models for the avatar mask tests.

  AvatarMaskReference.py pose <input> <output>
      input: one line per mask, the active body-part indices separated by spaces (may be empty);
      output: the three pose-mask words of each mask, from the body-part table, as "w0 w1 w2".
  AvatarMaskReference.py stored <input> <output>
      input: JSON {"name": str, "mask": [int], "elements": [[path, weight]]};
      output: the hex of the plain binary form, written with struct.
"""
import json
import struct
import sys

# Body part -> inclusive ranges of pose-mask bits, transcribed from the body-part table.
PARTS = [
    [(0, 0)],
    [(1, 9), (62, 64)],
    [(10, 21), (65, 66)],
    [(22, 29), (67, 70)],
    [(30, 37), (71, 74)],
    [(38, 46), (75, 78)],
    [(47, 55), (79, 82)],
    [(60, 60)],
    [(61, 61)],
    [(56, 56)],
    [(57, 57)],
    [(58, 58)],
    [(59, 59)],
]


def pose(active):
    value = 0
    for part in active:
        for begin, end in PARTS[part]:
            for bit in range(begin, end + 1):
                value |= 1 << bit
    return [(value >> (32 * i)) & 0xFFFFFFFF for i in range(3)]


def text(s):
    data = s.encode("utf-8")
    out = struct.pack("<i", len(data)) + data
    return out + b"\0" * (-len(out) % 4)


def stored(desc):
    out = text(desc["name"])
    out += struct.pack("<i", len(desc["mask"])) + b"".join(struct.pack("<I", v) for v in desc["mask"])
    out += struct.pack("<i", len(desc["elements"]))
    for path, weight in desc["elements"]:
        out += text(path) + struct.pack("<f", weight)
    return out


def main():
    mode, source, target = sys.argv[1:4]
    with open(source) as f:
        data = f.read()
    if mode == "pose":
        lines = data.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        result = "".join("%u %u %u\n" % tuple(pose([int(x) for x in line.split()])) for line in lines)
    elif mode == "stored":
        result = stored(json.loads(data)).hex()
    else:
        raise SystemExit("unknown mode " + mode)
    with open(target, "w") as f:
        f.write(result)


main()
