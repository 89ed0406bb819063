#!/usr/bin/env python3
"""Independent model of old content's particle animator, in float32 as the engine computes.

Usage: LegacyAnimatorReference.py CASE.json

The case gives the particles (position, velocity, size, rotation, angular velocity, energy,
start energy, colour bytes), the animator's settings, the emitter's rotation (x, y, z, w) and
space, and the delta time of every update. The random force draws from the xorshift128
generator of seed 2, three draws per living particle. Each update ages the particles (a dead
one is replaced by the last), interpolates the colour over the reversed five keys with the
packed-word blend, damps, adds the force, the random force and the first-order rotation, moves,
grows and turns. The output is "count N" and the N particles as the emitter test reads them.
"""
import json
import sys

import numpy as np

f32 = np.float32
# Divisions by a zero start energy give +inf, as in the engine.
np.seterr(all="ignore")
SCALE = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]
LAST = f32(f32(4) - f32(0.00001))


class Xorshift:
    def __init__(self, seed):
        self.s = [seed & 0xFFFFFFFF]
        for _ in range(3):
            self.s.append((self.s[-1] * 1812433253 + 1) & 0xFFFFFFFF)

    def float(self):
        x, y, z, w = self.s
        t = (x ^ (x << 11)) & 0xFFFFFFFF
        w2 = (w ^ (w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
        self.s = [y, z, w, w2]
        return f32(f32(w2 & 0x7FFFFF) * SCALE)


def vec(v):
    return np.array(v, dtype=np.float32)


def rotation_matrix(q):
    x, y, z, w = (f32(c) for c in q)
    x2, y2, z2 = x * f32(2), y * f32(2), z * f32(2)
    xx, yy, zz = x * x2, y * y2, z * z2
    xy, xz, yz = x * y2, x * z2, y * z2
    wx, wy, wz = w * x2, w * y2, w * z2
    one = f32(1)
    return np.array([[one - (yy + zz), xy - wz, xz + wy],
                     [xy + wz, one - (xx + zz), yz - wx],
                     [xz - wy, yz + wx, one - (xx + yy)]], dtype=np.float32)


def cross(a, b):
    return vec([a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]])


def pack(c):
    return c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24)


def lerp_color(k, l, w):
    m = 0xFFFFFFFF
    rb = ((k & 0x00FF00FF) + (((((l & 0x00FF00FF) - (k & 0x00FF00FF)) & m) * w & m) >> 8)) & 0x00FF00FF
    ga = ((k & 0xFF00FF00) + (((((l >> 8) & 0x00FF00FF) - ((k & 0xFF00FF00) >> 8)) & m) * w & m)) & 0xFF00FF00
    word = rb | ga
    return [word & 255, (word >> 8) & 255, (word >> 16) & 255, (word >> 24) & 255]


def run(case):
    a = case["animator"]
    random = Xorshift(2)
    rotation = rotation_matrix(case["rotation"])
    world_axis, local_axis = vec(a["worldRotationAxis"]), vec(a["localRotationAxis"])
    if case["useWorldSpace"]:
        axis = world_axis + rotation @ local_axis
    else:
        axis = rotation.T @ world_axis + local_axis
    axis = axis.astype(np.float32)
    table = [pack(c) for c in reversed(a["colorAnimation"])]
    particles = [dict(p) for p in case["particles"]]
    for p in particles:
        for key in ("position", "velocity"):
            p[key] = vec(p[key])
        for key in ("size", "rotation", "angularVelocity", "energy", "startEnergy"):
            p[key] = f32(p[key])
    for dt in case["dt"]:
        dt = f32(dt)
        A = axis * dt
        F = vec(a["force"]) * dt
        R = vec(a["rndForce"]) * dt
        D = f32(np.power(f32(max(f32(a["damping"]), f32(0))), dt))
        G = f32(np.power(f32(max(f32(f32(1) + f32(a["sizeGrow"])), f32(0))), dt))
        i = 0
        while i < len(particles):
            p = particles[i]
            p["energy"] = f32(p["energy"] - dt)
            if p["energy"] <= 0:
                particles[i] = particles[-1]
                particles.pop()
                continue
            if a["doesAnimateColor"]:
                t = f32(f32(p["energy"] * f32(4)) / p["startEnergy"])
                t = min(t, LAST)
                j = int(t)
                w = int(f32(f32(f32(t - f32(j)) * f32(255)) + f32(0.5)))
                p["color"] = lerp_color(table[j], table[j + 1], w)
            v = (p["velocity"] * D + F).astype(np.float32)
            r1, r2, r3 = random.float(), random.float(), random.float()
            v[0] = f32(v[0] + R[0] * f32(f32(1) - f32(2) * r3))
            v[1] = f32(v[1] + R[1] * f32(f32(1) - f32(2) * r2))
            v[2] = f32(v[2] + R[2] * f32(f32(1) - f32(2) * r1))
            v = (v + cross(A, v)).astype(np.float32)
            p["velocity"] = v
            p["position"] = (p["position"] + v * dt).astype(np.float32)
            p["size"] = f32(p["size"] * G)
            p["rotation"] = f32(p["rotation"] + f32(p["angularVelocity"] * dt))
            i += 1
    lines = ["count %d" % len(particles)]
    for p in particles:
        values = list(p["position"]) + list(p["velocity"]) + [p["size"], p["rotation"], p["angularVelocity"], p["energy"], p["startEnergy"]]
        lines.append(" ".join(repr(float(f32(v))) for v in values) + " " + " ".join(str(c) for c in p["color"]))
    return "\n".join(lines)


if __name__ == "__main__":
    with open(sys.argv[1]) as handle:
        print(run(json.load(handle)))
