#!/usr/bin/python3
"""Geometric models of the solver's shapes in double precision, on seeded random inputs.

Shapes are point sets: a circle is a disc, a capsule two discs and a box, a rounded polygon the
Minkowski sum of the polygon with a disc, an edge a two-sided segment. A ray's hit is its first
entry into the set from outside (fraction along p1->p2, outward normal there). Each ray case is
repeated with its ends moved by 1e-5; a case whose answer changes under that (grazing rays,
corners, fractions at the ends) is printed as ambiguous.

Lines: "<kind> <inputs...> <outputs...>", the counts fixed per kind (see the test).
"""
import math

import numpy as np
from scipy.spatial import ConvexHull

rng = np.random.default_rng(2941)
POLYGON_RADIUS = 0.01


def f32(values):
    return [float(np.float32(v)) for v in values]


def out(name, *groups):
    values = [v for g in groups for v in (list(g) if isinstance(g, (list, tuple, np.ndarray)) else [g])]
    print(name, " ".join(repr(float(v)) for v in values))


def rotate(angle, v):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([c * v[0] - s * v[1], s * v[0] + c * v[1]])


def disc_entry(center, r, p1, d):
    """First t >= 0 where p1 + t d enters the disc from outside, with the normal, or None."""
    s = p1 - center
    if s @ s <= r * r:
        return None
    a = d @ d
    b = 2 * (s @ d)
    c = s @ s - r * r
    disc = b * b - 4 * a * c
    if a == 0 or disc < 0:
        return None
    t = (-b - math.sqrt(disc)) / (2 * a)
    if t < 0:
        return None
    n = s + t * d
    return t, n / np.linalg.norm(n)


def convex_entry(vertices, p1, d):
    """Entry of the ray into a counter-clockwise convex polygon (slab clip), or None."""
    lower, upper, normal = 0.0, math.inf, None
    count = len(vertices)
    for i in range(count):
        a, b = vertices[i], vertices[(i + 1) % count]
        e = b - a
        n = np.array([e[1], -e[0]])
        n /= np.linalg.norm(n)
        num = n @ (a - p1)
        den = n @ d
        if den == 0:
            if num < 0:
                return None
        elif den < 0:
            t = num / den
            if t > lower:
                lower, normal = t, n
        else:
            upper = min(upper, num / den)
        if upper < lower:
            return None
    if normal is None:
        return None
    return lower, normal


def capsule_entry(a, b, r, p1, d):
    if capsule_contains(a, b, r, p1):
        return None
    hits = [h for h in (disc_entry(a, r, p1, d), disc_entry(b, r, p1, d)) if h is not None]
    e = b - a
    length = np.linalg.norm(e)
    if length > 0:
        o = np.array([e[1], -e[0]]) * (r / length)
        box = [a + o, b + o, b - o, a - o]
        if np.cross(box[1] - box[0], box[2] - box[0]) < 0:
            box = box[::-1]
        h = convex_entry(box, p1, d)
        if h is not None:
            hits.append(h)
    return min(hits, key=lambda h: h[0]) if hits else None


def segment_distance(a, b, p):
    e = b - a
    ee = e @ e
    t = 0.0 if ee == 0 else min(1.0, max(0.0, ((p - a) @ e) / ee))
    return np.linalg.norm(p - (a + t * e))


def capsule_contains(a, b, r, p):
    return segment_distance(a, b, p) <= r


def ray_case(entry, p1, p2, max_fraction, extra=()):
    """The answer of one ray, and whether nudged rays agree with it."""
    def answer(q1, q2):
        d = q2 - q1
        h = entry(q1, d, *extra)
        if h is None or h[0] > max_fraction:
            return None
        return h

    base = answer(p1, p2)
    ambiguous = False
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        nudge = np.array([dx, dy]) * 1e-5
        for q1, q2 in ((p1 + nudge, p2), (p1, p2 + nudge)):
            other = answer(q1, q2)
            if (other is None) != (base is None):
                ambiguous = True
            elif base is not None and (abs(other[0] - base[0]) > 1e-3 or np.linalg.norm(other[1] - base[1]) > 1e-3):
                ambiguous = True
    if base is None:
        return [0, 0, 0, 0, int(ambiguous)]
    return [1, base[0], base[1][0], base[1][1], int(ambiguous)]


