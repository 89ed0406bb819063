#!/usr/bin/python3
"""Closest points of two segments by brute force: the minimum distance over a fine grid of both
parameters, refined around the best cell. Pairs: parallel, crossing, point-like and disjoint.

Lines: "segments <p1 q1 p2 q2> <distance>".
"""
import numpy as np

rng = np.random.default_rng(2942)


def f32(v):
    return np.asarray(v, dtype=np.float32).astype(np.float64)


def distance(p1, q1, p2, q2):
    best = None
    lo1, hi1, lo2, hi2 = 0.0, 1.0, 0.0, 1.0
    for _ in range(6):
        s = np.linspace(lo1, hi1, 81)[:, None, None]
        t = np.linspace(lo2, hi2, 81)[None, :, None]
        a = p1 + s * (q1 - p1)
        b = p2 + t * (q2 - p2)
        d = np.linalg.norm(a - b, axis=2)
        i, j = np.unravel_index(np.argmin(d), d.shape)
        best = d[i, j]
        s0, t0 = np.linspace(lo1, hi1, 81)[i], np.linspace(lo2, hi2, 81)[j]
        w1, w2 = (hi1 - lo1) / 40, (hi2 - lo2) / 40
        lo1, hi1 = max(0.0, s0 - w1), min(1.0, s0 + w1)
        lo2, hi2 = max(0.0, t0 - w2), min(1.0, t0 + w2)
    return best


def show(p1, q1, p2, q2):
    p1, q1, p2, q2 = (f32(v) for v in (p1, q1, p2, q2))
    print("segments", " ".join(repr(float(x)) for v in (p1, q1, p2, q2) for x in v), repr(float(distance(p1, q1, p2, q2))))


for _ in range(60):
    show(*rng.uniform(-2, 2, (4, 2)))
for _ in range(20):
    # Parallel: the second segment is the first shifted and stretched along itself.
    p1, q1 = rng.uniform(-2, 2, (2, 2))
    d = q1 - p1
    n = np.array([-d[1], d[0]])
    a, b = rng.uniform(-1.5, 2.5, 2)
    shift = rng.uniform(-1, 1) * n
    show(p1, q1, p1 + a * d + shift, p1 + b * d + shift)
for _ in range(10):
    # Point-like first, second or both.
    p, q, r = rng.uniform(-2, 2, (3, 2))
    show(p, p, q, r)
    show(q, r, p, p)
    show(p, p, q, q)
for _ in range(10):
    # Short segments crossing at right angles.
    c = rng.uniform(-2, 2, 2)
    show(c - [0.001, 0], c + [0.001, 0], c - [0, 0.001] + [0.0005, 0], c + [0, 0.001] + [0.0005, 0])
