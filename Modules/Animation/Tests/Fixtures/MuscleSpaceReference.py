#!/usr/bin/env python3
"""Independent model of muscle space: bone rotations to muscle values and back, and bone axes.

  MuscleSpaceReference.py dof IN OUT     conversions of the cases IN holds
  MuscleSpaceReference.py setup IN OUT   bone axes of the cases IN holds
  MuscleSpaceReference.py reach IN OUT   limb reaches of the cases IN holds

Little-endian binary; quaternions (x, y, z, w), vectors four float32 (the fourth ignored).

dof case: direction (int32: 0 rotation to values, 1 values to rotation), has axes (int32),
type (int32), pre q, post q, sign, min, max, input (a rotation or three values). Output: one
four-float result per case (values with w 0, or the rotation). Computed in float64 with exact
trigonometry; Euler angles (type 3) are checked against SciPy's extrinsic "xyz" angles and made
by SciPy from them, a disagreement ending the script with status 1.

setup case: has parent (int32), parent global q, node global t and q, has child (int32), child
global t, description: hint q, axis hint, min, max (degrees), sign, then type, axis choice and
not-mirrored (int32), length factor (float32). Output per case: pre q, post q, sign, min, max
(radians), then the length and three zero floats.

reach case: weight (float32), goal, the global xforms (t, q, s, four floats each) of the top's
parent and of the top, the local xforms of top, middle and end, and each of their axes: type
(int32), pre q, post q, sign, min, max, length (float32). Output: the three local rotations
after the reach. The fast fourth power is modelled as it is specified and checked against the
exact one (within 0.008 on v = 2 r^4 - 1). The frame's rotation comes from SciPy's
matrix conversion of the columns X, Y, Z (the identity for the start columns, which
mirror).
"""

import math
import struct
import sys

import numpy as np
from scipy.spatial.transform import Rotation


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def ints(self, n=1):
        values = struct.unpack_from("<%di" % n, self.data, self.at)
        self.at += 4 * n
        return values if n > 1 else values[0]

    def vec(self):
        values = np.array(struct.unpack_from("<4f", self.data, self.at), dtype=np.float64)
        self.at += 16
        return values

    def float(self):
        (value,) = struct.unpack_from("<f", self.data, self.at)
        self.at += 4
        return value


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def normalize(q):
    return q / np.linalg.norm(q)


def tan_half(q):
    w = q[3] if abs(q[3]) >= 1e-6 else 1e-6
    return q[:3] / w


def to_value(angle, low, high):
    if angle < 0:
        return -angle / low if low < 0 else (angle if low > 0 else 0.0)
    return angle / high if high > 0 else (angle if high < 0 else 0.0)


def to_angle(value, low, high):
    if value < 0:
        return -value * low if low < 0 else (value if low > 0 else 0.0)
    return value * high if high > 0 else (value if high < 0 else 0.0)


def euler(a):
    x, y, z, w = a
    s = 2 * (x * z - w * y)
    if s * s < 0.99999595:
        angles = np.array([math.atan2(2 * (y * z + w * x), w * w - x * x - y * y + z * z), -math.asin(s),
                           math.atan2(2 * (x * y + w * z), w * w + x * x - y * y - z * z)])
        expected = Rotation.from_quat(a).as_euler("xyz")
        if np.max(np.abs(np.angle(np.exp(1j * (angles - expected))))) > 1e-6:
            sys.exit("the Euler angles disagree with SciPy: %s %s" % (angles, expected))
        return angles
    yz = y * y + z * z
    return np.array([math.atan2(8 * w * x * yz, 4 * (w * w - x * x) * yz), -math.asin(max(-1.0, min(1.0, s))), 0.0])


def get_dof(has_axes, kind, pre, post, sign, low, high, q):
    if not has_axes:
        return np.concatenate([tan_half(q), [0]])
    a = normalize(qmul(conj(pre), qmul(q, post)))
    if kind == 3:
        angles = euler(a)
    else:
        x, y, z = tan_half(a)
        k = 1 + x * x
        if kind == 1:
            t = np.array([x, (y - x * z) / k, (z + x * y) / k])
        elif kind == 2:
            t = np.array([x, (y + x * z) / k, (z - x * y) / k])
        else:
            t = np.array([x, y, z])
        t = np.where(np.signbit(sign[:3]), -t, t)
        angles = 2 * np.arctan(t)
    return np.array([to_value(angles[c], low[c], high[c]) for c in range(3)] + [0.0])


def wrap(angle):
    r = abs(angle) + math.pi
    # The reduced magnitude carries the angle's sign: 240 degrees wraps to -120.
    return (-1 if angle < 0 else 1) * (r - 2 * math.pi * math.trunc(r / (2 * math.pi)) - math.pi)


def set_dof(has_axes, kind, pre, post, sign, low, high, v):
    if not has_axes:
        return normalize(np.array([v[0], v[1], v[2], 1.0]))
    if kind == 3:
        a = Rotation.from_euler("xyz", v[:3]).as_quat()
    else:
        halves = [min(max(wrap(to_angle(v[c], low[c], high[c])) / 2, -1.5707954), 1.5707954) for c in range(3)]
        t = np.tan(np.array(halves))
        x, y, z = np.where(np.signbit(sign[:3]), -t, t)
        if kind == 1:
            a = qmul(np.array([0, y, z, 1.0]), np.array([x, 0, 0, 1.0]))
        elif kind == 2:
            a = qmul(np.array([x, 0, 0, 1.0]), np.array([0, y, z, 1.0]))
        else:
            a = np.array([x, y, z, 1.0])
        a = normalize(a)
    return normalize(qmul(pre, qmul(a, conj(post))))


