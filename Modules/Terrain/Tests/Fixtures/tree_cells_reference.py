"""Brute-force model of the terrain tree cells and the per-camera classification of mesh trees.

python3 tree_cells_reference.py classify <input> [3d]
    For every camera: the mesh trees in cull order, the individual billboards farthest first
    and, per batched cell in draw order, its trees in triangle order (trees of equal sort keys,
    whose order the unstable sort leaves open, as one comma-joined group in ascending order). "3d" measures distances
    in 3D instead of the horizontal plane (a negative control: the engine must disagree).
    "facing": the camera-facing variant's bands (mesh below B + L, billboard from B - L, both in
    the frustum; billboards in cull order).
python3 tree_cells_reference.py cells <input>
    The leaves front first: their trees and bounds.
python3 tree_cells_reference.py vertices <input>
    The 32 bytes of each billboard corner and the quads' bounds.
python3 tree_cells_reference.py bend <input>
    The wind and the bend matrix of each tree: "zone" lines (mode position(3) forward(3) radius
    main turbulence magnitude frequency) give the wind zones, whose force on the tree's box the
    wind zones' own model computes (Modules/Wind/Tests/Fixtures/wind_zone_reference.py); "tree"
    lines give the box centre(3), extent(3), the bend and the time. The bend follows from the
    wind (the detail model's Perlin port, Euler order ZXY as q = qy qx qz, quaternions in
    float64). Per tree the wind (4) and the 16 matrix values, column-major.
python3 tree_cells_reference.py lights <input>
    The direction of each light turned by Euler angles: the negated forward axis.

Float32 where the renderer computes in float; frustum planes in float64.
"""
import importlib
import math
import os
import sys

import numpy as np

f32 = np.float32
LEAF = 500
ZONE_DIRECTIONS = [(-1, 1), (0, 1), (1, 1), (-1, 0), None, (1, 0), (-1, -1), (0, -1), (1, -1)]


class Cell:
    def __init__(self, items):
        self.items = items
        self.lo = None
        self.hi = None
        self.axis = None
        self.dist = None
        self.front = None
        self.back = None


def split(cell, world, lo_b, hi_b):
    idx = np.array(cell.items, dtype=np.int64)
    cell.lo = lo_b[idx].min(axis=0)
    cell.hi = hi_b[idx].max(axis=0)
    if len(idx) <= LEAF:
        return
    p = world[idx]
    plo, phi = p.min(axis=0), p.max(axis=0)
    hx = f32(0.5) * (phi[0] - plo[0])
    hz = f32(0.5) * (phi[2] - plo[2])
    if abs(hx) <= 1e-6 and abs(hz) <= 1e-6:
        return
    axis = 0 if hx > hz else 2
    centre = f32(0.5) * (plo[axis] + phi[axis])
    d = -centre
    front = [i for i in cell.items if world[i][axis] + d > 0]
    back = [i for i in cell.items if not (world[i][axis] + d > 0)]
    if not front or not back:
        return
    cell.axis, cell.dist = axis, d
    cell.items = []
    cell.front, cell.back = Cell(front), Cell(back)
    split(cell.front, world, lo_b, hi_b)
    split(cell.back, world, lo_b, hi_b)


def planes_of(m):
    rows = [m[r, :].astype(np.float64) for r in range(4)]
    out = []
    for a, s in ((0, 1), (0, -1), (1, 1), (1, -1), (2, 1), (2, -1)):
        p = rows[3] + s * rows[a]
        out.append(p / np.linalg.norm(p[:3]))
    return out


def in_frustum(planes, lo, hi):
    c = 0.5 * (lo.astype(np.float64) + hi.astype(np.float64))
    e = 0.5 * (hi.astype(np.float64) - lo.astype(np.float64))
    return all(np.dot(p[:3], c) + p[3] + np.dot(np.abs(p[:3]), e) >= 0 for p in planes)


