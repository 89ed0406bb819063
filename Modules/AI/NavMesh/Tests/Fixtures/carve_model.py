# Models of the obstacle carving, one answer line per input line:
#   planes n (x y z)*n s0 s1 s2 c0(3) c1(3) c2(3) bmin(3) bmax(3) centre(3) h r
#       -> "false", or "m (nx ny nz d)*m": a NumPy float32 transcription of the prism rules
#   cliparea (x z)*3 m (nx nz d)*m   (upright planes only)
#       -> "area" of the triangle seen from above inside every plane, by Shapely
#   hull n (x z)*n
#       -> "m (x z)*m": SciPy's convex hull vertices, wound with outward left normals, starting at
#          the smallest (x, z)
#   weld t n (x y z)*n
#       -> the index each point gets: the nearest earlier vertex strictly closer than t, else new
import sys

import numpy as np
from scipy.spatial import ConvexHull
from shapely.geometry import Polygon, box

f = np.float32


def monotone_hull(points):
    pts = sorted(points, key=lambda p: (p[0], p[1]))
    if len(pts) < 2:
        return []

    def cross(a, b, p):
        return f(f(b[0] - a[0]) * f(p[1] - a[1]) - f(b[1] - a[1]) * f(p[0] - a[0]))

    out = []
    for p in pts:
        while len(out) >= 2 and cross(out[-2], out[-1], p) >= 0:
            out.pop()
        out.append(p)
    lower = len(out) + 1
    for p in reversed(pts[:-1]):
        while len(out) >= lower and cross(out[-2], out[-1], p) >= 0:
            out.pop()
        out.append(p)
    out.pop()
    return out


def seg_dist_sq(p, a, b):
    dx, dz = f(b[0] - a[0]), f(b[1] - a[1])
    l2 = f(dx * dx + dz * dz)
    t = f(0)
    if l2 > 0:
        t = f(min(f(1), max(f(0), f(f(f(p[0] - a[0]) * dx + f(p[1] - a[1]) * dz) / l2))))
    ex, ez = f(a[0] + dx * t - p[0]), f(a[1] + dz * t - p[1])
    return f(ex * ex + ez * ez)


def simplify(outline, tol):
    lim = f(tol * tol)
    i = 0
    while len(outline) > 2 and i < len(outline):
        n = len(outline)
        if seg_dist_sq(outline[i], outline[(i - 1) % n], outline[(i + 1) % n]) < lim:
            del outline[i]
        else:
            i += 1
    return outline


def unit(a, b):
    d = np.array([b[0] - a[0], b[1] - a[1]], dtype=f)
    length = f(np.sqrt(f(d[0] * d[0] + d[1] * d[1])))
    return d / length if length > f(1e-5) else np.zeros(2, dtype=f)


def planes(points, s, c, bmin, bmax, centre, h, r):
    outline = simplify(monotone_hull([(f(p[0]), f(p[2])) for p in points]), f(0.1) * r)
    n = len(outline)
    out = []
    for i in range(n):
        p = np.array(outline[i], dtype=f)
        a = unit(outline[(i - 1) % n], p)
        b = unit(p, outline[(i + 1) % n])
        d = f(a[0] * b[0] + a[1] * b[1])
        na, nb = np.array([-a[1], a[0]], dtype=f), np.array([-b[1], b[0]], dtype=f)
        if d < f(-0.00174542):
            sc = f(f(0.25) + f(0.75) * abs(d))
            fwd = p + a * f(sc * r)
            out.append(fwd + na * r)
            out.append(fwd + nb * r)
        else:
            m = (na + nb) * f(0.5)
            l2 = f(m[0] * m[0] + m[1] * m[1])
            if l2 > 0:
                m = m / l2
            out.append(p + m * r)
    if len(out) < 3:
        return None
    result = []
    for i in range(len(out)):
        q, nx = out[i], out[(i + 1) % len(out)]
        dx, dz = f(nx[0] - q[0]), f(nx[1] - q[1])
        length = f(np.sqrt(f(dx * dx + dz * dz)))
        nrm = np.array([-dz / length, 0, dx / length], dtype=f) if length > f(1e-5) else np.zeros(3, dtype=f)
        result.append((nrm, f(-(nrm[0] * q[0] + nrm[2] * q[1]))))
    w = [max(s[1], s[2]), max(s[0], s[2]), max(s[0], s[1])]
    axis = sum((f(w[k] * c[k][1]) * c[k] for k in range(3)), np.zeros(3, dtype=f)).astype(f)
    length = f(np.sqrt(f(np.dot(axis, axis))))
    axis = axis / length if length > f(1e-5) else np.zeros(3, dtype=f)
    if np.dot(axis, axis) <= 1e-10:
        axis = np.array([0, 1, 0], dtype=f)
    dots = [f(np.dot(axis, p)) for p in points]
    result.append((-axis, f(min(dots) - h)))
    result.append((axis, f(-max(dots))))
    if abs(axis[1]) <= f(0.9848077):
        result.append((np.array([0, -1, 0], dtype=f), f(bmin[1] - centre[1] - h)))
        result.append((np.array([0, 1, 0], dtype=f), f(-(bmax[1] - centre[1]))))
    return result


