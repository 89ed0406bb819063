#!/usr/bin/python3
# Model of the navigation height-mesh query in float32: every triangle is cut by the upright
# square column around the point (x >= x - w, x <= x + w, z >= z - w, z <= z + w, each cut walking
# the edges from the last vertex to the first, >= 0 inside), its sample is the highest remaining
# y, and the answer is the highest sample below y + climb ("noclimb" drops that limit).
# input file: "mesh V T w climb [noclimb]", V vertex lines, T index lines, then "queries Q" and Q
# lines "x y z". stdout: one line per query, "1 h" or "0".
import sys
import numpy as np

f32 = np.float32


def clip(poly, axis, bound, side):
    out = []
    prev = poly[-1]
    dprev = f32(side) * (prev[axis] - bound)
    for cur in poly:
        dcur = f32(side) * (cur[axis] - bound)
        if (dprev >= 0) != (dcur >= 0):
            t = f32(dprev / f32(dprev - dcur))
            out.append(tuple(f32(prev[k] + f32(f32(cur[k] - prev[k]) * t)) for k in range(3)))
        if dcur >= 0:
            out.append(cur)
        prev, dprev = cur, dcur
    return out


def sample(tri, x, z, w):
    poly = list(tri)
    for axis, bound, side in ((0, f32(x - w), 1), (0, f32(x + w), -1), (2, f32(z - w), 1), (2, f32(z + w), -1)):
        poly = clip(poly, axis, bound, side)
        if len(poly) < 3:
            return None
    return max(p[1] for p in poly)


def main():
    lines = open(sys.argv[1]).read().split("\n")
    head = lines[0].split()
    v, t = int(head[1]), int(head[2])
    w, climb = f32(head[3]), f32(head[4])
    noclimb = len(head) > 5
    verts = [tuple(f32(a) for a in lines[1 + i].split()) for i in range(v)]
    tris = [tuple(verts[int(a)] for a in lines[1 + v + i].split()) for i in range(t)]
    mins = np.array([[min(p[k] for p in tri) for k in range(3)] for tri in tris], dtype=np.float32)
    maxs = np.array([[max(p[k] for p in tri) for k in range(3)] for tri in tris], dtype=np.float32)
    q = int(lines[1 + v + t].split()[1])
    out = []
    for i in range(q):
        x, y, z = (f32(a) for a in lines[2 + v + t + i].split())
        top = f32(y + climb)
        # Only triangles whose box meets the column can give a sample (a cull, not a rule).
        near = np.nonzero((mins[:, 0] <= x + w) & (maxs[:, 0] >= x - w) & (mins[:, 2] <= z + w) & (maxs[:, 2] >= z - w))[0]
        best = None
        for k in near:
            h = sample(tris[k], x, z, w)
            if h is None or (not noclimb and not h < top):
                continue
            if best is None or h > best:
                best = h
        out.append("0" if best is None else "1 %.9g" % best)
    print("\n".join(out))


main()
