#!/usr/bin/env python3
"""Independent references of the physics engine's mesh tests, with Python's struct, NumPy and
SciPy.

  hull          stdin: points "x y z" a line; stdout: the hull's volume, then its vertices
  write <kind> <endian> <file>
                stdin: "v x y z" and "t a b c" lines; writes cooked bytes as the layer's header
                describes them (kind convex or triangles, endian little or big; triangle meshes
                get the remap 0, 1, 2, ...)
  rays          stdin: "v ..." and "t ..." lines, then "r ox oy oz dx dy dz both"; stdout per
                ray: "hit t face u v" of the nearest triangle (Möller–Trumbore; back faces only
                when both is 1) or "miss"
  rays all      the same input; stdout per ray: "hits n" and then n times "t face u v", every
                triangle the ray crosses, nearest first
  heights       stdin: "f rows columns tess rowScale heightScale columnScale", "s h" samples in
                row order, then "p x z" points; stdout: the surface height at each point and the
                face under it (two per cell, 2 (row (columns - 1) + column), + 1 for the
                triangle on the column side of the cell's diagonal)
"""
import struct
import sys

import numpy as np


def read_mesh(lines):
    vertices, triangles, rest = [], [], []
    for line in lines:
        v = line.split()
        if not v:
            continue
        if v[0] == "v":
            vertices.append([float(x) for x in v[1:4]])
        elif v[0] == "t":
            triangles.append([int(x) for x in v[1:4]])
        else:
            rest.append(v)
    return np.array(vertices, dtype=np.float64), triangles, rest


def hull():
    from scipy.spatial import ConvexHull
    points = np.array([[float(x) for x in line.split()] for line in sys.stdin if line.strip()])
    h = ConvexHull(points)
    print("%.9g" % h.volume)
    for i in h.vertices:
        print("%.9g %.9g %.9g" % tuple(points[i]))


def write(kind, endian, path):
    vertices, triangles, _ = read_mesh(sys.stdin)
    e = "<" if endian == "little" else ">"
    out = b"MXPM" + struct.pack("BBBB", 1 if kind == "convex" else 2, 1, 1 if endian == "big" else 0, 0)
    out += struct.pack(e + "II", len(vertices), len(triangles))
    for v in vertices:
        out += struct.pack(e + "fff", *v)
    for t in triangles:
        out += struct.pack(e + "III", *t)
    if kind != "convex":
        for i in range(len(triangles)):
            out += struct.pack(e + "I", i)
    with open(path, "wb") as f:
        f.write(out)


def rays(every=False):
    vertices, triangles, rest = read_mesh(sys.stdin)
    for r in rest:
        o = np.array([float(x) for x in r[1:4]])
        d = np.array([float(x) for x in r[4:7]])
        both = r[7] == "1"
        best = None
        found = []
        for face, (a, b, c) in enumerate(triangles):
            v0, v1, v2 = vertices[a], vertices[b], vertices[c]
            e1, e2 = v1 - v0, v2 - v0
            if not both and np.dot(np.cross(e1, e2), d) >= 0:
                continue
            p = np.cross(d, e2)
            det = np.dot(e1, p)
            if abs(det) < 1e-12:
                continue
            s = o - v0
            u = np.dot(s, p) / det
            q = np.cross(s, e1)
            w = np.dot(d, q) / det
            t = np.dot(e2, q) / det
            if u < 0 or w < 0 or u + w > 1 or t < 0:
                continue
            found.append((t, face, u, w))
            if best is None or t < best[0]:
                best = (t, face, u, w)
        if every:
            found.sort()
            print("hits %d" % len(found) + "".join(" %.9g %d %.9g %.9g" % h for h in found))
        else:
            print("miss" if best is None else "hit %.9g %d %.9g %.9g" % best)


def heights():
    lines = [l.split() for l in sys.stdin if l.strip()]
    f = lines[0]
    rows, columns, tess = int(f[1]), int(f[2]), f[3] == "1"
    rs, hs, cs = float(f[4]), float(f[5]), float(f[6])
    samples = np.array([float(l[1]) for l in lines if l[0] == "s"]).reshape(rows, columns) * hs
    for l in lines:
        if l[0] != "p":
            continue
        x, z = float(l[1]) / rs, float(l[2]) / cs
        r, c = min(int(x), rows - 2), min(int(z), columns - 2)
        fx, fz = x - r, z - c
        # The cell's two triangles as planes through their three corners.
        p00 = np.array([0, samples[r, c], 0.0])
        p10 = np.array([1, samples[r + 1, c], 0.0])
        p01 = np.array([0, samples[r, c + 1], 1.0])
        p11 = np.array([1, samples[r + 1, c + 1], 1.0])
        first = fx >= fz if tess else fx + fz <= 1
        if tess:
            tri = (p00, p10, p11) if first else (p00, p11, p01)
        else:
            tri = (p00, p10, p01) if first else (p10, p11, p01)
        face = 2 * (r * (columns - 1) + c) + (0 if first else 1)
        n = np.cross(tri[1] - tri[0], tri[2] - tri[0])
        y = tri[0][1] - (n[0] * (fx - tri[0][0]) + n[2] * (fz - tri[0][2])) / n[1]
        print("%.9g %d" % (y, face))


command = sys.argv[1]
if command == "hull":
    hull()
elif command == "write":
    write(sys.argv[2], sys.argv[3], sys.argv[4])
elif command == "rays":
    rays(len(sys.argv) > 2 and sys.argv[2] == "all")
else:
    heights()
