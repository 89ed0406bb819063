# Convex hulls by SciPy (Qhull, which drops collinear points), one line per input line
# "n x z ...": the hull's points clockwise (x right, z up) starting from the smallest x (then z),
# as "k x z ...".
import sys

import numpy as np
from scipy.spatial import ConvexHull

for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    n = int(f[0])
    pts = np.array([float(v) for v in f[1:1 + 2 * n]]).reshape(n, 2)
    hull = ConvexHull(pts)
    ring = [tuple(pts[i]) for i in hull.vertices][::-1]  # SciPy winds counter-clockwise
    start = min(range(len(ring)), key=lambda i: ring[i])
    ring = ring[start:] + ring[:start]
    print("%d %s" % (len(ring), " ".join("%.9g %.9g" % p for p in ring)))