def classify(lines, three_d, cells_only=False, facing=False):
    it = iter(lines)
    nums = lambda: [float(v) for v in next(it).split()]
    tp_ts = nums()
    tpos, tsize = np.array(tp_ts[:3], f32), np.array(tp_ts[3:], f32)
    bc_be = nums()
    bc, be = np.array(bc_be[:3], f32), np.array(bc_be[3:], f32)
    n = int(next(it))
    raw = np.array([nums() for _ in range(n)], dtype=f32)
    world = raw[:, :3] * tsize + tpos
    norm = raw[:, :3]
    scale = np.stack([raw[:, 3], raw[:, 4], raw[:, 3]], axis=1)
    centre = bc * scale + world
    extent = be * scale
    lo_b, hi_b = centre - extent, centre + extent
    root = Cell(list(range(n)))
    split(root, world, lo_b, hi_b)
    if cells_only:
        def walk(cell):
            if cell.front is not None:
                walk(cell.front)
                walk(cell.back)
                return
            bounds = " ".join(f"{x:.6g}" for x in list(cell.lo) + list(cell.hi))
            print("L", len(cell.items), *cell.items, "|", bounds)
        walk(root)
        return
    cameras = int(next(it))
    for _ in range(cameras):
        values = nums()
        cam = np.array(values[:3], f32)
        m = np.array(values[3:19], dtype=f32).reshape(4, 4).T  # column-major in
        D, B, F = (f32(v) for v in values[19:22])
        S = min(D, B)
        L = f32(0) if F < 0 else min(f32(D - S), F)
        t2 = f32(D * D)
        b2 = f32((S + L) * (S + L))
        band_near, band_far = f32(B - L), f32(B + L)
        planes = planes_of(m)
        dist = {}
        meshes, bills, batches = [], [], []

        def box_d2(cell):
            if three_d:
                d = np.maximum(np.maximum(cell.lo - cam, 0), cam - cell.hi)
                return f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])
            dx = max(cell.lo[0] - cam[0], f32(0), cam[0] - cell.hi[0])
            dz = max(cell.lo[2] - cam[2], f32(0), cam[2] - cell.hi[2])
            return f32(dx * dx + dz * dz)

        def cull(cell):
            if cell is None:
                return
            d2 = box_d2(cell)
            if d2 > t2:
                return
            if cell.front is not None:
                in_front = cam[cell.axis] + cell.dist > 0
                first, second = (cell.back, cell.front) if in_front else (cell.front, cell.back)
                cull(first)
                cull(second)
                return
            if d2 > b2:
                if not in_frustum(planes, cell.lo, cell.hi):
                    return
                x = 2 if cam[0] > cell.hi[0] else (1 if cam[0] > cell.lo[0] else 0)
                z = 0 if cam[2] > cell.hi[2] else (3 if cam[2] > cell.lo[2] else 6)
                direction = ZONE_DIRECTIONS[x + z]
                order = [str(i) for i in cell.items]
                if direction is not None:
                    # The engine's sort is unstable: trees of equal keys come as one group.
                    keys = [f32(norm[i][0] * f32(direction[0]) + norm[i][1] * f32(0)) + norm[i][2] * f32(direction[1]) for i in cell.items]
                    groups = {}
                    for i, key in zip(cell.items, keys):
                        groups.setdefault(key, []).append(i)
                    order = [",".join(str(i) for i in sorted(groups[key])) for key in sorted(groups)]
                batches.append(order)
                return
            for i in cell.items:
                dx, dz = world[i][0] - cam[0], world[i][2] - cam[2]
                d = f32(dx * dx + dz * dz)
                if three_d:
                    dy = world[i][1] - cam[1]
                    d = f32(d + dy * dy)
                dist[i] = d
                if d >= t2:
                    continue
                if facing:
                    if not in_frustum(planes, lo_b[i], hi_b[i]):
                        continue
                    if np.sqrt(d) >= band_near:
                        bills.append(i)
                    if np.sqrt(d) < band_far:
                        meshes.append(i)
                    continue
                if d >= b2 and in_frustum(planes, lo_b[i], hi_b[i]):
                    bills.append(i)
                else:
                    meshes.append(i)

        cull(root)
        meshes = [i for i in meshes if dist[i] < b2]
        if not facing:
            bills.sort(key=lambda i: -dist[i])
        cells = ";".join(" ".join(b) for b in batches)
        print(" ".join(["M", *map(str, meshes), "| B", *map(str, bills), "| C"] + ([cells] if cells else [])))


def gamma_to_linear(v):
    v = np.float32(v)
    if v <= 0.04045:
        return v / 12.92
    if v < 1.0:
        return ((v + 0.055) / 1.055) ** 2.4
    if v == 1.0:
        return 1.0
    return v ** 2.2


def vertices(lines):
    it = iter(lines)
    nums = lambda: [float(v) for v in next(it).split()]
    linear = int(next(it))
    n = int(next(it))
    lo = hi = None
    for _ in range(n):
        v = nums()
        pos = np.array(v[0:3], f32)
        color = [int(x) for x in v[3:7]]
        light = [int(x) for x in v[7:11]]
        ws, hs = f32(v[11]) * f32(v[13]), f32(v[12]) * f32(v[14])
        h, t, w = f32(v[15]), f32(v[16]), f32(v[17])
        rx, rw = f32(v[18]), f32(v[19])
        rgba = []
        for j in range(4):
            value = f32(f32(color[j]) / f32(255)) * f32(f32(light[j]) / f32(255))
            if linear and j < 3:
                value = f32(gamma_to_linear(value))
            value = min(max(value, f32(0)), f32(1))
            rgba.append(int(f32(value * f32(255) + f32(0.5))))
        pad = max(f32(0), (w - h) / f32(2))
        W = f32(0.5) * ws * w
        D = (h - t + pad) * hs
        U = (t + pad) * hs
        Q = f32(0.5) * ws * max(h, w)
        us = [rx, rx + rw, rx, rx + rw]
        qs = [-Q, -Q, Q, Q]
        offsets = [(-W, -D), (W, -D), (-W, U), (W, U)]
        for j in range(4):
            record = np.array(list(pos) + [0] + [us[j], qs[j], offsets[j][0], offsets[j][1]], dtype=f32).view(np.uint8).copy()
            record[12:16] = rgba
            print(record.tobytes().hex())
        c = np.array([pos[0], pos[1] + (t - f32(0.5) * h) * hs, pos[2]], f32)
        e = np.array([W, f32(0.5) * h * hs, W], f32)
        lo = c - e if lo is None else np.minimum(lo, c - e)
        hi = c + e if hi is None else np.maximum(hi, c + e)
    print("bounds", *[f"{x:.6g}" for x in np.concatenate([lo, hi])])


