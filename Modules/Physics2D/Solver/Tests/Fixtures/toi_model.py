#!/usr/bin/python3
"""The first time two moving convex children come within the target distance, in double precision.

Each case is two shapes (a circle's centre or a convex polygon's vertices, with a radius) on
seeded random sweeps. Time advances by the gap between the bare outlines over the fastest speed
at which any of their points can close it (so no crossing is stepped over), and the first crossing
of the gap down to the target is refined by bisection. The target and
tolerance are the solver's: max(0.005, rA + rB - 0.015) and 0.00125.

Lines: "toi" then for A and B: kind (0 circle, 1 polygon), radius, count, 8 vertex pairs; then
the sweeps of A and B (localCenter, c0, c, a0, a), tMax, and the answer: state (2 overlapped,
3 touching, 4 separated), t, and 1 when the case sits too near a boundary to decide.
"""
import math

import numpy as np

rng = np.random.default_rng(2957)
LINEAR_SLOP = 0.005
TOLERANCE = 0.25 * LINEAR_SLOP


def f32(v):
    return float(np.float32(v))


def transform(sweep, beta):
    center, c0, c, a0, a = sweep
    p = (1 - beta) * np.array(c0) + beta * np.array(c)
    angle = (1 - beta) * a0 + beta * a
    cs, sn = math.cos(angle), math.sin(angle)
    rot = np.array([[cs, -sn], [sn, cs]])
    return rot, p - rot @ np.array(center)


def segment_point_distance(p, a, b):
    e = b - a
    t = np.clip(((p - a) @ e) / (e @ e), 0.0, 1.0)
    return np.linalg.norm(p - (a + t * e))


def inside(p, poly):
    count = len(poly)
    for i in range(count):
        e = poly[(i + 1) % count] - poly[i]
        if e[0] * (p[1] - poly[i][1]) - e[1] * (p[0] - poly[i][0]) < 0:
            return False
    return True


def separated_by_axes(pa, pb):
    for poly, other in ((pa, pb), (pb, pa)):
        count = len(poly)
        for i in range(count):
            e = poly[(i + 1) % count] - poly[i]
            n = np.array([e[1], -e[0]])
            if np.min((other - poly[i]) @ n) > 0:
                return True
    return False


def gap(va, vb):
    """Distance between the convex hulls of two vertex sets (counter-clockwise polygons or points)."""
    if len(va) == 1 and len(vb) == 1:
        return np.linalg.norm(va[0] - vb[0])
    if len(va) == 1 or len(vb) == 1:
        p, poly = (va[0], vb) if len(va) == 1 else (vb[0], va)
        if inside(p, poly):
            return 0.0
        return min(segment_point_distance(p, poly[i], poly[(i + 1) % len(poly)]) for i in range(len(poly)))
    if not separated_by_axes(va, vb):
        return 0.0
    best = math.inf
    for poly, other in ((va, vb), (vb, va)):
        for i in range(len(poly)):
            for p in other:
                best = min(best, segment_point_distance(p, poly[i], poly[(i + 1) % len(poly)]))
    return best


def gap_at(shape_a, shape_b, sweep_a, sweep_b, t):
    ra, pa = transform(sweep_a, t)
    rb, pb = transform(sweep_b, t)
    va = np.array([ra @ v + pa for v in shape_a[2]])
    vb = np.array([rb @ v + pb for v in shape_b[2]])
    return gap(va, vb)


def random_shape():
    if rng.random() < 0.3:
        center = f32(rng.uniform(-0.1, 0.1)), f32(rng.uniform(-0.1, 0.1))
        return (0, f32(rng.uniform(0.2, 0.6)), [np.array(center)])
    n = int(rng.integers(3, 9))
    sx, sy = rng.uniform(0.2, 1.0, 2)
    phase = rng.uniform(0, 2 * math.pi)
    vertices = []
    for i in range(n):
        theta = phase + 2 * math.pi * i / n
        vertices.append(np.array([f32(sx * math.cos(theta)), f32(sy * math.sin(theta))]))
    return (1, 0.01, vertices)


