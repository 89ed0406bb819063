# A NumPy float32 transcription of the obstacle shape rules, one answer line per input line:
#   extents capsule|box ex ey ez X(3) Y(3) Z(3)        -> "x y z"
#   slicecapsule cx cy cz ex ey ez ax ay az ymin ymax  -> "n radius (x z)*n"
#   capsulepen cx cy cz ex ey ez ax ay az px py pz r ymin ymax -> "hit depth"
#   polypen n (x z)*n px pz r                          -> "hit depth"
# and, with Shapely as the independent peer:
#   boxslice (8 corners x y z) ymin ymax                -> "area" of the box's section by the band
#   polydist n (x z)*n px pz r                          -> "hit depth" from the distance to the outline
import sys

import numpy as np
from shapely.geometry import MultiPoint, Point, Polygon

f = np.float32


def radius_height(e):
    r = e[2] if e[2] > e[0] else e[0]
    h = f(e[1] - r)
    return r, (h if h > 0 else f(0))


def slice_capsule(c, e, a, ymin, ymax):
    r, h = radius_height(e)
    if a[1] < 0:
        a = -a
    bot, top = c - a * h, c + a * h
    yb, yt = f(c[1] - a[1] * h), f(c[1] + a[1] * h)
    L = f(yt - yb)
    widen = f(f(1 - a[1]) * r)

    def along(num):
        u = f(num / L) if L != 0 else (f(1) if num > 0 else f(0))
        u = min(f(1), max(f(0), u))
        return np.array([bot[0] * (1 - u) + top[0] * u, bot[2] * (1 - u) + top[2] * u], dtype=f)

    b2, t2 = np.array([bot[0], bot[2]], dtype=f), np.array([top[0], top[2]], dtype=f)
    upright = a[1] > f(0.99)
    if yb > ymax:
        d = f(yb - ymax)
        if d > r:
            return [], f(0)
        rad = f(np.sqrt(f(r * r - d * d)))
        if upright:
            return [b2], rad
        return [b2, t2 if r > f(yt - ymax) else along(f(widen + d))], rad
    if ymin > yt:
        d = f(ymin - yt)
        if d > r:
            return [], f(0)
        rad = f(np.sqrt(f(r * r - d * d)))
        if upright:
            return [t2], rad
        return [t2, b2 if r > f(ymin - yb) else along(f(f(ymin - yb) - widen))], rad
    p0 = along(f(f(ymin - yb) - widen)) if ymin > yb else b2
    p1 = along(f(f(ymax - yb) + widen)) if yt > ymax else t2
    return [p0, p1], r


def poly_pen(hull, p, r):
    g = hull.mean(axis=0)
    n = len(hull)
    cross = lambda a, b: a[0] * b[1] - a[1] * b[0]
    for i in range(n):
        j = n - 1 if i == 0 else i - 1
        if cross(hull[j] - g, p - g) <= 0 and cross(hull[i] - g, p - g) >= 0:
            e, w = hull[i] - hull[j], p - hull[j]
            ee = f(e @ e)
            t = f((e @ w) / ee) if ee > 0 else f(0)
            q = hull[j] if (ee == 0 or t <= 0) else (hull[i] if t >= 1 else hull[j] + e * t)
            d2 = f((q - p) @ (q - p))
            if cross(e, w) < 0:
                return 1, f(np.sqrt(d2) + r)
            if d2 >= r * r:
                return 0, f(0)
            return 1, f(r - np.sqrt(d2))
    return 0, f(0)


for line in open(sys.argv[1]):
    t = line.split()
    if not t:
        continue
    v = np.array([float(x) for x in t[1:] if x not in ("capsule", "box")], dtype=f)
    if t[0] == "extents":
        e, X, Y, Z = v[0:3], v[3:6], v[6:9], v[9:12]
        if t[1] == "capsule":
            r, h = radius_height(e)
            out = np.abs(Y) * h + r
        else:
            out = np.abs(X) * e[0] + np.abs(Y) * e[1] + np.abs(Z) * e[2]
        print("%.9g %.9g %.9g" % tuple(out))
    elif t[0] == "slicecapsule":
        pts, rad = slice_capsule(v[0:3], v[3:6], v[6:9], v[9], v[10])
        print("%d %.9g %s" % (len(pts), rad, " ".join("%.9g %.9g" % (p[0], p[1]) for p in pts)))
    elif t[0] == "capsulepen":
        c, e, a, p, r, ymin, ymax = v[0:3], v[3:6], v[6:9], v[9:12], v[12], v[13], v[14]
        pts, w = slice_capsule(c, e, a, ymin, ymax)
        if not pts:
            print("0 0")
            continue
        p0, p1 = pts[0], pts[-1]
        d = p1 - p0
        L = f(np.sqrt(d @ d))
        if L > f(0.00001):
            d = d / L
        s = min(L, max(f(0), f((p[0] - p0[0]) * d[0] + (p[2] - p0[1]) * d[1])))
        q = p0 + d * s - np.array([p[0], p[2]], dtype=f)
        fd = f(np.sqrt(q @ q) - w - r)
        print("0 0" if fd > 0 else "1 %.9g" % -fd)
    elif t[0] == "polypen":
        n = int(v[0])
        hull = v[1:1 + 2 * n].reshape(n, 2)
        hit, depth = poly_pen(hull, v[1 + 2 * n:3 + 2 * n], v[3 + 2 * n])
        print("%d %.9g" % (hit, depth))
    elif t[0] == "boxslice":
        c = v[0:24].astype(np.float64).reshape(8, 3)
        ymin, ymax = float(v[24]), float(v[25])
        pts = [(p[0], p[2]) for p in c if ymin < p[1] < ymax]
        for i, j in ((0, 1), (1, 3), (3, 2), (2, 0), (4, 5), (5, 7), (7, 6), (6, 4), (0, 4), (1, 5), (2, 6), (3, 7)):
            lo, hi = (c[i], c[j]) if c[i][1] < c[j][1] else (c[j], c[i])
            for level in (ymax, ymin):
                if lo[1] < level < hi[1]:
                    q = lo + (hi - lo) * (level - lo[1]) / (hi[1] - lo[1])
                    pts.append((q[0], q[2]))
        print("%.9g" % (MultiPoint(pts).convex_hull.area if len(pts) >= 3 else 0.0))
    elif t[0] == "polydist":
        n = int(v[0])
        poly = Polygon([(float(v[1 + 2 * i]), float(v[2 + 2 * i])) for i in range(n)])
        p = Point(float(v[1 + 2 * n]), float(v[2 + 2 * n]))
        r = float(v[3 + 2 * n])
        d = poly.exterior.distance(p)
        if poly.contains(p):
            print("1 %.9g" % (d + r))
        else:
            print("0 0" if d >= r else "1 %.9g" % (r - d))
