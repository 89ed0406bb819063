"""Independent reference for rays against a scaled, rotated and moved triangle mesh.

  mesh_collider_reference.py FILE
    FILE: "v x y z" lines (the source vertices), "t a b c" lines (the source triangles), then
    "ray px py pz qx qy qz qw sx sy sz ox oy oz dx dy dz" lines: the object's position,
    rotation (x y z w) and scale, the ray's origin and unit direction.
  Prints per ray "hit t face nx ny nz" (the nearest hit over all triangles, the source
  triangle's index and its outward unit normal in the world: the winding turns over with an odd
  number of negative scale axes) or "miss".
"""
import sys

import numpy as np


def rotation_matrix(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def main():
    vertices, triangles, rays = [], [], []
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            values = [float(p) for p in parts[1:]]
            if parts[0] == "v":
                vertices.append(values)
            elif parts[0] == "t":
                triangles.append([int(v) for v in values])
            elif parts[0] == "ray":
                rays.append(values)
    source = np.array(vertices, dtype=np.float64)
    tris = np.array(triangles, dtype=np.int64)
    for r in rays:
        p, q, s = np.array(r[0:3]), np.array(r[3:7]), np.array(r[7:10])
        o, d = np.array(r[10:13]), np.array(r[13:16])
        world = (rotation_matrix(q) @ (source * s).T).T + p
        flip = np.prod(np.sign(s)) < 0
        best = None
        for index, (a, b, c) in enumerate(tris):
            A, B, C = world[a], world[b], world[c]
            e1, e2 = B - A, C - A
            h = np.cross(d, e2)
            det = np.dot(e1, h)
            if abs(det) < 1e-12:
                continue
            inv = 1.0 / det
            sv = o - A
            u = inv * np.dot(sv, h)
            if u < 0 or u > 1:
                continue
            qv = np.cross(sv, e1)
            v = inv * np.dot(d, qv)
            if v < 0 or u + v > 1:
                continue
            t = inv * np.dot(e2, qv)
            if t <= 0:
                continue
            if best is None or t < best[0]:
                n = np.cross(e1, e2)
                n = n / np.linalg.norm(n)
                if flip:
                    n = -n
                best = (t, index, n)
        if best is None:
            print("miss")
        else:
            t, index, n = best
            print("hit %.9g %d %.9g %.9g %.9g" % (t, index, n[0], n[1], n[2]))


main()
