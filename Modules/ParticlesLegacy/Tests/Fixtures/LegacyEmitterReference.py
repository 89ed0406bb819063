#!/usr/bin/env python3
"""Independent model of old content's particle emitters, in float32 as the engine computes.

Usage:
  LegacyEmitterReference.py words SEED COUNT     the first COUNT raw xorshift128 words of SEED
  LegacyEmitterReference.py emit CASE.json       the particle array after the case's frames

A case gives the emitter settings, the shape (ellipsoid or mesh), the transform (a fixed rotation
and scale, one position per frame) and the delta time of every frame. The emission generator
starts at seed 5, the ellipsoid one at 3 and the mesh one at 4. Every frame runs the timed
emission: the reservation, the amount drawn, the carried remainder, the emitter positions, and
the new particles placed by the shape. Nothing ages (no animator). The output is one line
"count N" and N lines: position, velocity, size, rotation, angular velocity, energy, start
energy (repr of float32) and the four colour bytes.
"""
import json
import sys

import numpy as np

f32 = np.float32
# Divisions by a zero start energy give +inf, as in the engine.
np.seterr(all="ignore")
MAX_PARTICLES = 16250
TWO_PI = f32(2.0) * f32(np.pi)
SCALE = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]


class Xorshift:
    def __init__(self, seed):
        self.s = [seed & 0xFFFFFFFF]
        for _ in range(3):
            self.s.append((self.s[-1] * 1812433253 + 1) & 0xFFFFFFFF)

    def word(self):
        x, y, z, w = self.s
        t = (x ^ (x << 11)) & 0xFFFFFFFF
        w2 = (w ^ (w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
        self.s = [y, z, w, w2]
        return w2

    def float(self):
        return f32(f32(self.word() & 0x7FFFFF) * SCALE)


def blend(a, b, r):
    return f32(f32(a) * r + f32(b) * f32(f32(1.0) - r))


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


def mul(m, v):
    # Row by row, summed left to right as the engine's 3x3 product.
    return np.array([f32(f32(m[r, 0] * v[0]) + f32(m[r, 1] * v[1])) + f32(m[r, 2] * v[2]) for r in range(3)], dtype=np.float32)


def trunc(value):
    return int(np.trunc(np.float64(value)))


class Emitter:
    def __init__(self, case):
        e = case["emitter"]
        self.e = {k: (vec(v) if isinstance(v, list) else v) for k, v in e.items()}
        self.case = case
        self.particles = []
        self.capacity = 0
        self.remainder = f32(0)
        self.cur = vec(case["transform"].get("awake_position", [0, 0, 0]))
        self.prev = self.cur.copy()
        self.pending = True
        self.emission = Xorshift(5)
        self.ellipsoid = Xorshift(3)
        self.mesh_random = Xorshift(4)
        self.rotation = rotation_matrix(case["transform"]["rotation"])
        self.scale = np.diag(vec(case["transform"]["scale"]))
        self.cursor = 0

    def f(self, name):
        return f32(self.e[name])

    def space_position(self, position):
        return position.copy() if self.e["useWorldSpace"] else vec([0, 0, 0])

    def frame(self, dt, position):
        dt = f32(dt)
        if self.e["oneShot"]:
            wanted = f32(min(self.f("maxEmission"), f32(MAX_PARTICLES)) + f32(0.5))
        else:
            wanted = f32(min(f32(self.f("maxEmission") * self.f("maxEnergy")), f32(MAX_PARTICLES)) + f32(0.99999994))
        reservation = trunc(wanted) if wanted >= 0 else 0
        if reservation > 0 and self.capacity < reservation:
            self.capacity = reservation
        r = self.emission.float()
        amount = min(blend(self.f("minEmission"), self.f("maxEmission"), r), f32(reservation))
        count = 0
        if reservation > 0:
            if self.e["oneShot"]:
                count = trunc(f32(amount + f32(0.5))) if not self.particles else 0
            else:
                accumulated = f32(f32(amount * dt) + self.remainder)
                count = trunc(accumulated)
                self.remainder = f32(accumulated - f32(count))
        count = min(count, self.capacity - len(self.particles))
        if self.e["useWorldSpace"]:
            self.prev = self.cur.copy()
            self.cur = vec(position)
        else:
            self.prev = vec([0, 0, 0])
            self.cur = vec([0, 0, 0])
        if count > 0:
            self.emit(count, f32(f32(1) / dt) if dt > f32(0.00001) else f32(1), dt, vec(position))

    def emit(self, count, inverse_dt, dt, position):
        if self.pending:
            self.cur = self.space_position(position)
            self.prev = self.cur.copy()
            self.pending = False
        old = len(self.particles)
        new = min(old + count, MAX_PARTICLES)
        if new <= old:
            return
        if new > self.capacity:
            self.capacity = max(old + max(old, new - old), new)
        if self.e["useWorldSpace"]:
            self.cur = vec(position)
            matrix = self.rotation
            move = (self.cur - self.prev) * inverse_dt * self.f("emitterVelocityScale")
            base = (mul(matrix, self.e["localVelocity"]) + self.e["worldVelocity"]) + move
        else:
            matrix = np.identity(3, dtype=np.float32)
            base = self.e["localVelocity"] + mul(self.rotation.T, self.e["worldVelocity"])
        for _ in range(new - old):
            self.particles.append(None)
        self.initialize(base.astype(np.float32), matrix, old, dt)

    # The shared steps.
    def energy(self, random, p, dt):
        r = random.float()
        e = blend(self.f("minEnergy"), self.f("maxEnergy"), r)
        e = f32(min(max(e, f32(0)), f32(1e20)))
        p["startEnergy"] = e
        p["energy"] = f32(f32(e + dt) + f32(0.001))

    def place(self, random, p, base, dt):
        r1 = random.float()
        r2 = random.float()
        pos = self.prev.copy()
        pos = pos + base * blend(0, dt, r1)
        pos = pos + (self.cur - self.prev) * r2
        p["position"] = pos.astype(np.float32)

    def spin_color_size(self, random, p, matrix):
        r6, r7, r8 = random.float(), random.float(), random.float()
        z = f32(f32(1) - f32(2) * r6)
        angle = f32(TWO_PI * f32(f32(1) - r7))
        s = f32(np.sqrt(f32(f32(1) - z * z)))
        radius = f32(np.cbrt(r8))
        rv = self.e["rndVelocity"]
        rnd = vec([np.cos(angle) * s * radius * rv[0], np.sin(angle) * s * radius * rv[1], z * radius * rv[2]])
        p["velocity"] = (p["velocity"] + mul(matrix, rnd)).astype(np.float32)
        p["rotation"] = f32(TWO_PI * f32(f32(1) - random.float())) if self.e["rndRotation"] else f32(0)
        r10 = random.float()
        spin = self.f("rndAngularVelocity")
        value = f32(f32(self.f("angularVelocity") + f32(f32(1) - r10) * spin) - r10 * spin)
        p["angularVelocity"] = f32(f32(value / f32(360)) * TWO_PI)
        p["color"] = (255, 255, 255, 255)
        p["size"] = blend(self.f("minSize"), self.f("maxSize"), random.float())

    def initialize(self, base, matrix, first, dt):
        if self.case["shape"] == "ellipsoid":
            for i in range(first, len(self.particles)):
                self.particles[i] = self.ellipsoid_particle(base, matrix, dt)
        else:
            self.mesh_particles(base, matrix, first, dt)

    def ellipsoid_particle(self, base, matrix, dt):
        g = self.ellipsoid
        p = {}
        self.energy(g, p, dt)
        self.place(g, p, base, dt)
        r3, r4, r5 = g.float(), g.float(), g.float()
        z = f32(f32(1) - f32(2) * r3)
        angle = f32(TWO_PI * f32(f32(1) - r4))
        s = f32(np.sqrt(f32(f32(1) - z * z)))
        radius = f32(np.cbrt(blend(self.case["minEmitterRange"], 1, r5)))
        el = vec(self.case["ellipsoid"])
        offset = vec([np.cos(angle) * s * el[0], np.sin(angle) * s * el[1], z * el[2]]) * radius
        p["position"] = (p["position"] + mul(matrix, offset)).astype(np.float32)
        p["velocity"] = base.copy()
        self.spin_color_size(g, p, matrix)
        X, Y, Z = offset
        tv = self.e["tangentVelocity"]
        for direction, length, speed in (
                (vec([Z, 0, -X]), f32(np.sqrt(Z * Z + X * X)), tv[0]),
                (vec([X, 0, -Y]), f32(np.sqrt(X * X + Y * Y)), tv[1]),
                (offset, f32(np.sqrt(X * X + Y * Y + Z * Z)), tv[2])):
            d = direction / length if length > f32(0.00001) else vec([0, 0, 0])
            p["velocity"] = (p["velocity"] + mul(matrix, d * speed)).astype(np.float32)
        return p

    def mesh_particles(self, base, matrix, first, dt):
        m = self.case["mesh"]
        positions = np.array(m["positions"], dtype=np.float32) if m else None
        normals = np.array(m["normals"], dtype=np.float32) if m and m.get("normals") else None
        g = self.mesh_random
        normal_matrix = np.linalg.inv((matrix.astype(np.float64) @ self.scale.astype(np.float64))).T.astype(np.float32)
        settings = self.case["meshEmitter"]

        def at_point(p, point, normal):
            pt = mul(self.scale, point)
            n = vec([0, 0, 0])
            if normal is not None:
                n = mul(normal_matrix, normal)
                length2 = f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
                if length2 != 0:
                    n = n / f32(np.sqrt(length2))
            p["position"] = (p["position"] + mul(matrix, pt)).astype(np.float32)
            p["velocity"] = (base + n * blend(settings["minNormalVelocity"], settings["maxNormalVelocity"], g.float())).astype(np.float32)
            self.spin_color_size(g, p, matrix)

        def at_vertex(index, zero=False):
            p = {}
            self.energy(g, p, dt)
            self.place(g, p, base, dt)
            if zero:
                at_point(p, vec([0, 0, 0]), None)
            else:
                at_point(p, positions[index], normals[index] if normals is not None else None)
            return p

        def blended(p, i0, i1, i2):
            a, b = g.float(), g.float()
            if a + b > f32(1):
                a, b = f32(f32(1) - a), f32(f32(1) - b)
            c = f32(f32(f32(1) - a) - b)
            self.place(g, p, base, dt)
            point = positions[i2] * c + (positions[i1] * b + positions[i0] * a)
            normal = None
            if normals is not None:
                normal = normals[i2] * c + (normals[i1] * b + normals[i0] * a)
            at_point(p, point.astype(np.float32), normal)

        for i in range(first, len(self.particles)):
            if m is None or m.get("index32"):
                self.particles[i] = at_vertex(0, zero=True)
                continue
            count = len(positions)
            indices = m["indices"]
            if settings["systematic"]:
                if self.cursor >= count:
                    self.cursor = 0
                self.particles[i] = at_vertex(self.cursor)
                self.cursor = 0 if self.cursor + 1 >= count else self.cursor + 1
            elif settings["interpolate"]:
                p = {}
                self.energy(g, p, dt)
                if m["topology"] == "strip":
                    n = len(indices)
                    k = g.word() % (n - 2) + 2
                    degenerate = lambda k: len({indices[k - 2], indices[k - 1], indices[k]}) < 3
                    while degenerate(k):
                        k = g.word() % (n - 2) + 2
                        while degenerate(k) and k + 1 < n:
                            k += 1
                    blended(p, indices[k - 2], indices[k - 1], indices[k])
                else:
                    t = g.word() % (len(indices) // 3)
                    blended(p, indices[3 * t], indices[3 * t + 1], indices[3 * t + 2])
                self.particles[i] = p
            else:
                index = g.word() % count
                self.particles[i] = at_vertex(index)


def run(case):
    emitter = Emitter(case)
    for dt, position in zip(case["dt"], case["transform"]["positions"]):
        emitter.frame(dt, position)
    lines = ["count %d" % len(emitter.particles)]
    for p in emitter.particles:
        values = list(p["position"]) + list(p["velocity"]) + [p["size"], p["rotation"], p["angularVelocity"], p["energy"], p["startEnergy"]]
        lines.append(" ".join(repr(float(f32(v))) for v in values) + " " + " ".join(str(c) for c in p["color"]))
    return "\n".join(lines)


def main():
    if sys.argv[1] == "words":
        g = Xorshift(int(sys.argv[2]))
        print(" ".join(str(g.word()) for _ in range(int(sys.argv[3]))))
    else:
        with open(sys.argv[2]) as handle:
            print(run(json.load(handle)))


if __name__ == "__main__":
    main()
