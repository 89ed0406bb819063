# Brute force of the nearest-polygon query: every polygon whose vertex box meets the query box
# (touching counts), in the order given (the order the box walk delivers them), measured by the
# closest point of each of its detail triangles (vertex, edge, then inside regions), squared 3D
# distance, the first smallest winning. Input: "poly id minx miny minz maxx maxy maxz", "tri"
# lines (9 floats) after their polygon, then "query cx cy cz hx hy hz" lines. Output per query:
# "id x y z" or "none".
import sys

import numpy as np

polys, queries = [], []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "poly":
        polys.append((int(f[1]), np.array([float(v) for v in f[2:8]]), []))
    elif f[0] == "tri":
        v = np.array([float(x) for x in f[1:10]]).reshape(3, 3)
        polys[-1][2].append(v)
    elif f[0] == "query":
        queries.append(np.array([float(v) for v in f[1:7]]))


def closest(p, a, b, c):
    ab, ac, ap = b - a, c - a, p - a
    d1, d2 = ab @ ap, ac @ ap
    if d1 <= 0 and d2 <= 0:
        return a
    bp = p - b
    d3, d4 = ab @ bp, ac @ bp
    if d3 >= 0 and d4 <= d3:
        return b
    vc = d1 * d4 - d3 * d2
    if vc <= 0 and d1 >= 0 and d3 <= 0:
        return a + ab * (d1 / (d1 - d3))
    cp = p - c
    d5, d6 = ab @ cp, ac @ cp
    if d6 >= 0 and d5 <= d6:
        return c
    vb = d5 * d2 - d1 * d6
    if vb <= 0 and d2 >= 0 and d6 <= 0:
        return a + ac * (d2 / (d2 - d6))
    va = d3 * d6 - d5 * d4
    if va <= 0 and (d4 - d3) >= 0 and (d5 - d6) >= 0:
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))
    den = 1.0 / (va + vb + vc)
    return a + ab * (vb * den) + ac * (vc * den)


for q in queries:
    centre, half = q[:3], q[3:]
    lo, hi = centre - half, centre + half
    best, best_id, best_point = None, None, None
    for pid, box, tris in polys:
        if np.any(lo > box[3:]) or np.any(hi < box[:3]):
            continue
        pbest, ppoint = None, None
        for t in tris:
            point = closest(centre, t[0], t[1], t[2])
            d = (point - centre) @ (point - centre)
            if pbest is None or d < pbest:
                pbest, ppoint = d, point
        if best is None or pbest < best:
            best, best_id, best_point = pbest, pid, ppoint
    print("none" if best_id is None else "%d %.9g %.9g %.9g" % (best_id, *best_point))
