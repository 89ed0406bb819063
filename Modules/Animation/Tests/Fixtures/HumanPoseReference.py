#!/usr/bin/env python3
"""Independent model of the human pose operations.

  HumanPoseReference.py ops IN OUT    one operation per case of IN

Little-endian binary. A pose is 239 float32: the root and the four goal transforms (t, q, s,
four floats each), the left and the right hand's 20 finger values, the 55 muscle values and
the 21 translation values (four floats each, the fourth ignored).

case: operation (int32), mask words 0..2 (uint32), mapped body bones (uint32, bit b for bone
b), weight (float32), pose a, pose b. Output per case: the resulting pose (the fourth
components of translations written as 0). Operations, with dst the pose b where one is
written into:
  0 reset a, 1 clear a, 2 zero a, 3 copy a into b, 4 copy a's values into b, 5 copy a into b
  through the mask, 6 mask a, 7 add a b, 8 sub a b, 9 weight a, 10 accumulate a into b with
  the weight, 11 end the accumulation a with the weight as the total, 12 blend b toward a
  masked, 13 add a onto b masked, 14 mirror a, 15 fold the missing bones of a.
The mirror also checks that its goal constants mirror back: m(m(q) c) c = +-q for both c, a
failure ending the script with status 1.
"""

import struct
import sys

import numpy as np

FULL = (0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFF)
IDENTITY = (np.zeros(3), np.array([0, 0, 0, 1.0]), np.ones(3))
NECK, UPPER_CHEST, CHEST, L_SHOULDER, R_SHOULDER = 10, 9, 8, 12, 13


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))[:3]


def normalize(q):
    n = np.linalg.norm(q)
    return q / n if n > 0 else q


class Pose:
    def __init__(self, floats=None):
        if floats is None:
            floats = np.zeros(239)
        f = np.array(floats, dtype=np.float64)
        self.x = [(f[12 * k:12 * k + 3].copy(), f[12 * k + 4:12 * k + 8].copy(), f[12 * k + 8:12 * k + 11].copy())
                  for k in range(5)]
        self.hands = [f[60:80].copy(), f[80:100].copy()]
        self.muscles = f[100:155].copy()
        self.tdof = [f[155 + 4 * i:155 + 4 * i + 3].copy() for i in range(21)]

    def copy(self):
        return Pose(self.floats())

    def floats(self):
        out = []
        for t, q, s in self.x:
            out += [*t, 0, *q, *s, 1]
        out += list(self.hands[0]) + list(self.hands[1]) + list(self.muscles)
        for t in self.tdof:
            out += [*t, 0]
        return out


