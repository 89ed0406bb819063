#!/usr/bin/env python3
"""Independent model of the motion record and its mixing.

  MotionOutputReference.py ops IN OUT    one operation per case of IN

Little-endian binary. A record is 123 float32: the delta time, the velocity and the angular
velocity (four each), nine transforms of twelve (t, q, s, four floats each) in the order root
local, motion, motion start, motion stop, left-foot goal, right-foot goal, left-foot delta,
right-foot delta, extra, then the left-foot speeds (t, q), the right-foot speeds, the gravity
weight and the root-XZ weight.

case: operation, root flag, humanoid flag (int32 each), mask words 0..2 (uint32), weight
(float32), input count n (int32), n weights (float32), the record a, n records. Output per case:
  0 copy the first input into a                          -> the record
  1 clear a for a blend, add every input with its weight, finish with the weight as the total
                                                         -> the record
  2 interpolate a toward the first input by the weight   -> the record
  3 reset a, 4 reset a's deltas, 5 clear a for a blend   -> the record
  6 a's delta transform                                  -> twelve floats
  7 set a's velocities from the first input's motion transform -> the record
"""

import struct
import sys

import numpy as np

ROOT_X = (0, 1, 2, 3, 8)
FEET = ((4, 6, 0), (5, 7, 1))  # goal, delta, speed pair


class Record:
    def __init__(self, f):
        f = np.array(f, dtype=np.float64)
        self.dt = f[0]
        self.vel = f[1:5].copy()
        self.ang = f[5:9].copy()
        self.x = [[f[9 + 12 * k:13 + 12 * k].copy(), f[13 + 12 * k:17 + 12 * k].copy(), f[17 + 12 * k:21 + 12 * k].copy()]
                  for k in range(9)]
        self.speeds = [[f[117], f[118]], [f[119], f[120]]]
        self.gravity = f[121]
        self.rootxz = f[122]

    def floats(self):
        out = [self.dt, *self.vel, *self.ang]
        for t, q, s in self.x:
            out += [*t, *q, *s]
        out += [*self.speeds[0], *self.speeds[1], self.gravity, self.rootxz]
        return out


def identity():
    return [np.zeros(4), np.array([0, 0, 0, 1.0]), np.ones(4)]


def normalize(q):
    n = np.linalg.norm(q)
    return q / n if n > 0 else q


