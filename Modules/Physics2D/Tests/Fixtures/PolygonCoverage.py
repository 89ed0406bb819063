#!/usr/bin/env python3
"""Checks a polygon decomposition: the union of the convex pieces covers what the paths cover
under the odd (even-odd) rule, on a 512 x 512 grid over the paths' bounds, except within one
cell of an outline; and every piece is convex with 3 to 8 vertices.

    PolygonCoverage.py <file>

The file holds lines "path x0 y0 x1 y1 ..." and "piece x0 y0 ...". Prints "ok <cells>" (the
cells inside) or "bad <reason>".
"""

import sys

import numpy as np

GRID = 512


def inside_odd(paths, x, y):
    result = np.zeros(x.shape, dtype=bool)
    for path in paths:
        n = len(path)
        for i in range(n):
            (x1, y1), (x2, y2) = path[i], path[(i + 1) % n]
            crosses = (y1 > y) != (y2 > y)
            with np.errstate(divide="ignore", invalid="ignore"):
                at = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            result ^= crosses & (x < at)
    return result


def inside_convex(piece, x, y):
    n = len(piece)
    result = np.ones(x.shape, dtype=bool)
    for i in range(n):
        (x1, y1), (x2, y2) = piece[i], piece[(i + 1) % n]
        result &= (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1) >= 0
    return result


def distance_to_outlines(paths, x, y):
    best = np.full(x.shape, np.inf)
    for path in paths:
        n = len(path)
        for i in range(n):
            a, b = np.array(path[i]), np.array(path[(i + 1) % n])
            d = b - a
            t = np.clip(((x - a[0]) * d[0] + (y - a[1]) * d[1]) / max(d @ d, 1e-30), 0.0, 1.0)
            best = np.minimum(best, np.hypot(x - (a[0] + t * d[0]), y - (a[1] + t * d[1])))
    return best


def main(name):
    paths, pieces = [], []
    for line in open(name):
        words = line.split()
        if not words:
            continue
        values = [float(v) for v in words[1:]]
        points = list(zip(values[0::2], values[1::2]))
        (paths if words[0] == "path" else pieces).append(points)
    for piece in pieces:
        n = len(piece)
        if not 3 <= n <= 8:
            print("bad piece of", n, "vertices")
            return
        crosses = [np.cross(np.subtract(piece[(i + 1) % n], piece[i]), np.subtract(piece[(i + 2) % n], piece[(i + 1) % n])) for i in range(n)]
        if min(crosses) < -1e-6:
            print("bad non-convex or clockwise piece", piece)
            return
    every = np.array([p for path in paths for p in path])
    low, high = every.min(axis=0), every.max(axis=0)
    cell = (high - low) / GRID
    xs = low[0] + (np.arange(GRID) + 0.5) * cell[0]
    ys = low[1] + (np.arange(GRID) + 0.5) * cell[1]
    x, y = np.meshgrid(xs, ys)
    want = inside_odd(paths, x, y)
    have = np.zeros(x.shape, dtype=bool)
    for piece in pieces:
        have |= inside_convex(piece, x, y)
    wrong = want != have
    if wrong.any():
        near = distance_to_outlines(paths, x[wrong], y[wrong]) <= 1.5 * max(cell)
        if not near.all():
            print("bad", int((~near).sum()), "cells away from the outline differ")
            return
    print("ok", int(want.sum()))


if __name__ == "__main__":
    main(sys.argv[1])
