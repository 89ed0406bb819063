# The triangles of boxes, spheres and capsules in float32 (NumPy), transcribed from the pattern
# table. Input lines: "shape sx sy sz m0 .. m15" (shape 2 box, 3 sphere, 4 capsule; the matrix
# column-major). Output per input: "vertices n" then n lines "x y z", "triangles t" then t lines.
import sys

import numpy as np

f = np.float32
PI = f(3.1415927)
BOX = [(0, 1, 2), (3, 2, 1), (4, 0, 6), (6, 0, 2), (5, 1, 4), (4, 1, 0), (7, 3, 1), (7, 1, 5), (5, 4, 7), (7, 4, 6), (7, 2, 3),
       (7, 6, 2)]


def rings(radius, ring):
    points = []
    for i in range(10):
        theta, y = ring(i)
        for j in range(20):
            phi = f(f(f(j) / f(20)) * PI) * f(2)
            points.append((f(f(radius * np.sin(theta)) * np.cos(phi)), y, f(f(radius * np.sin(theta)) * np.sin(phi))))
    tris = []
    for k in range(1, 10):
        for j in range(20):
            n = (j + 1) % 20
            tris.append((20 * (k - 1) + j, 20 * (k - 1) + n, 20 * k + n))
            tris.append((20 * (k - 1) + j, 20 * k + n, 20 * k + j))
    return points, tris


for line in open(sys.argv[1]):
    v = line.split()
    if not v:
        continue
    shape = int(v[0])
    size = [abs(f(x)) for x in v[1:4]]
    m = [f(x) for x in v[4:20]]
    if shape == 2:
        h = [f(s / f(2)) for s in size]
        points = [(-h[0] if k & 1 else h[0], -h[1] if k & 2 else h[1], -h[2] if k & 4 else h[2]) for k in range(8)]
        tris = list(BOX)
    elif shape == 3:
        r = f(max(size) / f(2))
        points, tris = rings(r, lambda i: (f(f(f(i) / f(9)) * PI), f(r * np.cos(f(f(f(i) / f(9)) * PI)))))
    else:
        r = f(max(size[0], size[2]) / f(2))
        h = max(f(0), f(f(size[1] / f(2)) - r))

        def ring(i):
            theta = f(f(f(f(i if i < 5 else i - 1) * f(0.25)) * PI) * f(0.5))
            y = f(r * np.cos(theta))
            return theta, f(y + h) if i < 5 else f(y - h)

        points, tris = rings(r, ring)
    M = np.array(m, dtype=np.float64).reshape(4, 4).T  # column-major
    det = np.linalg.det(M)
    if det < 0:
        tris = [(b, a, c) for (a, b, c) in tris]
    print("vertices %d" % len(points))
    for x, y, z in points:
        out = [f(f(f(f(m[r] * x) + f(m[4 + r] * y)) + f(m[8 + r] * z)) + m[12 + r]) for r in range(3)]
        print("%.9g %.9g %.9g" % tuple(out))
    print("triangles %d" % len(tris))
    for t in tris:
        print("%d %d %d" % t)
