# The height profile of one polygon edge from its detail vertices, written from the stitching
# rule: collect the detail vertices near the edge (0.0001 <= t <= 0.9999, squared XZ distance
# to the edge at most 0.0001) up to 63 entries with the first vertex, sort them by t, append
# the second vertex, then drop the interior point nearest (squared 3D) to the segment between
# its neighbours, the first smallest, until 16 remain. Input: "A x y z", "B x y z", then
# "P x y z" lines. Output: one "x y z" line per profile point.
import sys

import numpy as np

f = np.float32
a = b = None
detail = []
for line in open(sys.argv[1]):
    fields = line.split()
    if not fields:
        continue
    point = np.array([float(v) for v in fields[1:4]], dtype=f)
    if fields[0] == "A":
        a = point
    elif fields[0] == "B":
        b = point
    else:
        detail.append(point)

dx, dz = f(b[0] - a[0]), f(b[2] - a[2])
L = f(dx * dx + dz * dz)
entries = [(f(0), a)]
for p in detail:
    if len(entries) >= 63:
        break
    t = f(f(dx * f(p[0] - a[0]) + dz * f(p[2] - a[2])) / L)
    if not (f(0.0001) <= t <= f(0.9999)):
        continue
    ox, oz = f(a[0] + t * dx - p[0]), f(a[2] + t * dz - p[2])
    if f(ox * ox + oz * oz) <= f(0.0001):
        entries.append((t, p))
entries = [entries[0]] + sorted(entries[1:], key=lambda e: e[0]) + [(f(1), b)]


def dist_sq(p, s, e):
    d = (e - s).astype(np.float64)
    w = (p - s).astype(np.float64)
    L2 = d @ d
    t = 0.0 if L2 == 0 else min(1.0, max(0.0, (w @ d) / L2))
    r = w - t * d
    return r @ r


while len(entries) > 16:
    best, best_i = None, 1
    for i in range(1, len(entries) - 1):
        d = dist_sq(entries[i][1], entries[i - 1][1], entries[i + 1][1])
        if best is None or d < best:
            best, best_i = d, i
    del entries[best_i]
for _, p in entries:
    print("%.9g %.9g %.9g" % (p[0], p[1], p[2]))