def dof(reader):
    out = b""
    while reader.at < len(reader.data):
        direction, has_axes, kind = reader.ints(3)
        pre, post, sign, low, high, given = (reader.vec() for _ in range(6))
        convert = set_dof if direction else get_dof
        result = convert(has_axes, kind, pre, post, sign, low, high, given)
        out += struct.pack("<4f", *result)
    return out


def setup(reader):
    out = b""
    while reader.at < len(reader.data):
        has_parent = reader.ints()
        p = reader.vec() if has_parent else reader.vec() * 0 + np.array([0, 0, 0, 1.0])
        t, q = reader.vec()[:3], reader.vec()
        has_child = reader.ints()
        child = reader.vec()[:3]
        hint, axis, low, high, sign = (reader.vec() for _ in range(5))
        kind, choice, not_mirrored = reader.ints(3)
        factor = reader.float()
        v = axis[:3]
        degrees = 0.017453292
        sgn = sign[:3] if not_mirrored else np.array([-sign[0], sign[1], -sign[2]])
        h = hint if not_mirrored else np.array([hint[0], hint[1], hint[2], -hint[3]])
        length = 1.0
        has_basis = False
        X, Y, Z = np.array([1.0, 0, 0]), np.array([0, 0, 1.0]), np.array([0, 1.0, 0])
        if has_child:
            d = factor * (child - t)
            side = np.cross(v, d)
            if np.linalg.norm(d) > 1e-15 and np.linalg.norm(side) > 1e-15:
                length = np.linalg.norm(d)
                has_basis = True
                X = d / length
                Y = side / np.linalg.norm(side)
                Z = np.cross(X, Y)
        if choice != 0:
            e = {1: [1, 0, 0], 2: [0, 1, 0], 3: [0, 0, 1], -1: [-1, 0, 0], -2: [0, -1, 0]}.get(choice, [0, 0, -1])
            e = np.array(e, dtype=np.float64)
            side = np.cross(v, e)
            if np.linalg.norm(side) > 1e-15:
                has_basis = True
                X, Y, Z = e, side / np.linalg.norm(side), np.cross(e, side / np.linalg.norm(side))
        # The start columns (1, 0, 0), (0, 0, 1), (0, 1, 0) mirror rather than rotate; they stand
        # for the identity frame.
        if has_basis:
            Q = Rotation.from_matrix(np.stack([X, Y, Z], axis=1)).as_quat()
        else:
            Q = np.array([0, 0, 0, 1.0])
        post = normalize(qmul(conj(q), Q))
        pre = normalize(qmul(conj(p), qmul(h, Q)))
        row = [*pre, *post, *sgn, 0, *(low[:3] * degrees), 0, *(high[:3] * degrees), 0, abs(factor) * length, 0, 0, 0]
        out += struct.pack("<24f", *row)
    return out


def fast_pow4(r):
    bits = struct.unpack("<I", struct.pack("<f", r))[0]
    exponent = ((bits >> 23) & 0xFF) - 127
    m = (bits & 0x7FFFFF) / 8388608.0
    u = max(4 * (exponent + m * (1.4379071 + m * (-0.6322882 + 0.19438113 * m))), -127)
    whole = math.floor(u)
    f = u - whole
    return 2.0 ** whole * (1 + f * (0.6822701 + 0.31772992 * f))


def rotate(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))[:3]


def compose(parent, child):
    return {"t": parent["t"] + rotate(parent["q"], parent["s"] * child["t"]), "q": qmul(parent["q"], child["q"]),
            "s": parent["s"] * child["s"]}


def reach(reader):
    out = b""
    while reader.at < len(reader.data):
        weight = reader.float()
        goal = reader.vec()[:3]
        def x():
            t, q, s = reader.vec(), reader.vec(), reader.vec()
            return {"t": t[:3], "q": q, "s": s[:3]}
        parent, top = x(), x()
        local = [x(), x(), x()]
        axes = []
        for _ in range(3):
            kind = reader.ints()
            pre, post, sign, low, high = (reader.vec() for _ in range(5))
            axes.append((kind, pre, post, sign, low, high, reader.float()))
        kept = [l["q"].copy() for l in local]
        r = min(max(np.linalg.norm(top["t"] - goal) / sum(a[6] for a in axes), 0.0), 1.0)
        v = 2 * fast_pow4(r) - 1
        if abs(v - (2 * r ** 4 - 1)) > 0.008:
            sys.exit("the fast fourth power of %g is off: %g" % (r, v))
        for k in (1, 2):
            kind, pre, post, sign, low, high, _ = axes[k]
            local[k]["q"] = set_dof(True, kind, pre, post, sign, low, high, np.array([0, 0, v, 0.0]))
        middle = compose(top, local[1])
        end = compose(middle, local[2])
        kind, pre, post, sign, low, high, length = axes[2]
        tip = end["t"] + rotate(end["q"], rotate(post, [length, 0, 0]) * end["s"])
        u, w = tip - top["t"], goal - top["t"]
        arc = np.concatenate([np.cross(u, w), [u @ w + np.linalg.norm(u) * np.linalg.norm(w)]])
        turned = normalize(qmul(normalize(arc), top["q"]))
        local[0]["q"] = qmul(conj(parent["q"]), turned)
        for k in range(3):
            new = local[k]["q"]
            if new @ kept[k] < 0:
                new = -new
            out += struct.pack("<4f", *normalize(kept[k] + weight * (new - kept[k])))
    return out


def main():
    mode, source_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source_path, "rb") as f:
        reader = Reader(f.read())
    out = {"dof": dof, "setup": setup, "reach": reach}[mode](reader)
    with open(output_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
