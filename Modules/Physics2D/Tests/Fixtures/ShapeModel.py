#!/usr/bin/env python3
"""An independent model of the solver shapes the circle, capsule and box colliders make, from
their rules, for a collider on a transform of the given position, z-angle (degrees) and scale
without a body (world space):

    ShapeModel.py circle radius ox oy px py angle sx sy       -> radius cx cy
    ShapeModel.py capsule w h direction ox oy px py angle sx sy -> radius x1 y1 x2 y2 | none
    ShapeModel.py box w h edge ox oy px py angle sx sy       -> radius x0 y0 ... x3 y3 | none
    ShapeModel.py edge edge ox oy px py angle sx sy x0 y0 x1 y1 ... -> radius x0 y0 ... | none

Everything in float64 with NumPy; the caller compares within a tolerance.
"""

import sys

import numpy as np

POLYGON_RADIUS = 0.01


def matrix(px, py, angle, sx, sy):
    a = np.radians(angle)
    rotation = np.array([[np.cos(a), -np.sin(a)], [np.sin(a), np.cos(a)]])
    return lambda p: rotation @ (np.array([sx, sy]) * np.asarray(p, dtype=float)) + np.array([px, py])


def circle(radius, ox, oy, px, py, angle, sx, sy):
    m = matrix(px, py, angle, sx, sy)
    r = max(abs(sx), abs(sy)) * radius
    r = 0.0001 if not r > 0.0001 else min(r, 1e6)
    c = m([ox, oy])
    return [r, c[0], c[1]]


def capsule(w, h, direction, ox, oy, px, py, angle, sx, sy):
    m = matrix(px, py, angle, sx, sy)
    left, right = m([ox - w / 2, oy]), m([ox + w / 2, oy])
    bottom, top = m([ox, oy - h / 2]), m([ox, oy + h / 2])
    width, height = np.linalg.norm(right - left), np.linalg.norm(top - bottom)
    if direction == 0:
        radius, along, start, end = width / 2, height, bottom, top
    else:
        radius, along, start, end = height / 2, width, left, right
    if radius < 0.0025:
        return None
    axis = (end - start) / along
    inset = radius if along > 2 * radius else (along - 0.0001) / 2
    a, b = start + axis * inset, end - axis * inset
    return [radius, a[0], a[1], b[0], b[1]]


def box(w, h, edge, ox, oy, px, py, angle, sx, sy):
    m = matrix(px, py, angle, sx, sy)
    corners = [m([ox - w / 2, oy - h / 2]), m([ox + w / 2, oy - h / 2]), m([ox + w / 2, oy + h / 2]), m([ox - w / 2, oy + h / 2])]
    edges = [corners[(i + 1) % 4] - corners[i] for i in range(4)]
    # The test wraps its own hull, so a mirrored (clockwise) quad is as good as any.
    area = abs(0.5 * sum(np.cross(corners[i], corners[(i + 1) % 4]) for i in range(4)))
    if min(np.linalg.norm(e) for e in edges) < 0.0025 or area <= 1.1920929e-7:
        return None
    return [edge + POLYGON_RADIUS] + [v for c in corners for v in c]


def edge(radius, ox, oy, px, py, angle, sx, sy, *points):
    m = matrix(px, py, angle, sx, sy)
    kept = []
    for i in range(0, len(points), 2):
        p = m([points[i] + ox, points[i + 1] + oy])
        if not kept or np.sum((p - kept[-1]) ** 2) > 0.00005025:
            kept.append(p)
    if len(kept) < 2:
        return None
    return [radius + POLYGON_RADIUS] + [v for p in kept for v in p]


def main(arguments):
    values = [float(a) for a in arguments[1:]]
    result = {"circle": circle, "capsule": capsule, "box": box, "edge": edge}[arguments[0]](*values)
    print("none" if result is None else " ".join(repr(float(v)) for v in result))


if __name__ == "__main__":
    main(sys.argv[1:])
