"""Independent reference for scene ray queries over several shapes.

  query_reference.py rays FILE   lines "shape <id> <kind> px py pz qx qy qz qw <size...>" with
                                 kind sphere (radius), box (hx hy hz) or capsule (radius
                                 halfheight, along local X), then "ray ox oy oz dx dy dz tmax";
                                 prints per ray "<count>" followed by "<id> t px py pz nx ny nz"
                                 for every shape the ray enters within tmax, nearest first (a
                                 ray starting inside a shape does not hit it)
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collider_reference import ray_box, ray_capsule, rotation  # noqa: E402


def ray_sphere(o, d, r, tmax):
    if np.dot(o, o) <= r * r:
        return None
    b = np.dot(o, d)
    c = np.dot(o, o) - r * r
    disc = b * b - c
    if disc < 0:
        return None
    t = -b - np.sqrt(disc)
    if t < 0 or t > tmax:
        return None
    p = o + d * t
    return t, p, p / r


def run_rays(lines):
    shapes = []
    for line in lines:
        parts = line.split()
        if parts[0] == "shape":
            p = np.array([float(v) for v in parts[3:6]])
            R = rotation([float(v) for v in parts[6:10]])
            shapes.append((parts[1], parts[2], p, R, [float(v) for v in parts[10:]]))
            continue
        values = [float(v) for v in parts[1:]]
        ow, dw, tmax = np.array(values[0:3]), np.array(values[3:6]), values[6]
        hits = []
        for ident, kind, p, R, size in shapes:
            o, d = R.T @ (ow - p), R.T @ dw
            if kind == "sphere":
                hit = ray_sphere(o, d, size[0], tmax)
            elif kind == "box":
                hit = ray_box(o, d, np.array(size), tmax)
            else:
                hit = ray_capsule(o, d, size[0], size[1], tmax)
            if hit is not None:
                t, point, normal = hit
                hits.append((t, ident, R @ point + p, R @ normal))
        hits.sort(key=lambda h: h[0])
        print(len(hits))
        for t, ident, point, normal in hits:
            print(ident, repr(float(t)), *(repr(float(v)) for v in point), *(repr(float(v)) for v in normal))


def main():
    with open(sys.argv[2]) as source:
        lines = [line for line in source.read().splitlines() if line.strip()]
    {"rays": run_rays}[sys.argv[1]](lines)


if __name__ == "__main__":
    main()