def bit(mask, n):
    return (mask[n // 32] >> (n % 32)) & 1 == 1


def transform_bit(k):
    # x[0] is the root (bit 0); x[1..4] the goals (bits 56..59).
    return 0 if k == 0 else 55 + k


def set_values(p, v):
    p.muscles[:] = v
    p.hands[0][:] = v
    p.hands[1][:] = v
    p.tdof = [np.full(3, float(v)) for _ in range(21)]


def apply_mask(p, mask):
    for k in range(5):
        if not bit(mask, transform_bit(k)):
            p.x[k] = tuple(c.copy() for c in IDENTITY)
    for i in range(55):
        if not bit(mask, 1 + i):
            p.muscles[i] = 0
    for h in range(2):
        if not bit(mask, 60 + h):
            p.hands[h][:] = 0
    for i in range(21):
        if not bit(mask, 62 + i):
            p.tdof[i] = np.zeros(3)


def values_map(out, a, b, f):
    out.muscles = f(a.muscles, b.muscles)
    out.hands = [f(a.hands[h], b.hands[h]) for h in range(2)]
    out.tdof = [f(a.tdof[i], b.tdof[i]) for i in range(21)]


def nlerp(a, b, w):
    if a @ b < 0:
        b = -b
    return normalize(a + (b - a) * w)


def mirror_goal(x, c):
    t, q, s = x
    return (t * np.array([-1, 1, 1.0]), normalize(qmul(q * np.array([1, -1, -1, 1.0]), c)), s.copy())


def check_goal_constants(q):
    for c in (np.array([0, 1.0, 0, 0]), np.array([0, 0, 1.0, 0])):
        twice = mirror_goal(mirror_goal((np.zeros(3), q, np.ones(3)), c), c)[1]
        if min(np.linalg.norm(twice - q), np.linalg.norm(twice + q)) > 1e-9:
            sys.exit("the mirrored goal rotation %s does not come back: %s" % (q, twice))


def operate(op, mask, mapped, w, a, b):
    if op == 0:
        out = Pose()
        set_values(out, 0)
        out.x = [tuple(c.copy() for c in IDENTITY) for _ in range(5)]
        return out
    if op in (1, 2):
        out = a.copy()
        set_values(out, 0)
        zero = (np.zeros(3), np.zeros(4), np.ones(3))
        out.x = [tuple(c.copy() for c in (IDENTITY if op == 1 else zero)) for _ in range(5)]
        return out
    if op in (3, 4):
        out = b.copy()
        values_map(out, a, a, lambda x, y: x.copy())
        if op == 3:
            out.x = [tuple(c.copy() for c in x) for x in a.x]
        return out
    if op == 5:
        out = b.copy()
        if tuple(mask) == FULL:
            return operate(3, mask, mapped, w, a, b)
        selected = a.copy()
        apply_mask(selected, mask)
        return selected
    if op == 6:
        out = a.copy()
        apply_mask(out, mask)
        return out
    if op == 7:
        out = a.copy()
        out.x = [(ta + rotate(qa, sa * tb), qmul(qa, qb), sa * sb) for (ta, qa, sa), (tb, qb, sb) in zip(a.x, b.x)]
        values_map(out, a, b, lambda x, y: x + y)
        return out
    if op == 8:
        out = a.copy()
        out.x = [(rotate(conj(qb), ta - tb), qmul(conj(qb), qa), np.ones(3)) for (ta, qa, sa), (tb, qb, sb) in zip(a.x, b.x)]
        values_map(out, a, b, lambda x, y: x - y)
        return out
    if op == 9:
        out = a.copy()
        out.x = [(t * w, normalize(np.array([w * q[0], w * q[1], w * q[2], q[3]])), np.ones(3)) for t, q, s in a.x]
        values_map(out, a, a, lambda x, y: x * w)
        return out
    if op == 10:
        out = b.copy()
        new = []
        for (ta, qa, sa), (tp, qp, sp) in zip(b.x, a.x):
            if qa @ qp < 0:
                qp = -qp
            new.append((ta + w * tp, qa + w * qp, sa))
        out.x = new
        values_map(out, b, a, lambda x, y: x + w * y)
        return out
    if op == 11:
        out = a.copy()
        r = min(max(1 - w, 0.0), 1.0)
        out.x = [(t, normalize(q + np.array([0, 0, 0, r])), s) for t, q, s in a.x]
        return out
    if op == 12:
        out = b.copy()
        if w <= 0:
            return out
        for k in range(5):
            if bit(mask, transform_bit(k)):
                (td, qd, sd), (ts, qs, ss) = b.x[k], a.x[k]
                out.x[k] = (ts.copy(), qs.copy(), ss.copy()) if w >= 1 else (td + (ts - td) * w, nlerp(qd, qs, w), sd + (ss - sd) * w)
        lerp = (lambda d, s: s.copy()) if w >= 1 else (lambda d, s: d * (1 - w) + s * w)
        for i in range(55):
            if bit(mask, 1 + i):
                out.muscles[i] = lerp(b.muscles[i], a.muscles[i])
        for h in range(2):
            if bit(mask, 60 + h):
                out.hands[h] = lerp(b.hands[h], a.hands[h])
        for i in range(21):
            if bit(mask, 62 + i):
                out.tdof[i] = lerp(b.tdof[i], a.tdof[i])
        return out
    if op == 13:
        out = b.copy()
        if w <= 0:
            return out
        for k in range(5):
            if bit(mask, transform_bit(k)):
                (td, qd, sd), (ts, qs, ss) = b.x[k], a.x[k]
                d = normalize(np.array([w * qs[0], w * qs[1], w * qs[2], qs[3]]))
                out.x[k] = (td + rotate(qd, sd * (w * ts)), qmul(qd, d), sd.copy())
        for i in range(55):
            if bit(mask, 1 + i):
                out.muscles[i] = b.muscles[i] + w * a.muscles[i]
        for h in range(2):
            if bit(mask, 60 + h):
                out.hands[h] = b.hands[h] + w * a.hands[h]
        for i in range(21):
            if bit(mask, 62 + i):
                out.tdof[i] = b.tdof[i] + w * a.tdof[i]
        return out
    if op == 14:
        out = a.copy()
        for i in (1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 18, 20):
            out.muscles[i] = -a.muscles[i]
        for i in range(8):
            out.muscles[21 + i], out.muscles[29 + i] = a.muscles[29 + i], a.muscles[21 + i]
        for i in range(9):
            out.muscles[37 + i], out.muscles[46 + i] = a.muscles[46 + i], a.muscles[37 + i]
        foot, hand = np.array([0, 1.0, 0, 0]), np.array([0, 0, 1.0, 0])
        for k in range(1, 5):
            check_goal_constants(normalize(a.x[k][1]))
        out.x[1], out.x[2] = mirror_goal(a.x[2], foot), mirror_goal(a.x[1], foot)
        out.x[3], out.x[4] = mirror_goal(a.x[4], hand), mirror_goal(a.x[3], hand)
        t, q, s = a.x[0]
        out.x[0] = (t * np.array([-1, 1, 1.0]), q * np.array([1, -1, -1, 1.0]), s)
        out.hands = [a.hands[1].copy(), a.hands[0].copy()]
        flipped = [t * np.array([-1, 1, 1.0]) for t in a.tdof]
        order = list(range(21))
        for i in range(4):
            order[5 + i], order[9 + i] = 9 + i, 5 + i
            order[13 + i], order[17 + i] = 17 + i, 13 + i
        out.tdof = [flipped[order[i]] for i in range(21)]
        return out
    if op == 15:
        out = a.copy()
        m = out.muscles

        def missing(bone):
            return not (mapped >> bone) & 1

        if missing(NECK):
            m[12:15] += m[9:12]
            m[9:12] = 0
        if missing(UPPER_CHEST):
            m[3:6] += 0.5 * m[6:9]
            m[6:9] = 0
        if missing(CHEST):
            m[0:3] += m[3:6]
            m[3:6] = 0
        for bone, first in ((L_SHOULDER, 37), (R_SHOULDER, 46)):
            if missing(bone):
                m[first + 2] += 0.15 * m[first]
                m[first + 3] += 0.28125 * m[first + 1]
                m[first:first + 2] = 0
        return out
    sys.exit("unknown operation %d" % op)


def main():
    mode, source_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode != "ops":
        sys.exit("unknown mode " + mode)
    with open(source_path, "rb") as f:
        data = f.read()
    at = 0
    out = b""
    while at < len(data):
        op, m0, m1, m2, mapped, w = struct.unpack_from("<i4If", data, at)
        at += 24
        a = Pose(struct.unpack_from("<239f", data, at))
        at += 956
        b = Pose(struct.unpack_from("<239f", data, at))
        at += 956
        out += struct.pack("<239f", *operate(op, (m0, m1, m2), mapped, w, a, b).floats())
    with open(output_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
