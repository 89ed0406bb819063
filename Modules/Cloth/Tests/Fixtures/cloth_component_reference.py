"""Independent models of the cloth component's own arithmetic, in NumPy.

  random <seed> <count>   the xorshift128 words of a generator seeded as the engine seeds it
  normals <file>          per-particle normals: unnormalised face-normal sums, then unit length
                          (zero stays zero); the file holds "p x y z" and "t a b c" lines
  weld <file>             the welded vertices in first-seen order and each vertex's index
                          (NumPy unique on the positions); the file holds "p x y z" lines
"""
import sys

import numpy as np

MASK = 0xFFFFFFFF


def xorshift(seed, count):
    x = seed & MASK
    y = (x * 1812433253 + 1) & MASK
    z = (y * 1812433253 + 1) & MASK
    w = (z * 1812433253 + 1) & MASK
    out = []
    for _ in range(count):
        t = (x ^ (x << 11)) & MASK
        x, y, z = y, z, w
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & MASK
        out.append(w)
    return out


def read(path):
    points, triangles = [], []
    for line in open(path):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "p":
            points.append([float(v) for v in parts[1:4]])
        elif parts[0] == "t":
            triangles.append([int(v) for v in parts[1:4]])
    return np.array(points, dtype=np.float64), np.array(triangles, dtype=np.int64).reshape(-1, 3)


mode = sys.argv[1]
if mode == "random":
    for word in xorshift(int(sys.argv[2]), int(sys.argv[3])):
        print(word)
elif mode == "normals":
    p, t = read(sys.argv[2])
    n = np.zeros_like(p)
    face = np.cross(p[t[:, 1]] - p[t[:, 0]], p[t[:, 2]] - p[t[:, 0]])
    for k in range(3):
        np.add.at(n, t[:, k], face)
    length = np.linalg.norm(n, axis=1)
    n[length > 0] /= length[length > 0][:, None]
    for v in n:
        print(repr(float(v[0])), repr(float(v[1])), repr(float(v[2])))
elif mode == "weld":
    p, _ = read(sys.argv[2])
    _, first, inverse = np.unique(p, axis=0, return_index=True, return_inverse=True)
    # First-seen order: rank the unique rows by where they first appear.
    order = np.argsort(first)
    rank = np.empty_like(order)
    rank[order] = np.arange(len(order))
    print(" ".join(str(int(rank[i])) for i in inverse.reshape(-1)))
