#!/usr/bin/python3
"""Pairs of rounded boxes (a box's Minkowski sum with a disc) in double precision.

For each seeded pair: the signed gap between the rounded outlines (the distance between the two
cores less both radii, or, when the cores overlap, the depth along the separating axis of least
penetration, negated, less both radii), the largest face separation over both boxes' faces less
both radii, and whether the cores' closest features are a face of one and a vertex of the other.

Lines: "rounded" hxA hyA rA angleA hxB hyB rB xB yB angleB gap satGap faceVertex.
"""
import math

import numpy as np

rng = np.random.default_rng(2958)


def f32(v):
    return float(np.float32(v))


def corners(hx, hy, x, y, angle):
    c, s = math.cos(angle), math.sin(angle)
    local = [(hx, -hy), (hx, hy), (-hx, hy), (-hx, -hy)]
    return [np.array([x + c * px - s * py, y + s * px + c * py]) for px, py in local]


def face_separation(poly, other):
    best = -math.inf
    for i in range(4):
        e = poly[(i + 1) % 4] - poly[i]
        n = np.array([e[1], -e[0]]) / np.linalg.norm(e)
        best = max(best, min((w - poly[i]) @ n for w in other))
    return best


def closest(pa, pb):
    best, inner = math.inf, False
    for poly, other in ((pa, pb), (pb, pa)):
        for i in range(4):
            a, b = poly[i], poly[(i + 1) % 4]
            e = b - a
            for p in other:
                t = ((p - a) @ e) / (e @ e)
                tc = min(1.0, max(0.0, t))
                d = np.linalg.norm(p - (a + tc * e))
                if d < best:
                    best, inner = d, 0.01 < t < 0.99
    return best, inner


def main():
    for _ in range(2000):
        hx_a, hy_a = f32(rng.uniform(0.2, 1.0)), f32(rng.uniform(0.2, 1.0))
        hx_b, hy_b = f32(rng.uniform(0.2, 1.0)), f32(rng.uniform(0.2, 1.0))
        r_a, r_b = f32(rng.uniform(0.02, 0.3)), f32(rng.uniform(0.02, 0.3))
        angle_a, angle_b = f32(rng.uniform(-math.pi, math.pi)), f32(rng.uniform(-math.pi, math.pi))
        x_b, y_b = f32(rng.uniform(-2.0, 2.0)), f32(rng.uniform(-2.0, 2.0))
        pa = corners(hx_a, hy_a, 0.0, 0.0, angle_a)
        pb = corners(hx_b, hy_b, x_b, y_b, angle_b)
        radius = r_a + r_b
        sat = max(face_separation(pa, pb), face_separation(pb, pa))
        if sat <= 0:
            gap, inner = sat - radius, False
        else:
            distance, inner = closest(pa, pb)
            gap = distance - radius
        values = [hx_a, hy_a, r_a, angle_a, hx_b, hy_b, r_b, x_b, y_b, angle_b, gap, sat - radius, int(inner)]
        print("rounded", " ".join(repr(float(v)) for v in values))


main()