def load_perlin():
    # The detail patch model's port of the engine's 2D Perlin noise.
    here = os.path.dirname(os.path.abspath(__file__))
    source = open(os.path.join(here, "detail_patch_mesh_reference.py")).read()
    source = source[: source.rstrip().rfind("main()")]
    scope = {"__name__": "detail_patch_mesh_reference", "__file__": os.path.join(here, "detail_patch_mesh_reference.py")}
    exec(compile(source, "detail_patch_mesh_reference.py", "exec"), scope)
    return scope["perlin"]


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def axis_angle(axis, angle):
    s = math.sin(angle / 2)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2))


def euler_zxy(x, y, z):
    # Rotation order 4: q = qy * qx * qz.
    return quat_mul(quat_mul(axis_angle((0, 1, 0), y), axis_angle((1, 0, 0), x)), axis_angle((0, 0, 1), z))


def quat_matrix(q):
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0], [0, 0, 0, 1]])


def rotate(q, v):
    return quat_matrix(q)[:3, :3] @ np.array(v, dtype=np.float64)


def load_wind_zones():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.normpath(os.path.join(here, "..", "..", "..", "Wind", "Tests", "Fixtures"))
    if folder not in sys.path:
        sys.path.insert(0, folder)
    return importlib.import_module("wind_zone_reference")


def bend(lines):
    """Per tree: its wind from the zones, then the 16 matrix values, column-major."""
    perlin = load_perlin()
    winds = load_wind_zones()
    zones = []
    for line in lines[1:]:
        fields = line.split()
        if fields[0] == "zone":
            v = [f32(float(x)) for x in fields[2:]]
            zones.append({"mode": int(fields[1]), "position": v[0:3], "forward": v[3:6], "radius": v[6], "main": v[7],
                          "turbulence": v[8], "magnitude": v[9], "frequency": v[10]})
            continue
        v = [f32(float(x)) for x in fields[1:]]
        centre, extent, amount, time = v[0:3], v[3:6], float(v[6]), v[7]
        with np.errstate(over="ignore"):
            wind = [float(w) for w in winds.force(zones, centre, extent, time, True)]
        cx, cz = centre[0], centre[2]
        length = math.sqrt(wind[0] ** 2 + wind[2] ** 2)
        if length <= 1e-5:
            length = 0.0
        nz = float(perlin(f32(0.22) * cz - f32(4.3) * time, f32(9.005) * cz)) + 0.69
        nx = float(perlin(f32(0.22) * cx - f32(4.7) * time, f32(9.005) * cx)) + 0.69
        s = 0.017453292 * amount * wind[3]
        q1 = euler_zxy(0.7 * nx / 1.483 * s, 0.0, 0.5 * nz / 1.483 * s)
        q2 = (0.0, 0.0, 0.0, 1.0)
        if length != 0.0:
            q2 = axis_angle((wind[2] / length, 0.0, -wind[0] / length), amount * 7 * 0.017453292 * length)
        m = quat_matrix(quat_mul(q2, q1))
        print(" ".join(f"{x:.9g}" for x in wind + list(m.T.reshape(-1))))


def lights(lines):
    """Per light: Euler angles (radians) -> the light direction (negated forward axis)."""
    for line in lines[1:]:
        x, y, z = (float(t) for t in line.split())
        d = -rotate(euler_zxy(x, y, z), (0, 0, 1))
        print(" ".join(f"{c:.9g}" for c in d))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as handle:
        lines = [line for line in handle.read().splitlines() if line.strip()]
    if mode == "cells":
        classify(lines, False, True)
    elif mode == "classify":
        options = sys.argv[3:]
        classify(lines, "3d" in options, False, "facing" in options)
    elif mode == "bend":
        bend(lines)
    elif mode == "lights":
        lights(lines)
    else:
        vertices(lines)


if __name__ == "__main__":
    main()