def selection(root, humanoid, mask):
    bit = lambda b: (mask[b // 32] >> (b % 32)) & 1 == 1
    return (root or humanoid, root or (humanoid and bit(0)), humanoid, [humanoid and bit(56), humanoid and bit(57)])


def reset(r, keep=False):
    r.dt = 0.0
    r.vel = np.zeros(4)
    r.ang = np.zeros(4)
    for k in range(9):
        if not (keep and k in (0, 1)):
            r.x[k] = identity()
    r.speeds = [[0.0, 0.0], [0.0, 0.0]]
    if not keep:
        r.gravity = 0.0
        r.rootxz = 0.0


def clear(r):
    r.vel = np.zeros(4)
    r.ang = np.zeros(4)
    r.x = [[np.zeros(4), np.zeros(4), np.ones(4)] for _ in range(9)]
    r.speeds = [[0.0, 0.0], [0.0, 0.0]]
    r.gravity = 0.0
    r.rootxz = 0.0


def groups(sel):
    """The transform indices, the foot speed pairs and whether root-XZ is touched."""
    anything, root, humanoid, feet = sel
    xs, speeds = [], []
    if not anything:
        return xs, speeds, False
    if root:
        xs += ROOT_X
        if not humanoid:
            return xs, speeds, False
    for side in range(2):
        if feet[side]:
            xs += FEET[side][:2]
            speeds.append(side)
    return xs, speeds, humanoid


def copy(a, b, sel):
    xs, speeds, xz = groups(sel)
    if sel[1]:
        a.vel, a.ang, a.gravity = b.vel.copy(), b.ang.copy(), b.gravity
    for k in xs:
        a.x[k] = [v.copy() for v in b.x[k]]
    for side in speeds:
        a.speeds[side] = list(b.speeds[side])
    if xz:
        a.rootxz = b.rootxz


def add(a, b, sel, w):
    xs, speeds, xz = groups(sel)
    xyz = np.array([1, 1, 1, 0.0])
    if sel[1]:
        a.vel = a.vel + b.vel * w * xyz
        a.ang = a.ang + b.ang * w * xyz
        a.gravity += b.gravity * w
    for k in xs:
        a.x[k][0] = a.x[k][0] + b.x[k][0] * w * xyz
        sign = -1.0 if np.dot(a.x[k][1], b.x[k][1]) < 0 else 1.0
        a.x[k][1] = a.x[k][1] + sign * b.x[k][1] * w
    for side in speeds:
        a.speeds[side] = [max(a.speeds[side][i], b.speeds[side][i]) for i in range(2)]
    if xz:
        a.rootxz += b.rootxz * w


def end(a, sel, total):
    if sel[1] and total > 0:
        a.gravity /= total
    g = np.array([0, 0, 0, min(max(1 - total, 0.0), 1.0)])
    xs, _, xz = groups(sel)
    for k in xs:
        a.x[k][1] = normalize(a.x[k][1] + g)
    if xz and total > 0:
        a.rootxz /= total


def lerp(a, b, sel, w):
    if not w < 1:
        copy(a, b, sel)
        return
    xs, speeds, xz = groups(sel)
    mix = lambda u, v: u + (v - u) * w
    if sel[1]:
        a.vel, a.ang, a.gravity = mix(a.vel, b.vel), mix(a.ang, b.ang), mix(a.gravity, b.gravity)
    for k in xs:
        sign = -1.0 if np.dot(a.x[k][1], b.x[k][1]) < 0 else 1.0
        a.x[k] = [mix(a.x[k][0], b.x[k][0]), normalize(mix(a.x[k][1], sign * b.x[k][1])), mix(a.x[k][2], b.x[k][2])]
    for side in speeds:
        a.speeds[side] = [max(a.speeds[side][i], b.speeds[side][i]) for i in range(2)]
    if xz:
        a.rootxz = mix(a.rootxz, b.rootxz)


def delta_x(r):
    t = r.dt * r.vel
    v = r.dt * r.ang[:3]
    theta = np.linalg.norm(v)
    q = np.array([0, 0, 0, 1.0]) if theta == 0 else np.array([*(v / theta * np.sin(theta / 2)), np.cos(theta / 2)])
    return [*t, *q, 1.0, 1.0, 1.0, 1.0]


def set_delta(r, x):
    if r.dt == 0:
        r.vel = np.zeros(4)
        r.ang = np.zeros(4)
        return
    r.vel = x[0] / r.dt
    q = normalize(x[1])
    e = np.linalg.norm(q[:3])
    if e == 0:
        r.ang = np.zeros(4)
        return
    angle = 2 * np.arctan2(e, np.sqrt(max(0.0, 1 - e * e)))
    r.ang = np.array([*(q[:3] / e * angle / r.dt), 0.0])


def main():
    mode, src, dst = sys.argv[1:4]
    assert mode == "ops"
    data = open(src, "rb").read()
    at = 0
    out = bytearray()

    def take(fmt):
        nonlocal at
        values = struct.unpack_from("<" + fmt, data, at)
        at += struct.calcsize("<" + fmt)
        return values

    while at < len(data):
        op, root, humanoid = take("3i")
        mask = take("3I")
        (weight,) = take("f")
        (n,) = take("i")
        weights = take("%df" % n)
        a = Record(take("123f"))
        inputs = [Record(take("123f")) for _ in range(n)]
        sel = selection(root != 0, humanoid != 0, mask)
        if op == 0:
            copy(a, inputs[0], sel)
        elif op == 1:
            clear(a)
            for b, w in zip(inputs, weights):
                add(a, b, sel, w)
            end(a, sel, weight)
        elif op == 2:
            lerp(a, inputs[0], sel, weight)
        elif op == 3:
            reset(a)
        elif op == 4:
            reset(a, keep=True)
        elif op == 5:
            clear(a)
        elif op == 6:
            out += struct.pack("<12f", *delta_x(a))
            continue
        elif op == 7:
            set_delta(a, inputs[0].x[1])
        else:
            sys.exit("unknown operation %d" % op)
        out += struct.pack("<123f", *a.floats())
    open(dst, "wb").write(out)


if __name__ == "__main__":
    main()
