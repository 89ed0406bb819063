# Independent models of the 2D queries.
#
#   QueryModel2D.py filter FILE   lines "filter <layers> <mask> <depth> <outside> <dmin> <dmax>
#                                 <angle> <outside> <amin> <amax>" (flags 0 or 1), then per ray
#                                 "ray <n>" and n lines "hit <index> <fraction> <nx> <ny> <layer>
#                                 <depth>" (every shape the ray crosses); prints per ray the kept
#                                 indices by fraction, or "?" when a normal angle lies within 1e-3
#                                 of a bound
#   QueryModel2D.py casts FILE    lines "circle cx cy r" and "box cx cy hx hy angle" (shapes, with
#                                 a skin of 0.01), then "cast circle ox oy dx dy distance r", "cast
#                                 box ox oy dx dy distance hx hy angle" or "cast capsule ox oy dx
#                                 dy distance radius halfcore angle" (a capsule's core along its
#                                 local x); prints per cast the shapes met, by time, as "<index>
#                                 <distance> <rate>" on one line ("-" for none), where the cast
#                                 shape's core first comes within max(0.005, its radius + the
#                                 shape's - 0.015) of the shape's core (conservative advancement
#                                 on the exact core distance) and how fast the gap closes per unit
#                                 of travel there, or "?" when the cast starts within that reach,
#                                 grazes a shape within 2e-3 of it or meets it at a rate below 0.1
import math
import sys

import numpy as np

A = float(np.float32(359.9999))
F = 3.4028235e38
SKIN = 0.01
LINEAR_SLOP = 0.005


def normalised(lo, hi, angle):
    if angle:
        lo = 0.0 if not math.isfinite(lo) or lo < 0 else min(lo, A)
        hi = A if not math.isfinite(hi) else (0.0 if hi < 0 else min(hi, A))
    else:
        lo = -F if abs(lo) > F else lo
        hi = F if abs(hi) > F else hi
    return (hi, lo) if lo > hi else (lo, hi)


def run_filter(lines):
    out = []
    i = 0
    while i < len(lines):
        parts = lines[i].split()
        i += 1
        if parts[0] == "filter":
            layers, mask, depth, outside_depth = int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4])
            dmin, dmax = normalised(float(parts[5]), float(parts[6]), False)
            angle, outside_angle = int(parts[7]), int(parts[8])
            amin, amax = normalised(float(parts[9]), float(parts[10]), True)
            continue
        count = int(parts[1])
        kept, unsure = [], False
        for line in lines[i:i + count]:
            _, index, fraction, nx, ny, layer, z = line.split()
            fraction, nx, ny, layer, z = float(fraction), float(nx), float(ny), int(layer), float(z)
            if layers and not (mask >> (layer & 31)) & 1:
                continue
            if depth:
                outside = z < dmin or z > dmax
                if outside != bool(outside_depth):
                    continue
            if angle:
                a = math.degrees(math.atan2(ny, nx))
                a = a - math.floor(a / A) * A
                if min(abs(a - amin), abs(a - amax)) < 1e-3:
                    unsure = True
                outside = a < amin or a > amax
                if outside != bool(outside_angle):
                    continue
            kept.append((fraction, index))
        i += count
        kept.sort()
        out.append("?" if unsure else " ".join(index for _, index in kept))
    print("\n".join(out))


def turned(points, angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[c * x - s * y, s * x + c * y] for x, y in points])


def box_points(cx, cy, hx, hy, angle):
    return turned([(-hx, -hy), (hx, -hy), (hx, hy), (-hx, hy)], angle) + np.array([cx, cy])


def point_segment(p, a, b):
    ab = b - a
    length = np.dot(ab, ab)
    t = 0.0 if length == 0 else min(max(np.dot(p - a, ab) / length, 0.0), 1.0)
    return np.linalg.norm(p - (a + ab * t))


def segments_cross(a, b, c, d):
    def side(p, q, r):
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])

    return side(a, b, c) * side(a, b, d) < 0 and side(c, d, a) * side(c, d, b) < 0


def inside_polygon(p, polygon):
    # A counter-clockwise convex polygon.
    n = len(polygon)
    return all((polygon[(k + 1) % n][0] - polygon[k][0]) * (p[1] - polygon[k][1]) -
               (polygon[(k + 1) % n][1] - polygon[k][1]) * (p[0] - polygon[k][0]) >= 0 for k in range(n))


def edges(points):
    if len(points) == 1:
        return [(points[0], points[0])]
    if len(points) == 2:
        return [(points[0], points[1])]
    return [(points[k], points[(k + 1) % len(points)]) for k in range(len(points))]


def core_distance(a, b):
    """Distance between the convex hulls of two point sets (0 when they meet)."""
    if len(b) >= 3 and any(inside_polygon(p, b) for p in a):
        return 0.0
    if len(a) >= 3 and any(inside_polygon(p, a) for p in b):
        return 0.0
    best = math.inf
    for p, q in edges(a):
        for r, s in edges(b):
            if segments_cross(p, q, r, s):
                return 0.0
            best = min(best, point_segment(p, r, s), point_segment(q, r, s), point_segment(r, p, q), point_segment(s, p, q))
    return best


def first_reach(core, direction, distance, shape, reach):
    """Travel at which the moving core first comes within reach of the shape's core; None, or
    "?" when it starts within reach or only grazes it."""
    gap = core_distance(core, shape) - reach
    if gap < 2e-3:
        return "?"
    travelled, closest = 0.0, gap
    for _ in range(2000):
        gap = core_distance(core + direction * travelled, shape) - reach
        closest = min(closest, gap)
        if gap < 1e-6:
            # How fast the gap closes there: a glancing meeting leaves the time loose.
            step = min(1e-3, travelled)
            rate = (core_distance(core + direction * (travelled - step), shape) - reach - gap) / step if step > 0 else 1.0
            return "?" if rate < 0.1 else (travelled, rate)
        travelled += gap
        if travelled > distance:
            break
    end_gap = core_distance(core + direction * distance, shape) - reach
    if closest < 2e-3 or abs(end_gap) < 2e-3:
        return "?"
    return None


def run_casts(lines):
    shapes = []
    for line in lines:
        parts = line.split()
        values = [float(v) for v in parts[2:]] if parts[0] == "cast" else [float(v) for v in parts[1:]]
        if parts[0] == "circle":
            shapes.append((np.array([values[0:2]]), values[2]))
            continue
        if parts[0] == "box":
            shapes.append((box_points(*values), SKIN))
            continue
        kind = parts[1]
        origin, direction, distance = np.array(values[0:2]), np.array(values[2:4]), values[4]
        if kind == "circle":
            core, radius = np.array([origin]), values[5]
        elif kind == "box":
            core, radius = box_points(origin[0], origin[1], values[5], values[6], values[7]), SKIN
        else:
            core = turned([(-values[6], 0.0), (values[6], 0.0)], values[7]) + origin
            radius = values[5]
        met, unsure = [], False
        for index, (points, shape_radius) in enumerate(shapes):
            reach = max(LINEAR_SLOP, radius + shape_radius - 3 * LINEAR_SLOP)
            found = first_reach(core, direction, distance, points, reach)
            if found == "?":
                unsure = True
            elif found is not None:
                met.append((found[0], index, found[1]))
        met.sort()
        print("?" if unsure else (" ".join("%d %r %r" % (index, t, rate) for t, index, rate in met) or "-"))


def main():
    with open(sys.argv[2]) as source:
        lines = [line for line in source.read().splitlines() if line.strip()]
    {"filter": run_filter, "casts": run_casts}[sys.argv[1]](lines)


if __name__ == "__main__":
    main()