def random_ray(scale):
    p1 = np.array(f32(rng.uniform(-scale, scale, 2)))
    p2 = np.array(f32(rng.uniform(-scale, scale, 2)))
    max_fraction = float(np.float32(rng.choice([1.0, rng.uniform(0.2, 1.0)])))
    return p1, p2, max_fraction


def random_transform():
    return f32(rng.uniform(-1, 1, 2)) + f32([rng.uniform(-math.pi, math.pi)])


def world(transform, v):
    # The engine builds the rotation from the single-precision sine and cosine.
    c = float(np.float32(math.cos(np.float32(transform[2]))))
    s = float(np.float32(math.sin(np.float32(transform[2]))))
    return np.array([c * v[0] - s * v[1] + transform[0], s * v[0] + c * v[1] + transform[1]])


def hull_of(points):
    hull = ConvexHull(points)
    order = list(hull.vertices)  # counter-clockwise
    start = max(order, key=lambda i: (points[i][0], -points[i][1]))
    k = order.index(start)
    return [points[i] for i in order[k:] + order[:k]]


def polygon_mass(vertices, density):
    """Area, centroid and inertia about the origin of a polygon, by the shoelace sums."""
    area = cx = cy = inertia = 0.0
    n = len(vertices)
    for i in range(n):
        x0, y0 = vertices[i]
        x1, y1 = vertices[(i + 1) % n]
        cross = x0 * y1 - x1 * y0
        area += cross / 2
        cx += (x0 + x1) * cross / 6
        cy += (y0 + y1) * cross / 6
        inertia += (x0 * x0 + x0 * x1 + x1 * x1 + y0 * y0 + y0 * y1 + y1 * y1) * cross / 12
    return abs(area), density * abs(area), cx / area, cy / area, density * abs(inertia)


# Hulls and polygon mass: 3 to 8 random points.
for _ in range(300):
    count = int(rng.integers(3, 9))
    points = np.array([f32(p) for p in rng.uniform(-2, 2, (count, 2))])
    density = float(np.float32(rng.uniform(0.1, 10)))
    hull = hull_of(points)
    flat = [c for p in points for c in p]
    hull_flat = [c for p in hull for c in p]
    out("hull", count, flat, [0.0] * (16 - 2 * count), density, len(hull), hull_flat, [0.0] * (16 - 2 * len(hull)),
        polygon_mass(hull, density))

# Circle mass and ray casts.
for _ in range(200):
    center = np.array(f32(rng.uniform(-1, 1, 2)))
    r = float(np.float32(rng.uniform(0.1, 1.5)))
    density = float(np.float32(rng.uniform(0.1, 10)))
    area = math.pi * r * r
    mass = density * area
    # A disc's inertia about its centre, moved to the origin.
    out("circlemass", center, r, density, area, mass, mass * (0.5 * r * r + center @ center))

for _ in range(10000):
    center = np.array(f32(rng.uniform(-1, 1, 2)))
    r = float(np.float32(rng.uniform(0.1, 1.5)))
    transform = random_transform()
    p1, p2, mf = random_ray(3.0)
    c = world(transform, center)
    out("circleray", center, r, transform, p1, p2, mf, ray_case(lambda q, d: disc_entry(c, r, q, d), p1, p2, mf))

# Thin boxes (radius at the skin: bare geometry).
for _ in range(10000):
    hx, hy = f32(rng.uniform(0.1, 1.5, 2))
    transform = random_transform()
    p1, p2, mf = random_ray(3.0)
    box = [world(transform, v) for v in ([-hx, -hy], [hx, -hy], [hx, hy], [-hx, hy])]
    out("boxray", hx, hy, transform, p1, p2, mf, ray_case(lambda q, d: convex_entry(box, q, d), p1, p2, mf))


def segment_crossing(a, b, p1, d):
    """Two-sided crossing of the ray with the segment, the normal facing the start."""
    e = b - a
    m = np.array([[d[0], -e[0]], [d[1], -e[1]]])
    if abs(np.linalg.det(m)) < 1e-12:
        return None
    t, u = np.linalg.solve(m, a - p1)
    if t < 0 or u < 0 or u > 1:
        return None
    n = np.array([e[1], -e[0]])
    n /= np.linalg.norm(n)
    if n @ (a - p1) > 0:
        n = -n
    return t, n


