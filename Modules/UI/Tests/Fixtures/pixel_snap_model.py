"""Pixel snapping of UI points, made without the engine.

Reads from the file its first argument names:
    canvas <origin x> <origin y> <scale factor>
    element <x> <y> <z> <qx> <qy> <qz> <qw> <sx> <sy> <sz>
        the element's placement in the snapping canvas's space (translation, rotation quaternion,
        scale)
    point <x> <y>
        one per point, in the element's space
Prints one "<x> <y>" line per point: the point taken into canvas space, x and y rounded to the
nearest pixel of the scale factor from the origin, and taken back; "skip" for a point that lies
within 1e-3 pixel of a rounding boundary, where single and double precision may round apart.
"""
import sys

import numpy as np


def rotation(qx, qy, qz, qw):
    return np.array([
        [1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)],
        [2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)],
        [2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)],
    ])


def project(m, p):
    r = m @ np.array([p[0], p[1], p[2], 1.0])
    if abs(r[3]) <= 1e-7:
        return np.zeros(3)
    return r[:3] / r[3]


def main():
    origin = scale = None
    m = np.identity(4)
    points = []
    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        values = [float(v) for v in words[1:]]
        if words[0] == "canvas":
            origin, scale = values[0:2], values[2]
        elif words[0] == "element":
            m = np.identity(4)
            m[:3, :3] = rotation(*values[3:7]) @ np.diag(values[7:10])
            m[:3, 3] = values[0:3]
        elif words[0] == "point":
            points.append(values)
    inverse = np.linalg.inv(m)
    for x, y in points:
        q = project(m, (x, y, 0.0))
        pixels = (q[:2] - np.array(origin)) * scale + 0.5
        if np.any(np.abs(pixels - np.round(pixels)) < 1e-3):
            print("skip")
            continue
        q[0] = np.floor((q[0] - origin[0]) * scale + 0.5) / scale + origin[0]
        q[1] = np.floor((q[1] - origin[1]) * scale + 0.5) / scale + origin[1]
        back = project(inverse, q)
        print("%.9g %.9g" % (back[0], back[1]))


if __name__ == "__main__":
    main()
