# Independent answers for the navigation geometry tests, one line per input line:
#   height ax ay az bx by bz cx cy cz px py pz -> "1 h" or "0": the barycentric height rule in
#       NumPy float32 (tolerances -0.0001 and 1.0001; no area in XZ answers 0)
#   segdist px py pz ax ay az bx by bz -> "d t": squared 3D distance and clamped parameter, float64
#   clip p0x p0z p1x p1z n x0 z0 ... -> "1 tmin tmax" or "0": Shapely's intersection of the
#       segment with the convex polygon, as parameters along the segment
import sys

import numpy as np
from shapely.geometry import LineString, Polygon

f = np.float32
out = []
for line in open(sys.argv[1]):
    fields = line.split()
    if not fields:
        continue
    kind, values = fields[0], [float(v) for v in fields[1:]]
    if kind == "height":
        a, b, c, p = (np.array(values[i:i + 3], dtype=f) for i in (0, 3, 6, 9))
        e0 = np.array([c[0] - a[0], c[2] - a[2]], dtype=f)
        e1 = np.array([b[0] - a[0], b[2] - a[2]], dtype=f)
        e2 = np.array([p[0] - a[0], p[2] - a[2]], dtype=f)
        d00, d01, d02 = f(e0[0] * e0[0] + e0[1] * e0[1]), f(e0[0] * e1[0] + e0[1] * e1[1]), f(e0[0] * e2[0] + e0[1] * e2[1])
        d11, d12 = f(e1[0] * e1[0] + e1[1] * e1[1]), f(e1[0] * e2[0] + e1[1] * e2[1])
        den = f(d00 * d11 - d01 * d01)
        if den == 0:
            out.append("0")
            continue
        u = f(f(d11 * d02 - d01 * d12) / den)
        v = f(f(d00 * d12 - d01 * d02) / den)
        if u >= f(-1e-4) and v >= f(-1e-4) and f(u + v) <= f(1.0001):
            out.append("1 %.9g" % f(a[1] + f(c[1] - a[1]) * u + f(b[1] - a[1]) * v))
        else:
            out.append("0")
    elif kind == "segdist":
        p, a, b = (np.array(values[i:i + 3]) for i in (0, 3, 6))
        d = b - a
        L = d @ d
        t = 0.0 if L == 0 else min(1.0, max(0.0, ((p - a) @ d) / L))
        q = a + t * d
        out.append("%.12g %.12g" % ((p - q) @ (p - q), t))
    elif kind == "clip":
        p0, p1, n = values[0:2], values[2:4], int(values[4])
        polygon = Polygon([(values[5 + 2 * i], values[6 + 2 * i]) for i in range(n)])
        segment = LineString([p0, p1])
        cut = segment.intersection(polygon)
        if cut.is_empty or cut.geom_type != "LineString" or cut.length < 1e-4:
            out.append("0")
            continue
        length = segment.length
        ts = sorted(segment.project(__import__("shapely.geometry").geometry.Point(pt)) / length for pt in cut.coords)
        out.append("1 %.9g %.9g" % (ts[0], ts[-1]))
print("\n".join(out))