for _ in range(10000):
    v1 = np.array(f32(rng.uniform(-1.5, 1.5, 2)))
    v2 = np.array(f32(rng.uniform(-1.5, 1.5, 2)))
    transform = random_transform()
    p1, p2, mf = random_ray(3.0)
    a, b = world(transform, v1), world(transform, v2)
    out("edgeray", v1, v2, transform, p1, p2, mf, ray_case(lambda q, d: segment_crossing(a, b, q, d), p1, p2, mf))

# Capsules: point tests, ray casts, mass.
for _ in range(3000):
    v1 = np.array(f32(rng.uniform(-1, 1, 2)))
    v2 = np.array(f32(rng.uniform(-1, 1, 2)))
    r = float(np.float32(rng.uniform(0.05, 0.8)))
    transform = random_transform()
    a, b = world(transform, v1), world(transform, v2)
    p = np.array(f32(rng.uniform(-2.5, 2.5, 2)))
    distance = segment_distance(a, b, p)
    out("capsulepoint", v1, v2, r, transform, p, int(distance <= r), int(abs(distance - r) < 1e-4))
    p1, p2, mf = random_ray(3.0)
    out("capsuleray", v1, v2, r, transform, p1, p2, mf, ray_case(lambda q, d: capsule_entry(a, b, r, q, d), p1, p2, mf))
for _ in range(100):
    v1 = np.array(f32(rng.uniform(-1, 1, 2)))
    v2 = np.array(f32(rng.uniform(-1, 1, 2)))
    r = float(np.float32(rng.uniform(0.05, 0.8)))
    density = float(np.float32(rng.uniform(0.1, 10)))
    length = np.linalg.norm(v2 - v1)
    rect, disc = 2 * r * length, math.pi * r * r
    center = (v1 + v2) / 2
    # The rectangle's inertia and the two end caps counted as one disc at the ends, about the
    # capsule's middle, then moved to the origin.
    inertia = density * rect * (r * r + length * length) / 12 + density * disc * (0.5 * r * r + 0.25 * length * length)
    mass = density * (rect + disc)
    out("capsulemass", v1, v2, r, density, rect + disc, mass, center, inertia + mass * (center @ center))

# Rounded polygons: the hull of random points grown by a disc of the radius beyond the skin.
for _ in range(3000):
    count = int(rng.integers(3, 9))
    points = np.array([f32(p) for p in rng.uniform(-1, 1, (count, 2))])
    hull = hull_of(points)
    radius = float(np.float32(rng.uniform(0.02, 0.5)))
    rounding = radius - POLYGON_RADIUS
    transform = random_transform()
    wv = [world(transform, v) for v in hull]
    flat = [c for p in hull for c in p]
    pad = [0.0] * (16 - 2 * len(hull))

    def inside(q):
        n = len(wv)
        outside_all = any(np.cross(wv[(i + 1) % n] - wv[i], q - wv[i]) < 0 for i in range(n))
        edge_distance = min(segment_distance(wv[i], wv[(i + 1) % n], q) for i in range(n))
        return (not outside_all) or edge_distance <= rounding, abs(edge_distance - rounding)

    def faces_outside(q):
        n = len(wv)
        return sum(1 for i in range(n) if np.cross(wv[(i + 1) % n] - wv[i], q - wv[i]) < 0)

    p = np.array(f32(rng.uniform(-2, 2, 2)))
    is_inside, margin = inside(p)
    out("roundpoint", len(hull), flat, pad, radius, transform, p, int(is_inside), faces_outside(p), int(margin < 1e-4))

    # Rays start outside the grown polygon (the entry from outside is its first boundary crossing).
    while True:
        p1, p2, mf = random_ray(2.5)
        if not inside(p1)[0]:
            break

    def entry(q, d):
        n = len(wv)
        hits = [h for h in (capsule_entry(wv[i], wv[(i + 1) % n], rounding, q, d) for i in range(n)) if h is not None]
        return min(hits, key=lambda h: h[0]) if hits else None

    out("roundray", len(hull), flat, pad, radius, transform, p1, p2, mf, ray_case(entry, p1, p2, mf))
