#!/usr/bin/env python3
"""An independent float32 model of a rectangle grid's cell space, written from the rules of the
layout (spacing = size + gap, reciprocal 0 for a degenerate or infinite axis, floor of the value
biased by 0.0001, the six swizzles).

    grid_reference.py cases <input> [nobias]
        input lines: size(3) gap(3) swizzle point(3) cell(3) fraction(3) origin(3) span(3)
        output lines: CellToLocal(cell) LocalToCell(point) CellToLocalInterpolated(fraction)
            LocalToCellInterpolated(point) bounds(cell) centre+extent, bounds(origin, span)
            centre+extent; floats as the hex of their bits, cells as integers.
        nobias drops the 0.0001 bias (the negative control).
    grid_reference.py world <input>
        input: three lines of position(3) rotation quaternion(4, x y z w) scale(3) (root first),
            then size(3) gap(3) swizzle, then cells, one per line
        output per cell: the world point of the cell's corner (%.9g each)
"""
import struct
import sys

import numpy as np

F = np.float32
BIAS = F(0.0001)


def swizzle(s, v):
    x, y, z = v
    return {1: (x, z, y), 2: (y, x, z), 3: (y, z, x), 4: (z, x, y), 5: (z, y, x)}.get(s, (x, y, z))


def inverse_swizzle(s, v):
    if s == 3:
        return swizzle(4, v)
    if s == 4:
        return swizzle(3, v)
    return swizzle(s, v)


def spacing(size, gap):
    return [F(a) + F(b) for a, b in zip(size, gap)]


def reciprocal(s):
    if abs(s) < F(0.0001) or np.isinf(s):
        return F(0)
    return F(1) / s


def saturate(value):
    if np.isnan(value):
        return 0
    if value >= F(2147483648.0):
        return 2147483647
    if value < F(-2147483648.0):
        return -2147483648
    return int(value)


def floor_cell(v, bias):
    out = []
    for c in v:
        b = F(c) + (BIAS if bias else F(0))
        r = F(np.rint(b))
        if r > b:
            r = F(r - F(1))
        out.append(saturate(r))
    return out


def hexf(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(v)))[0]


def cases(path, bias):
    out = []
    with np.errstate(all="ignore"):
        for line in open(path):
            n = line.split()
            if not n:
                continue
            f = [F(float(t)) for t in n]
            size, gap, sw = f[0:3], f[3:6], int(n[6])
            point, cell, frac, origin, span = f[7:10], [int(t) for t in n[10:13]], f[13:16], f[16:19], f[19:22]
            s = spacing(size, gap)
            c2l = swizzle(sw, [si * F(ci) for si, ci in zip(s, cell)])
            unsw = inverse_swizzle(sw, point)
            interp = [p * reciprocal(si) for p, si in zip(unsw, s)]
            l2c = floor_cell(interp, bias)
            c2li = swizzle(sw, [si * fi for si, fi in zip(s, frac)])
            bc_centre = c2l
            bc_extent = swizzle(sw, [sz * F(0.5) for sz in size])
            bb_extent = swizzle(sw, [(si * sp) * F(0.5) for si, sp in zip(s, span)])
            bb_centre = swizzle(sw, [si * (o + sp * F(0.5)) for si, o, sp in zip(s, origin, span)])
            floats = list(c2l) + list(c2li) + list(interp) + list(bc_centre) + list(bc_extent) + list(bb_centre) + list(bb_extent)
            out.append(" ".join(hexf(v) for v in floats) + " " + " ".join(str(v) for v in l2c))
    print("\n".join(out))


def trs(position, rotation, scale):
    x, y, z, w = rotation
    r = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                  [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                  [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    m = np.eye(4)
    m[:3, :3] = r @ np.diag(scale)
    m[:3, 3] = position
    return m


def world(path):
    lines = [l.split() for l in open(path) if l.strip()]
    m = np.eye(4)
    for row in lines[:3]:
        v = [float(t) for t in row]
        q = np.array(v[3:7])
        q /= np.linalg.norm(q)
        m = m @ trs(v[0:3], q, v[7:10])
    g = lines[3]
    s = [float(g[i]) + float(g[i + 3]) for i in range(3)]
    sw = int(g[6])
    out = []
    for row in lines[4:]:
        cell = [int(t) for t in row]
        local = swizzle(sw, [si * ci for si, ci in zip(s, cell)])
        p = m @ np.array(list(local) + [1.0])
        out.append("%.9g %.9g %.9g" % (p[0], p[1], p[2]))
    print("\n".join(out))


if __name__ == "__main__":
    if sys.argv[1] == "cases":
        cases(sys.argv[2], len(sys.argv) < 4 or sys.argv[3] != "nobias")
    else:
        world(sys.argv[2])
