#!/usr/bin/env python3
"""Independent model of old content's particle quads, in float32 as the engine computes.

Usage: LegacyQuadReference.py CASES.json [--reverse-vertical-cross]

Every case gives the render mode, the world-to-camera and emitter matrices (16 floats each,
column by column), the camera's velocity (in the particles' space) and rotation (x, y, z, w),
the size-limit slope and base, the three stretch scales, the particles' space, the texture
sheet's tiles and cycles, and the particles (position, velocity, size, rotation, angular
velocity, energy, start energy, colour bytes). The sheet's cells are laid out here from the
tiles; the frame of a particle comes from its remaining life. The output is "case K" and, per
particle in drawing order, four lines of position, normal, colour bytes and texture coordinate.

--reverse-vertical-cross swaps the operands of the vertical quads' cross product: a wrong
model the engine must not match (the tests' negative control).
"""
import json
import math
import sys

import numpy as np

f32 = np.float32
np.seterr(all="ignore")


def vec(v):
    return np.array(v, dtype=np.float32)


def matrix(values):
    # Column by column, as the engine stores a matrix.
    return np.array(values, dtype=np.float32).reshape(4, 4).T.copy()


def point(m, p):
    return vec([m[r, 0] * p[0] + m[r, 1] * p[1] + m[r, 2] * p[2] + m[r, 3] for r in range(3)])


def cross(a, b):
    return vec([a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]])


def rotate(q, v):
    x, y, z, w = (f32(c) for c in q)
    u = vec([x, y, z])
    t = cross(u, v) * f32(2)
    return vec(v + w * t + cross(u, t))


def half_size(case, depth, size):
    limit = f32(depth * f32(case["slope"]) + f32(case["base"]))
    drawn = size if math.isnan(limit) else min(limit, size)
    return f32(f32(0.5) * drawn)


def frames_of(x, y):
    x, y = max(1, x), max(1, y)
    if x * y == 1:
        return []
    w, h = f32(1) / f32(x), f32(1) / f32(y)
    return [(f32(i % x) / f32(x), f32(f32(1) - h) - f32(i // x) / f32(y), w, h) for i in range(x * y)]


def stretch(case, velocity, size):
    sq = f32(np.dot(velocity, velocity))
    if not sq > f32(0.00001):
        return f32(0)
    return f32(f32(case["velocityScale"]) + f32(case["lengthScale"]) * size / f32(math.sqrt(sq)))


def signed_at_least(value, magnitude):
    return f32(math.copysign(max(abs(float(value)), magnitude), float(value)))


def quads(case, reverse):
    mode = case["mode"]
    if mode < 0 or mode > 5:
        mode = 0
    w2c = matrix(case["worldToCamera"])
    c2w = np.linalg.inv(w2c.astype(np.float64)).astype(np.float32)
    right, up, normal = c2w[:3, 0].copy(), c2w[:3, 1].copy(), c2w[:3, 2].copy()
    depth_row = w2c[2]
    e = np.eye(4, dtype=np.float32) if case["useWorldSpace"] else matrix(case["emitterMatrix"])
    v = (w2c.astype(np.float64) @ e.astype(np.float64)).astype(np.float32)
    cam_velocity = vec(case["cameraVelocity"]) * f32(case["cameraVelocityScale"])
    a1 = a2 = None
    if mode == 4:
        a1, a2 = e[:3, 0].copy(), e[:3, 2].copy()
    elif mode == 5:
        forward = rotate(case["cameraRotation"], vec([0, 0, 1]))
        a2 = e[:3, 1].copy()
        n = cross(forward, a2) if reverse else cross(a2, forward)
        length = f32(math.sqrt(float(np.dot(n, n))))
        a1 = n / length if length > f32(0.00001) else vec([0, 0, 0])
    particles = case["particles"]
    if mode == 2:
        keys = [float(np.dot(v[2, :3], vec(p[0:3])) + v[2, 3]) for p in particles]
        particles = [particles[i] for i in sorted(range(len(particles)), key=lambda i: keys[i])]
    frames = frames_of(case["tiles"][0], case["tiles"][1])
    total = int(f32(len(frames)) * f32(case["cycles"]))
    out = []
    for p in particles:
        pos, vel = vec(p[0:3]), vec(p[3:6])
        size, rot = f32(p[6]), f32(p[7])
        energy, start = f32(p[9]), f32(p[10])
        color = p[11:15]
        if mode in (0, 2, 4, 5):
            c = point(e, pos)
            cs, sn = f32(math.cos(rot)), f32(math.sin(rot))
            depth = f32(np.dot(depth_row[:3], c) + depth_row[3])
            if mode in (0, 2):
                s = half_size(case, depth, size)
                a = (right * cs - up * sn) * s
                b = (right * sn + up * cs) * s
            else:
                s = half_size(case, f32(depth - f32(0.70710677) * size), size)
                a = (a1 * cs + a2 * sn) * s
                b = (a2 * cs - a1 * sn) * s
            corners = [c - a + b, c + a + b, c + a - b, c - a - b]
        else:
            rel = vel - cam_velocity
            k = stretch(case, rel, size)
            h = point(v, pos)
            if mode == 3:
                t = point(v, pos - rel * k)
                s = half_size(case, t[2], size)
                hc = vec([signed_at_least(h[i], 0.01) for i in range(3)])
                side = cross(hc, h - t)
                length = f32(math.sqrt(float(side[0]) ** 2 + float(side[1]) ** 2))
                scale = s / length if length > 0 else f32(0)
                wx, wy = side[0] * scale, side[1] * scale
                view = [(h[0] + wx, h[1] + wy, h[2]), (t[0] + wx, t[1] + wy, t[2]), (t[0] - wx, t[1] - wy, t[2]), (h[0] - wx, h[1] - wy, h[2])]
            else:
                end = point(v, pos + rel * k)
                s = half_size(case, end[2], size)
                dx, dy = end[0] - h[0], end[1] - h[1]
                if dx * dx + dy * dy < f32(0.00001):
                    dx, dy = f32(1), f32(0)
                scale = s / f32(math.sqrt(float(dx * dx + dy * dy)))
                wx, wy = -dy * scale, dx * scale
                view = [(h[0] + wx, h[1] + wy, h[2]), (end[0] + wx, end[1] + wy, end[2]), (end[0] - wx, end[1] - wy, end[2]), (h[0] - wx, h[1] - wy, h[2])]
            corners = [point(c2w, vec(q)) for q in view]
        if frames:
            ratio = energy / start
            if math.isnan(ratio):
                rect = frames[0]
            else:
                r = min(max(ratio, f32(0)), f32(1))
                rect = frames[(int(f32(f32(1) - r) * f32(total)) & 0xFFFFFFFF) % len(frames)]
        else:
            rect = (f32(0), f32(0), f32(1), f32(1))
        u, vv, w, hh = rect
        uvs = [(u, vv + hh), (u + w, vv + hh), (u + w, vv), (u, vv)]
        for corner, uv in zip(corners, uvs):
            out.append(" ".join(["%.9g" % float(x) for x in corner] + ["%.9g" % float(x) for x in normal] + [str(int(x)) for x in color] +
                                ["%.9g" % float(x) for x in uv]))
    return out


def main():
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    paths = [a for a in sys.argv[1:] if not a.startswith("--")]
    cases = json.load(open(paths[0]))["cases"]
    reverse = "--reverse-vertical-cross" in options
    for index, case in enumerate(cases):
        print("case %d" % index)
        for line in quads(case, reverse):
            print(line)


main()
