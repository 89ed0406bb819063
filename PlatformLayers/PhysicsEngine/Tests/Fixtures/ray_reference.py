#!/usr/bin/env python3
"""Ray hits against spheres, boxes and capsules by sphere tracing their signed distance
functions with NumPy: an independent reference for the physics engine's ray tests.

Each input line: kind (sphere|box|capsule), three size values (radius / half extents /
radius, half height, 0), pose (px py pz qx qy qz qw), origin (3), unit direction (3), max distance.
Each output line: "hit t nx ny nz", "miss", or "graze" when the ray passes too close to the
surface to call.
"""
import sys
import numpy as np


def rotate_inv(q, v):
    x, y, z, w = q
    r = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                  [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                  [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    return r.T @ v, r


def sdf(kind, size, p):
    if kind == "sphere":
        return np.linalg.norm(p) - size[0]
    if kind == "box":
        q = np.abs(p) - size
        return np.linalg.norm(np.maximum(q, 0.0)) + min(max(q[0], q[1], q[2]), 0.0)
    r, hh = size[0], size[1]
    a = np.array([np.clip(p[0], -hh, hh), 0.0, 0.0])
    return np.linalg.norm(p - a) - r


def main():
    for line in sys.stdin:
        v = line.split()
        if not v:
            continue
        kind = v[0]
        size = np.array([float(x) for x in v[1:4]], dtype=np.float64)
        pos = np.array([float(x) for x in v[4:7]])
        quat = np.array([float(x) for x in v[7:11]])
        origin = np.array([float(x) for x in v[11:14]])
        direction = np.array([float(x) for x in v[14:17]])
        max_dist = float(v[17])
        o, r = rotate_inv(quat, origin - pos)
        d, _ = rotate_inv(quat, direction)
        if sdf(kind, size, o) <= 0:
            print("hit 0 %.9g %.9g %.9g" % tuple(-direction))
            continue
        t, closest, result, steps = 0.0, np.inf, "miss", 0
        while t <= max_dist and steps < 20000:
            steps += 1
            dist = sdf(kind, size, o + d * t)
            closest = min(closest, dist)
            if dist < 1e-9:
                p = o + d * t
                e = 1e-6
                n = np.array([sdf(kind, size, p + e * np.eye(3)[i]) - sdf(kind, size, p - e * np.eye(3)[i]) for i in range(3)])
                n = r @ (n / np.linalg.norm(n))
                result = "hit %.9g %.9g %.9g %.9g" % (t, n[0], n[1], n[2])
                break
            t += dist
            if dist > 1e3:
                break
        if result == "miss" and closest < 1e-3:
            result = "graze"
        print(result)


main()
