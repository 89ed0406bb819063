"""Independent reference for a body's mass properties and freeze constraints, in float64.

  rigidbody_reference.py mass FILE   line "mass m" (and "centre x y z" for a script's centre),
                                     then one line per shape: "box px py pz qx qy qz qw hx hy
                                     hz", "sphere px py pz qx qy qz qw r", "capsule px py pz qx
                                     qy qz qw r a" (cylinder half length a along the shape's
                                     X) or "trigger ..." (left out); prints "mass centre(3)
                                     tensor(9)" with the tensor about the centre in the body's
                                     frame, or "none" without a simulating shape. The mass is
                                     spread by uniform density over the shapes' volumes.
  rigidbody_reference.py constraints FILE
                                     lines "bits kinematic Pt(3) Qt(4) Cp(3) Cq(4) Ap(3) Aq(4)
                                     v(3) w(3) I(3)"; prints "Ap(3) Aq(4) v(3) w(3) I(3)" after
                                     one constraint projection
"""
import sys

import numpy as np


def rot(q):
    x, y, z, w = q / np.linalg.norm(q)
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([
        aw * bx + ax * bw + ay * bz - az * by,
        aw * by - ax * bz + ay * bw + az * bx,
        aw * bz + ax * by - ay * bx + az * bw,
        aw * bw - ax * bx - ay * by - az * bz,
    ])


def qconj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def shape_part(kind, values):
    """Volume, and inertia per unit density in the shape's own frame."""
    if kind == "box":
        hx, hy, hz = values
        v = 8 * hx * hy * hz
        return v, np.diag([v / 3 * (hy * hy + hz * hz), v / 3 * (hx * hx + hz * hz), v / 3 * (hx * hx + hy * hy)])
    if kind == "sphere":
        (r,) = values
        v = 4.0 / 3.0 * np.pi * r ** 3
        return v, np.eye(3) * 0.4 * v * r * r
    r, a = values
    h = 2 * a
    vc = np.pi * r * r * h
    vs = 4.0 / 3.0 * np.pi * r ** 3
    axial = vc * r * r / 2 + vs * 0.4 * r * r
    transverse = vc * (h * h / 12 + r * r / 4) + vs * (0.4 * r * r + h * h / 4 + 3 * h * r / 8)
    return vc + vs, np.diag([axial, transverse, transverse])


def mass(lines):
    target = None
    centre = None
    parts = []
    for line in lines:
        f = line.split()
        if not f:
            continue
        if f[0] == "mass":
            target = float(f[1])
            continue
        if f[0] == "centre":
            centre = np.array([float(x) for x in f[1:4]])
            continue
        if f[0] == "trigger":
            continue
        values = [float(x) for x in f[1:]]
        p = np.array(values[0:3])
        q = np.array(values[3:7])
        v, local = shape_part(f[0], values[7:])
        r = rot(q)
        parts.append((v, p, r @ local @ r.T))
    if not parts:
        print("none")
        return
    total = sum(v for v, _, _ in parts)
    if centre is None:
        centre = sum(v * p for v, p, _ in parts) / total
    tensor = np.zeros((3, 3))
    for v, p, inertia in parts:
        d = p - centre
        tensor += inertia + v * (d @ d * np.eye(3) - np.outer(d, d))
    tensor *= target / total
    print(" ".join(repr(float(x)) for x in [target, *centre, *tensor.flatten()]))


def constraints(lines):
    for line in lines:
        f = line.split()
        if not f:
            continue
        bits = int(f[0])
        kinematic = f[1] == "1"
        n = [float(x) for x in f[2:]]
        pt, qt = np.array(n[0:3]), np.array(n[3:7])
        cp, cq = np.array(n[7:10]), np.array(n[10:14])
        ap, aq = np.array(n[14:17]), np.array(n[17:21])
        v, w, inertia = np.array(n[21:24]), np.array(n[24:27]), np.array(n[27:30])
        held = pt + rot(qt) @ cp
        actor = ap + rot(aq) @ cp
        target = actor.copy()
        for axis, bit in enumerate((2, 4, 8)):
            if bits & bit:
                target[axis] = held[axis]
                if not kinematic:
                    v[axis] = 0.0
        qm = qmul(aq, cq)
        if bits & 112:
            local = rot(qm).T @ w
            changed = False
            for axis, bit in enumerate((16, 32, 64)):
                if bits & bit and inertia[axis] > 0:
                    inertia[axis] = 0.0
                    local[axis] = 0.0
                    changed = True
            if changed and not kinematic:
                w = rot(qm) @ local
        new_q = qmul(qm, qconj(cq))
        new_q /= np.linalg.norm(new_q)
        new_p = target - rot(new_q) @ cp
        print(" ".join(repr(float(x)) for x in [*new_p, *new_q, *v, *w, *inertia]))


if __name__ == "__main__":
    with open(sys.argv[2]) as handle:
        rows = handle.read().splitlines()
    {"mass": mass, "constraints": constraints}[sys.argv[1]](rows)
