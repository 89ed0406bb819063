# Models of a whole tile cut, one answer line per input line:
#   samples rx ey rz
#       -> 34 points "x y z" of a capsule at the origin with upright axes: for each of 8 angles
#          k * 45 degrees, the octagon corner ring (radius r / cos(22.5 degrees), the octagon
#          circumscribing the circle) at -hh and +hh, then the ring half way round the cap
#          (that radius times cos(45 degrees)) at -(hh + its radius) and +(hh + its radius);
#          then the poles at -(hh + octagon radius) and +(hh + octagon radius)
#   footprint x0 z0 x1 z1 r n (kind cx cz hx hz angle)*n p (k (x z)*k)*p
#       -> "expected actual convex": a flat tile [x0, x1] x [z0, z1] with n upright obstacles:
#          kind 1 a box (centre, half sizes along its own axes, turned by angle about y), kind 0 a
#          capsule of radius max(hx, hz), seen from above as the regular octagon around its circle
#          (corners at the angle plus k * 45 degrees); the tile area less its intersection with
#          the union of the footprints buffered by r with mitre joins (Shapely), the area of the p
#          pieces left, and 1 when every piece is convex with at most 6 corners
import math
import sys

import numpy as np
from shapely.geometry import Polygon, box
from shapely.ops import unary_union


def samples(rx, ey, rz):
    r = max(rx, rz)
    hh = max(0.0, ey - r)
    ring = r / math.cos(math.pi / 8)
    inner = ring * math.cos(math.pi / 4)
    out = []
    for k in range(8):
        a = k * math.pi / 4
        c, s = math.cos(a), math.sin(a)
        out.append((ring * c, -hh, ring * s))
        out.append((ring * c, hh, ring * s))
        out.append((inner * c, -(hh + inner), inner * s))
        out.append((inner * c, hh + inner, inner * s))
    out.append((0.0, -(hh + ring), 0.0))
    out.append((0.0, hh + ring, 0.0))
    return np.array(out)


def convex(points):
    n = len(points)
    if n < 3 or n > 6:
        return False
    for i in range(n):
        a, v, b = points[i - 1], points[i], points[(i + 1) % n]
        # Tile polygons wind clockwise seen from above (x right, z up): every corner turns right.
        if (v[1] - a[1]) * (b[0] - a[0]) - (v[0] - a[0]) * (b[1] - a[1]) <= 0:
            return False
    return True


def footprint(values):
    x0, z0, x1, z1, r = values[:5]
    n = int(values[5])
    at = 6
    shapes = []
    for _ in range(n):
        kind, cx, cz, hx, hz, angle = values[at:at + 6]
        at += 6
        ux = (math.cos(angle), math.sin(angle))
        uz = (-math.sin(angle), math.cos(angle))
        if int(kind) == 0:
            ring = max(hx, hz) / math.cos(math.pi / 8)
            corners = [(cx + ring * math.cos(angle + k * math.pi / 4), cz + ring * math.sin(angle + k * math.pi / 4))
                       for k in range(8)]
        else:
            corners = [(cx + sx * hx * ux[0] + sz * hz * uz[0], cz + sx * hx * ux[1] + sz * hz * uz[1])
                       for sx, sz in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
        shapes.append(Polygon(corners).buffer(r, join_style=2, mitre_limit=10.0))
    tile = box(x0, z0, x1, z1)
    expected = tile.area - tile.intersection(unary_union(shapes)).area
    p = int(values[at])
    at += 1
    actual = 0.0
    all_convex = True
    for _ in range(p):
        k = int(values[at])
        pts = [(values[at + 1 + 2 * j], values[at + 2 + 2 * j]) for j in range(k)]
        at += 1 + 2 * k
        actual += Polygon(pts).area
        all_convex = all_convex and convex(pts)
    return "%.9f %.9f %d" % (expected, actual, 1 if all_convex else 0)


for line in open(sys.argv[-1]).read().splitlines():
    words = line.split()
    if not words:
        continue
    values = [float(w) for w in words[1:]]
    if words[0] == "samples":
        print(" ".join("%.9g %.9g %.9g" % tuple(p) for p in samples(*values)))
    elif words[0] == "footprint":
        print(footprint(values))