def main():
    for line in open(sys.argv[1]):
        v = line.split()
        if not v:
            continue
        kind, v = v[0], [float(x) for x in v[1:]]
        if kind == "planes":
            n = int(v[0])
            pts = [np.array(v[1 + 3 * i:4 + 3 * i], dtype=f) for i in range(n)]
            rest = np.array(v[1 + 3 * n:], dtype=f)
            s = rest[0:3]
            c = [rest[3:6], rest[6:9], rest[9:12]]
            bmin, bmax, centre = rest[12:15], rest[15:18], rest[18:21]
            h, r = rest[21], rest[22]
            res = planes(pts, s, c, bmin, bmax, centre, h, r)
            if res is None:
                print("false")
            else:
                print(len(res), " ".join("%.9g %.9g %.9g %.9g" % (p[0][0], p[0][1], p[0][2], p[1]) for p in res))
        elif kind == "cliparea":
            tri = Polygon([(v[0], v[1]), (v[2], v[3]), (v[4], v[5])])
            m = int(v[6])
            region = box(-1e4, -1e4, 1e4, 1e4)
            for k in range(m):
                nx, nz, d = v[7 + 3 * k:10 + 3 * k]
                # nx x + nz z + d <= 0: a half plane as a large polygon.
                length = (nx * nx + nz * nz) ** 0.5
                ux, uz = nx / length, nz / length
                px, pz = -ux * d / length, -uz * d / length
                tx, tz = -uz, ux
                big = 1e4
                half = Polygon([(px + tx * big, pz + tz * big), (px - tx * big, pz - tz * big),
                                (px - tx * big - ux * big, pz - tz * big - uz * big),
                                (px + tx * big - ux * big, pz + tz * big - uz * big)])
                region = region.intersection(half)
            print("%.9g" % tri.intersection(region).area)
        elif kind == "hull":
            n = int(v[0])
            pts = np.array(v[1:1 + 2 * n], dtype=float).reshape(n, 2)
            h = ConvexHull(pts)
            verts = [tuple(pts[i]) for i in h.vertices]  # counter-clockwise
            verts.reverse()  # clockwise: the left normal points out
            start = min(range(len(verts)), key=lambda i: verts[i])
            verts = verts[start:] + verts[:start]
            print(len(verts), " ".join("%.9g %.9g" % p for p in verts))
        elif kind == "weld":
            t, n = v[0], int(v[1])
            pts = np.array(v[2:2 + 3 * n], dtype=f).reshape(n, 3)
            kept = []
            answer = []
            for p in pts:
                best, bestd = -1, f(t * t)
                for i, q in enumerate(kept):
                    d = f(np.sum((q - p) * (q - p), dtype=f))
                    if d < bestd:
                        best, bestd = i, d
                if best == -1:
                    kept.append(p)
                    best = len(kept) - 1
                answer.append(best)
            print(" ".join(str(a) for a in answer))


main()
