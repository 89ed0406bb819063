#!/usr/bin/env python3
"""Independent model of the roll and swing transfers between two limb bones and of the twist
of one bone into its child.

  LimbTransferReference.py transfer IN OUT    one solve per case of IN

Little-endian binary, vectors four float32. A case: kind (int32: 0 mid swing, 1 end roll,
2 twist), passes (int32), tolerance in degrees or twist factor (float32), then for the upper
and the lower bone (the lower a child of the upper, the upper's parent taken as the identity):
its local rotation, then its axes: type (int32), pre q, post q, sign, min, max. Output per
case: the two local rotations after the solve. The bone directions and orientations are
checked with SciPy: the upper bone's axis and the lower bone's orientation relative to the
upper's parent must come out as they went in, a failure ending the script with status 1. The
muscle conversions of the twist are MuscleSpaceReference.py's.
"""

import math
import os
import struct
import sys

import numpy as np
from scipy.spatial.transform import Rotation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from MuscleSpaceReference import Reader, conj, get_dof, normalize, qmul, set_dof  # noqa: E402


def rotate(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))[:3]


class Axes:
    def __init__(self, reader):
        self.kind = reader.ints()
        self.pre, self.post, self.sign, self.low, self.high = (reader.vec() for _ in range(5))

    def to_axes(self, q):
        return normalize(qmul(qmul(conj(self.pre), q), self.post))

    def from_axes(self, a):
        return normalize(qmul(qmul(self.pre, a), conj(self.post)))

    def bone_axis(self, q):
        return rotate(normalize(qmul(q, self.post)), [1.0, 0.0, 0.0])

    def get(self, q):
        return get_dof(True, self.kind, self.pre, self.post, self.sign, self.low, self.high, q)

    def set(self, v):
        return set_dof(True, self.kind, self.pre, self.post, self.sign, self.low, self.high, v)


def split(a):
    w = a[3] if abs(a[3]) >= 1e-6 else 1e-6
    x, y, z = a[:3] / w
    d = 1 + x * x
    return x, (y - x * z) / d, (z + x * y) / d


def joined(r, y, z):
    return normalize(np.array([r, y + r * z, z - r * y, 1.0]))


def degrees(c):
    return abs(2 * math.atan(c)) * 57.29578


def align(axes, p, q):
    u, v = axes.bone_axis(q), axes.bone_axis(p)
    f = np.array([*np.cross(u, v), np.dot(u, v) + math.sqrt(np.dot(u, u) * np.dot(v, v))])
    if np.dot(f, f) <= 1e-30:
        return q
    return normalize(qmul(normalize(f), q))


def keep_lower(upper, lower_global):
    """The lower bone's local rotation that keeps its orientation under the new upper one."""
    return normalize(qmul(conj(normalize(upper)), lower_global))


def mid_swing(u, m, au, am, passes, tol):
    q0, g = u.copy(), normalize(qmul(normalize(u), m))
    prev = 360.0
    i = 0
    while passes > 0:
        r, y, z = split(am.to_axes(m))
        d = degrees(y)
        if tol > d or (d < 10 * tol and d > prev):
            break
        prev = d
        m = am.from_axes(joined(r, 0.0, z))
        delta = qmul(g, conj(normalize(qmul(normalize(u), m))))
        u = align(au, q0, normalize(qmul(delta, u)))
        m = keep_lower(u, g)
        i += 1
        if i == passes:
            break
    return u, m


def end_roll(u, m, au, am, passes, tol):
    zero_u = normalize(qmul(au.pre, conj(au.post)))
    zero_m = normalize(qmul(am.pre, conj(am.post)))
    q0, g = u.copy(), normalize(qmul(normalize(u), m))
    prev = 360.0
    count = 0
    while passes > 0:
        r, y, z = split(am.to_axes(m))
        d = degrees(r)
        if tol > d or (count >= 2 and d > prev):
            break
        if count == 0:
            u, m = zero_u, zero_m
        else:
            m = am.from_axes(joined(0.0, y, z))
        delta = qmul(g, conj(normalize(qmul(normalize(u), m))))
        u = align(au, q0, normalize(qmul(delta, u)))
        m = keep_lower(u, g)
        count += 1
        if count == passes:
            break
        prev = d
    return u, m


def twist(u, m, au, factor):
    q0, g = u.copy(), normalize(qmul(normalize(u), m))
    v = au.get(u)
    v[0] *= factor
    u = align(au, q0, au.set(v))
    return u, keep_lower(u, g)


def check(u0, m0, u1, m1, au):
    before = Rotation.from_quat(u0) * Rotation.from_quat(m0)
    after = Rotation.from_quat(u1) * Rotation.from_quat(m1)
    if (before.inv() * after).magnitude() > 1e-5:
        sys.exit("the lower bone's orientation moved")
    axis0 = Rotation.from_quat(u0).apply(Rotation.from_quat(au.post).apply([1.0, 0.0, 0.0]))
    axis1 = Rotation.from_quat(u1).apply(Rotation.from_quat(au.post).apply([1.0, 0.0, 0.0]))
    if np.linalg.norm(axis0 - axis1) > 1e-5:
        sys.exit("the upper bone's axis moved")


def main():
    mode, path_in, path_out = sys.argv[1:4]
    assert mode == "transfer"
    reader = Reader(open(path_in, "rb").read())
    out = bytearray()
    while reader.at < len(reader.data):
        kind, passes = reader.ints(2)
        value = reader.float()
        u = normalize(reader.vec())
        au = Axes(reader)
        m = normalize(reader.vec())
        am = Axes(reader)
        if kind == 0:
            u1, m1 = mid_swing(u, m, au, am, passes, value)
        elif kind == 1:
            u1, m1 = end_roll(u, m, au, am, passes, value)
        else:
            u1, m1 = twist(u, m, au, value)
        check(u, m, u1, m1, au)
        out += struct.pack("<4f", *u1) + struct.pack("<4f", *m1)
    open(path_out, "wb").write(bytes(out))


if __name__ == "__main__":
    main()
