#!/usr/bin/env python3
"""Independent model of the human body measures and of placing a retargeted body.

  HumanBodyReference.py measures IN OUT   body measures of the poses IN holds
  HumanBodyReference.py placed IN OUT     centre of mass and orientation of output poses

Little-endian binary; quaternions (x, y, z, w), vectors four float32 (the fourth ignored).

measures case: 25 int32 bone nodes (-1 unmapped), 25 float32 masses, the default body
rotation (the human's root q), then for each of the 25 bones its global position (a vector,
anything for an unmapped bone). Output per case: the 25 body-part centres (vectors, zero for
an unmapped bone), the centre of mass (vector), the moment of inertia and three zero floats,
and the body orientation (quaternion). Computed in float64.

placed case: node count n (int32), n parents (int32), 25 int32 bone nodes, 25 float32 masses,
the default body rotation, then n local xforms (t, q, s: three vectors). The script builds the
global pose by composing the locals parent first and writes the centre of mass and the body
orientation of it (two vectors).
"""

import struct
import sys

import numpy as np

(HIPS, L_UPPER_LEG, R_UPPER_LEG, L_LOWER_LEG, R_LOWER_LEG, L_FOOT, R_FOOT, SPINE, CHEST, UPPER_CHEST, NECK, HEAD,
 L_SHOULDER, R_SHOULDER, L_UPPER_ARM, R_UPPER_ARM, L_LOWER_ARM, R_LOWER_ARM, L_HAND, R_HAND) = range(20)

# A bone's centre as the midpoint of it and another.
MIDPOINTS = {L_UPPER_LEG: (L_UPPER_LEG, L_LOWER_LEG), R_UPPER_LEG: (R_UPPER_LEG, R_LOWER_LEG),
             L_LOWER_LEG: (L_LOWER_LEG, L_FOOT), R_LOWER_LEG: (R_LOWER_LEG, R_FOOT), NECK: (NECK, HEAD),
             L_SHOULDER: (L_SHOULDER, L_UPPER_ARM), R_SHOULDER: (R_SHOULDER, R_UPPER_ARM),
             L_UPPER_ARM: (L_UPPER_ARM, L_LOWER_ARM), R_UPPER_ARM: (R_UPPER_ARM, R_LOWER_ARM),
             L_LOWER_ARM: (L_UPPER_ARM, L_HAND), R_LOWER_ARM: (R_LOWER_ARM, R_HAND)}


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def ints(self, n):
        values = struct.unpack_from("<%di" % n, self.data, self.at)
        self.at += 4 * n
        return list(values)

    def floats(self, n):
        values = struct.unpack_from("<%df" % n, self.data, self.at)
        self.at += 4 * n
        return np.array(values, dtype=np.float64)

    def vec(self):
        return self.floats(4)


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))[:3]


def quat_from_matrix(m):
    """The unit quaternion of a rotation matrix (Shepperd's method), sign w >= 0 where it can."""
    trace = np.trace(m)
    if trace > 0:
        s = 2 * np.sqrt(trace + 1)
        q = [(m[2, 1] - m[1, 2]) / s, (m[0, 2] - m[2, 0]) / s, (m[1, 0] - m[0, 1]) / s, s / 4]
    else:
        i = int(np.argmax(np.diag(m)))
        j, k = (i + 1) % 3, (i + 2) % 3
        s = 2 * np.sqrt(1 + m[i, i] - m[j, j] - m[k, k])
        q = [0.0, 0.0, 0.0, (m[k, j] - m[j, k]) / s]
        q[i] = s / 4
        q[j] = (m[j, i] + m[i, j]) / s
        q[k] = (m[k, i] + m[i, k]) / s
    return np.array(q)


