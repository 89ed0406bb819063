"""Independent reference for the primitive colliders, in float32 where the engine uses floats.

  collider_reference.py sizes FILE    lines "sphere sx sy sz radius", "box sx sy sz x y z",
                                      "capsule sx sy sz radius height direction"; prints the
                                      PhysX sizes (sphere radius; box half extents and the
                                      negative flag; capsule radius and half height)
  collider_reference.py raycast FILE  lines "<kind> px py pz qx qy qz qw <size...> ox oy oz
                                      dx dy dz maxdist" for kind box (hx hy hz) or capsule
                                      (radius halfheight, along local X); prints "hit t x y z nx
                                      ny nz" or "miss"
  collider_reference.py bounds FILE   the same poses and sizes (sphere: radius); prints the
                                      world box "cx cy cz ex ey ez"
"""
import sys

import numpy as np

f32 = np.float32


def sphere_radius(s, radius):
    largest = np.max(np.abs(s))
    r = np.abs(f32(largest * f32(radius)))
    return r if r >= f32(1e-5) else f32(1e-5)


def box_half_extents(s, size):
    raw = (s * size * f32(0.5)).astype(np.float32)
    negative = bool(np.any(~(raw == np.abs(raw))))
    h = np.abs(raw)
    h = np.where(h >= f32(1.1920929e-7), h, f32(1.1920929e-7))
    return h, negative


def capsule_sizes(s, radius, height, direction):
    d = direction if 0 <= direction <= 2 else 0
    cross = max(abs(s[(d + 1) % 3]), abs(s[(d + 2) % 3]))
    r = f32(cross * f32(radius))
    radius_out = r if r >= f32(1e-5) else f32(1e-5)
    along = np.abs(f32(f32(height) * s[d]))
    along = along if along >= f32(1e-5) else f32(1e-5)
    length = f32(along - f32(2) * r)
    length = length if length >= f32(1e-5) else f32(1e-5)
    return radius_out, f32(length * f32(0.5))


def rotation(q):
    x, y, z, w = (float(v) for v in q)
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def ray_box(o, d, h, tmax):
    """Slab test in the box's frame; None from inside or without a hit."""
    if np.all(np.abs(o) <= h):
        return None
    t0, t1, axis0 = -np.inf, np.inf, -1
    for i in range(3):
        if abs(d[i]) < 1e-12:
            if abs(o[i]) > h[i]:
                return None
            continue
        a, b = (-h[i] - o[i]) / d[i], (h[i] - o[i]) / d[i]
        if a > b:
            a, b = b, a
        if a > t0:
            t0, axis0 = a, i
        t1 = min(t1, b)
    if t0 > t1 or t0 < 0 or t0 > tmax:
        return None
    n = np.zeros(3)
    n[axis0] = -np.sign(d[axis0])
    return t0, o + d * t0, n


def ray_capsule(o, d, r, hh, tmax):
    """The capsule from (-hh, 0, 0) to (hh, 0, 0) of radius r: the nearest of the cylinder and
    the two spheres; None from inside or without a hit."""
    def dist_segment(p):
        x = np.clip(p[0], -hh, hh)
        return np.linalg.norm(p - np.array([x, 0, 0]))
    if dist_segment(o) <= r:
        return None
    best = None
    # Cylinder about X.
    a = d[1] ** 2 + d[2] ** 2
    if a > 1e-12:
        b = 2 * (o[1] * d[1] + o[2] * d[2])
        c = o[1] ** 2 + o[2] ** 2 - r * r
        disc = b * b - 4 * a * c
        if disc >= 0:
            t = (-b - np.sqrt(disc)) / (2 * a)
            p = o + d * t
            if t >= 0 and -hh <= p[0] <= hh:
                best = (t, p, np.array([0, p[1], p[2]]) / r)
    for cx in (-hh, hh):
        centre = np.array([cx, 0, 0])
        oc = o - centre
        b = np.dot(oc, d)
        c = np.dot(oc, oc) - r * r
        disc = b * b - c
        if disc >= 0:
            t = -b - np.sqrt(disc)
            if t >= 0 and (best is None or t < best[0]):
                p = o + d * t
                best = (t, p, (p - centre) / r)
    if best is None or best[0] > tmax:
        return None
    return best


def run_sizes(lines):
    for line in lines:
        parts = line.split()
        s = np.array([f32(v) for v in parts[1:4]], dtype=np.float32)
        if parts[0] == "sphere":
            print(repr(float(sphere_radius(s, f32(parts[4])))))
        elif parts[0] == "box":
            h, negative = box_half_extents(s, np.array([f32(v) for v in parts[4:7]], dtype=np.float32))
            print(" ".join(repr(float(v)) for v in h), int(negative))
        else:
            r, hh = capsule_sizes(s, f32(parts[4]), f32(parts[5]), int(parts[6]))
            print(repr(float(r)), repr(float(hh)))


def parse_pose(parts):
    p = np.array([float(v) for v in parts[1:4]])
    q = np.array([float(v) for v in parts[4:8]])
    return p, rotation(q)


def run_raycast(lines):
    for line in lines:
        parts = line.split()
        p, R = parse_pose(parts)
        kind = parts[0]
        count = 3 if kind == "box" else 2
        size = [float(v) for v in parts[8:8 + count]]
        rest = [float(v) for v in parts[8 + count:]]
        o_world, d_world, tmax = np.array(rest[0:3]), np.array(rest[3:6]), rest[6]
        o, d = R.T @ (o_world - p), R.T @ d_world
        hit = ray_box(o, d, np.array(size), tmax) if kind == "box" else ray_capsule(o, d, size[0], size[1], tmax)
        if hit is None:
            print("miss")
        else:
            t, point, normal = hit
            wp, wn = R @ point + p, R @ normal
            print("hit", t, *wp, *wn)


def run_bounds(lines):
    for line in lines:
        parts = line.split()
        p, R = parse_pose(parts)
        kind = parts[0]
        if kind == "box":
            e = np.abs(R) @ np.array([float(v) for v in parts[8:11]])
        elif kind == "capsule":
            r, hh = float(parts[8]), float(parts[9])
            e = np.abs(R[:, 0]) * hh + r
        else:
            e = np.full(3, float(parts[8]))
        print(*p, *e)


def main():
    with open(sys.argv[2]) as source:
        lines = [line for line in source.read().splitlines() if line.strip()]
    {"sizes": run_sizes, "raycast": run_raycast, "bounds": run_bounds}[sys.argv[1]](lines)


if __name__ == "__main__":
    main()
