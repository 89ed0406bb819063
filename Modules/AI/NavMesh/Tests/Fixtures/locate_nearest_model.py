# The two-slot nearest-polygon rule of the query object, in float64: polygons in the order the box
# walk delivers them, those whose vertex box meets the query box (touching counts); over a polygon
# (crossing parity on XZ) the candidate is the centre itself, measured by its squared vertical
# distance to the surface (slot 1); beside it the nearest outline point (first smallest edge),
# by squared 3D distance (slot 0); heights from the first detail triangle over the point (weights
# within -0.0001 and 1.0001) or else the strictly nearest detail edge (2-0, 0-1, 1-2). A slot is
# replaced only by a strictly smaller distance; slot 0 then slot 1 is taken when its point lies
# in the box. Input: "poly id n x y z ..." with "tri" lines (9 floats) after it, then "query cx cy
# cz hx hy hz". Output per query: "id x y z" or "none".
import sys

import numpy as np

polys, queries = [], []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "poly":
        n = int(f[2])
        polys.append((int(f[1]), np.array([float(v) for v in f[3:3 + 3 * n]]).reshape(n, 3), []))
    elif f[0] == "tri":
        polys[-1][2].append(np.array([float(v) for v in f[1:10]]).reshape(3, 3))
    else:
        queries.append(np.array([float(v) for v in f[1:7]]))


def seg_xz(p, a, b):
    dx, dz = b[0] - a[0], b[2] - a[2]
    L = dx * dx + dz * dz
    t = 0.0 if L <= 0 else min(1.0, max(0.0, ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / L))
    rx, rz = a[0] + t * dx - p[0], a[2] + t * dz - p[2]
    return rx * rx + rz * rz, t


def height(p, tris):
    for a, b, c in tris:
        e0, e1, e2 = c - a, b - a, p - a
        d00, d01, d02 = e0[0] * e0[0] + e0[2] * e0[2], e0[0] * e1[0] + e0[2] * e1[2], e0[0] * e2[0] + e0[2] * e2[2]
        d11, d12 = e1[0] * e1[0] + e1[2] * e1[2], e1[0] * e2[0] + e1[2] * e2[2]
        den = d00 * d11 - d01 * d01
        if den == 0:
            continue
        u, v = (d11 * d02 - d01 * d12) / den, (d00 * d12 - d01 * d02) / den
        if u >= -1e-4 and v >= -1e-4 and u + v <= 1.0001:
            return a[1] + (c[1] - a[1]) * u + (b[1] - a[1]) * v
    best, h = None, None
    for t3 in tris:
        for i, j in ((2, 0), (0, 1), (1, 2)):
            d, s = seg_xz(p, t3[i], t3[j])
            if best is None or d < best:
                best, h = d, t3[i][1] + (t3[j][1] - t3[i][1]) * s
    return h


for q in queries:
    c, half = q[:3], q[3:]
    lo, hi = c - half, c + half
    slots = [[np.inf, None, None], [np.inf, None, None]]
    for pid, v, tris in polys:
        if np.any(lo > v.max(axis=0)) or np.any(hi < v.min(axis=0)):
            continue
        n = len(v)
        inside = False
        j = n - 1
        for i in range(n):
            if (v[i][2] > c[2]) != (v[j][2] > c[2]) and c[0] < (v[j][0] - v[i][0]) * (c[2] - v[i][2]) / (v[j][2] - v[i][2]) + v[i][0]:
                inside = not inside
            j = i
        if inside:
            slot, cand = 1, c.copy()
        else:
            best, bt, be = None, 0.0, 0
            for k in range(n):
                d, t = seg_xz(c, v[k], v[(k + 1) % n])
                if best is None or d < best:
                    best, bt, be = d, t, k
            slot, cand = 0, v[be] * (1 - bt) + v[(be + 1) % n] * bt
        cand[1] = height(cand, tris)
        d = (c[1] - cand[1]) ** 2 if slot == 1 else float((cand - c) @ (cand - c))
        if slots[slot][0] > d:
            slots[slot] = [d, pid, cand]
    answer = None
    for slot in (0, 1):
        if slots[slot][1] is not None and np.all(slots[slot][2] >= lo) and np.all(slots[slot][2] <= hi):
            answer = slots[slot]
    print("none" if answer is None else "%d %.9g %.9g %.9g" % (answer[1], *answer[2]))
