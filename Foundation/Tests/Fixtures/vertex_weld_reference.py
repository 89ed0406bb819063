#!/usr/bin/env python3
"""Welds the meshes of a text file by the welding rules, written independently of the engine.

Input, one mesh after another:
    mesh <vertex count> <1 with attributes, else 0>
    v <x> <y> <z> [<f0> <f1> <f2> <f3> <i0> <i1> <i2> <i3>]    (floats as 32-bit patterns in hex)
    i <index> ...
Output per mesh:
    result <1 when vertices were removed, else 0>
    remap <new index> ...
    v ... (the vertex lines after welding, in the input's form)
    i <index> ...

Positions match when all three coordinates are equal as floats (so +0 matches -0 and a NaN
matches nothing); attributes when each float difference, rounded to 32 bits, is at most the
32-bit 1e-6 and the integers are equal. A vertex takes the most recently kept vertex that
matches; the kept vertices stay in first-occurrence order.
"""
import struct
import sys


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def from_bits(text):
    return struct.unpack("<f", struct.pack("<I", int(text, 16)))[0]


TOLERANCE = f32(1e-6)


def same(a, b, with_attributes):
    pa, pb = a[0], b[0]
    if not all(pa[c] == pb[c] for c in range(3)):
        return False
    if not with_attributes:
        return True
    fa, fb = a[1], b[1]
    if not all(abs(f32(fa[c] - fb[c])) <= TOLERANCE for c in range(4)):
        return False
    return a[2] == b[2]


def weld(vertices, indices, with_attributes):
    kept = []
    remap = []
    for vertex in vertices:
        match = None
        for k in range(len(kept) - 1, -1, -1):
            if same(kept[k], vertex, with_attributes):
                match = k
                break
        if match is None:
            match = len(kept)
            kept.append(vertex)
        remap.append(match)
    if len(kept) == len(vertices):
        return 0, remap, vertices, indices
    return 1, remap, kept, [remap[i] for i in indices]


def main():
    lines = open(sys.argv[1]).read().split("\n")
    out = []
    pos = 0
    while pos < len(lines):
        header = lines[pos].split()
        pos += 1
        if not header:
            continue
        count, with_attributes = int(header[1]), header[2] == "1"
        vertices = []
        for _ in range(count):
            words = lines[pos].split()[1:]
            pos += 1
            position = tuple(from_bits(w) for w in words[0:3])
            floats = tuple(from_bits(w) for w in words[3:7])
            integers = tuple(int(w) for w in words[7:11])
            vertices.append((position, floats, integers, " ".join(words)))
        indices = [int(w) for w in lines[pos].split()[1:]]
        pos += 1
        result, remap, kept, new_indices = weld(vertices, indices, with_attributes)
        out.append("result %d" % result)
        out.append(" ".join(["remap"] + [str(r) for r in remap]))
        out.extend("v " + vertex[3] for vertex in kept)
        out.append(" ".join(["i"] + [str(i) for i in new_indices]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