def random_sweeps():
    center_a = (f32(rng.uniform(-0.1, 0.1)), f32(rng.uniform(-0.1, 0.1)))
    c0a = (f32(rng.uniform(-0.5, 0.5)), f32(rng.uniform(-0.5, 0.5)))
    ca = (f32(c0a[0] + rng.uniform(-1, 1)), f32(c0a[1] + rng.uniform(-1, 1)))
    direction = rng.uniform(0, 2 * math.pi)
    distance = rng.uniform(2.5, 5.0)
    c0b = (f32(distance * math.cos(direction)), f32(distance * math.sin(direction)))
    # Towards A, past it or short of it, with a sideways offset.
    reach = rng.uniform(0.3, 1.6)
    side = rng.uniform(-1.5, 1.5)
    cb = (f32(c0b[0] * (1 - reach) - side * math.sin(direction)), f32(c0b[1] * (1 - reach) + side * math.cos(direction)))
    center_b = (f32(rng.uniform(-0.1, 0.1)), f32(rng.uniform(-0.1, 0.1)))
    # Turns of up to half a radian over the sweep: conservative advancement on an axis fixed in
    # the bodies assumes small rotations (a body spun half a turn may pass through the other
    # and end on the far side of that axis).
    a0a = f32(rng.uniform(-3, 3))
    aa = f32(a0a + rng.uniform(-0.5, 0.5))
    a0b = f32(rng.uniform(-3, 3))
    ab = f32(a0b + rng.uniform(-0.5, 0.5))
    return (center_a, c0a, ca, a0a, aa), (center_b, c0b, cb, a0b, ab)


def answer(shape_a, shape_b, sweep_a, sweep_b, t_max):
    target = max(LINEAR_SLOP, shape_a[1] + shape_b[1] - 3 * LINEAR_SLOP)
    g0 = gap_at(shape_a, shape_b, sweep_a, sweep_b, 0.0)
    if g0 == 0.0:
        return 2, 0.0, 0
    if g0 < target + TOLERANCE:
        return 3, 0.0, int(g0 > target - TOLERANCE)
    # Advance by the gap over the fastest a point can close it: never past the first crossing.
    speed = 0.0
    for shape, sweep in ((shape_a, sweep_a), (shape_b, sweep_b)):
        center, c0, c, a0, a = sweep
        reach = max(np.linalg.norm(v - np.array(center)) for v in shape[2])
        speed += np.linalg.norm(np.array(c) - np.array(c0)) + abs(a - a0) * reach
    t, previous, low_gap = 0.0, 0.0, g0
    while True:
        g = gap_at(shape_a, shape_b, sweep_a, sweep_b, t)
        low_gap = min(low_gap, g)
        if g <= target:
            lo, hi = previous, t
            for _ in range(50):
                mid = 0.5 * (lo + hi)
                if gap_at(shape_a, shape_b, sweep_a, sweep_b, mid) <= target:
                    hi = mid
                else:
                    lo = mid
            return 3, hi, 0
        if t >= t_max:
            # A graze that comes near the target could go either way.
            return 4, t_max, int(low_gap < target + 4 * TOLERANCE)
        previous = t
        t = min(t_max, t + max((g - target) / speed, 1e-5))


def row(shape):
    values = [shape[0], shape[1], len(shape[2])]
    for i in range(8):
        v = shape[2][i] if i < len(shape[2]) else np.zeros(2)
        values += [v[0], v[1]]
    return values


def sweep_values(sweep):
    center, c0, c, a0, a = sweep
    return [center[0], center[1], c0[0], c0[1], c[0], c[1], a0, a]


def main():
    for case in range(300):
        shape_a, shape_b = random_shape(), random_shape()
        sweep_a, sweep_b = random_sweeps()
        t_max = 1.0 if case % 4 else f32(0.7)
        state, t, ambiguous = answer(shape_a, shape_b, sweep_a, sweep_b, t_max)
        values = row(shape_a) + row(shape_b) + sweep_values(sweep_a) + sweep_values(sweep_b) + [t_max, state, t, ambiguous]
        print("toi", " ".join(repr(float(v)) for v in values))


main()
