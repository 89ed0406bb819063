#!/usr/bin/env python3
"""The silhouette of a box in one strip of the tree imposter atlas, computed apart from the
engine: an orthographic camera turned by the Euler angles (pitch x about X, then yaw y about Y:
R = Ry Rx), looking at the box from far away, its view of half height `size` and half width
`size * aspect` mapped onto the strip's pixels.

    imposter_silhouette_reference.py <input>
        input: one line "width height strip_x strip_width size aspect angle_x angle_y
               view_centre_y box_centre(3) box_extent(3)" (strip_x, strip_width normalised)
        output: height rows of width characters, bottom row first: 1 where the pixel's centre
                falls inside the box's projection, 0 elsewhere (and outside the strip).
"""
import sys

import numpy as np


def rotation(x, y):
    cx, sx, cy, sy = np.cos(x), np.sin(x), np.cos(y), np.sin(y)
    rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    return ry @ rx


def main():
    v = [float(t) for t in open(sys.argv[1]).read().split()]
    width, height = int(v[0]), int(v[1])
    strip_x, strip_w, size, aspect, ax, ay, view_y = v[2:9]
    centre, extent = np.array(v[9:12]), np.array(v[12:15])
    r = rotation(ax, ay)
    right, up = r[:, 0], r[:, 1]
    corners = []
    for sx in (-1, 1):
        for sy in (-1, 1):
            for sz in (-1, 1):
                p = centre + extent * np.array([sx, sy, sz]) - np.array([0.0, view_y, 0.0])
                corners.append((p @ right, p @ up))
    # The projection of a box is the convex hull of its corners (monotone chain).
    pts = sorted(set(corners))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    hull = lower[:-1] + upper[:-1]
    x0, w = strip_x * width, strip_w * width
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            cx = px + 0.5
            inside = x0 <= cx < x0 + w
            if inside:
                vx = ((cx - x0) / w * 2 - 1) * size * aspect
                vy = ((py + 0.5) / height * 2 - 1) * size
                inside = all(cross(hull[i], hull[(i + 1) % len(hull)], (vx, vy)) >= 0 for i in range(len(hull)))
            row.append("1" if inside else "0")
        rows.append("".join(row))
    print("\n".join(rows))


if __name__ == "__main__":
    main()