class Body:
    def __init__(self, nodes, masses, root_q, positions):
        self.nodes, self.masses, self.root_q, self.p = nodes, masses, root_q, positions

    def mapped(self, bone):
        return self.nodes[bone] >= 0

    def center(self, bone):
        p = self.p
        shoulders = self.mapped(NECK) and self.mapped(L_SHOULDER) and self.mapped(R_SHOULDER)
        if bone == HIPS:
            return (p[L_UPPER_LEG] + p[R_UPPER_LEG] + p[SPINE]) / 3
        if bone in MIDPOINTS:
            a, b = MIDPOINTS[bone]
            return (p[a] + p[b]) / 2
        if bone == SPINE:
            if self.mapped(CHEST):
                return (p[SPINE] + p[CHEST]) / 2
            return 0.1 * p[SPINE] + 0.45 * (p[L_UPPER_ARM] + p[R_UPPER_ARM])
        if bone == CHEST:
            if self.mapped(UPPER_CHEST):
                return (p[CHEST] + p[UPPER_CHEST]) / 2
            if shoulders:
                return (p[CHEST] + p[NECK] + p[L_SHOULDER] + p[R_SHOULDER]) / 4
            return (p[CHEST] + p[L_UPPER_ARM] + p[R_UPPER_ARM]) / 3
        if bone == UPPER_CHEST:
            if shoulders:
                return (p[UPPER_CHEST] + p[NECK] + p[L_SHOULDER] + p[R_SHOULDER]) / 4
            return (p[UPPER_CHEST] + p[L_UPPER_ARM] + p[R_UPPER_ARM]) / 3
        return p[bone]

    def mass_center(self):
        bones = [b for b in range(25) if self.mapped(b)]
        total = sum(self.masses[b] for b in bones)
        if total <= 0:
            return np.zeros(3)
        return sum(self.masses[b] * self.center(b) for b in bones) / total

    def inertia(self):
        c = self.mass_center()
        return sum(self.masses[b] * np.sum((self.center(b) - c) ** 2) for b in range(25) if self.mapped(b))

    def orientation(self):
        p = self.p
        u = (p[L_UPPER_ARM] + p[R_UPPER_ARM]) / 2 - (p[L_UPPER_LEG] + p[R_UPPER_LEG]) / 2
        r = (p[R_UPPER_LEG] - p[L_UPPER_LEG]) + (p[R_UPPER_ARM] - p[L_UPPER_ARM])
        u, r = u / np.linalg.norm(u), r / np.linalg.norm(r)
        f = np.cross(r, u)
        x = np.cross(u, f)
        # An orthonormal frame of the same directions: the right direction is made
        # perpendicular to up, the forward one is their cross product.
        m = np.stack([x / np.linalg.norm(x), u, f / np.linalg.norm(f)], axis=1)
        body = quat_from_matrix(m)
        q = qmul(body, conj(self.root_q))
        return q / np.linalg.norm(q)


def read_body_head(reader):
    nodes = reader.ints(25)
    masses = reader.floats(25)
    root_q = reader.vec()
    return nodes, masses, root_q


def measures(reader):
    out = b""
    while reader.at < len(reader.data):
        nodes, masses, root_q = read_body_head(reader)
        positions = [reader.vec()[:3] for _ in range(25)]
        body = Body(nodes, masses, root_q, positions)
        for b in range(25):
            c = body.center(b) if body.mapped(b) else np.zeros(3)
            out += struct.pack("<4f", *c, 0)
        out += struct.pack("<4f", *body.mass_center(), 0)
        out += struct.pack("<4f", body.inertia(), 0, 0, 0)
        out += struct.pack("<4f", *body.orientation())
    return out


def placed(reader):
    out = b""
    while reader.at < len(reader.data):
        (n,) = reader.ints(1)
        parents = reader.ints(n)
        nodes, masses, root_q = read_body_head(reader)
        globals_ = []
        for i in range(n):
            t, q, s = reader.vec()[:3], reader.vec(), reader.vec()[:3]
            if parents[i] >= 0:
                pt, pq, ps = globals_[parents[i]]
                t, q, s = pt + rotate(pq, ps * t), qmul(pq, q), ps * s
            globals_.append((t, q, s))
        positions = [globals_[nodes[b]][0] if nodes[b] >= 0 else np.zeros(3) for b in range(25)]
        body = Body(nodes, masses, root_q, positions)
        out += struct.pack("<4f", *body.mass_center(), 0)
        out += struct.pack("<4f", *body.orientation())
    return out


def main():
    mode, source_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source_path, "rb") as f:
        reader = Reader(f.read())
    out = {"measures": measures, "placed": placed}[mode](reader)
    with open(output_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
