# A float64 model of an agent's transform write-back: the up-axis alignment, the position and the
# turn towards the velocity, each step reading the pose the step before left, on a chain of
# transforms with mirroring scales.
#
# Input (one value list per line):
#   chain <n>                      then n lines "px py pz qx qy qz qw sx sy sz", root first, the
#                                  agent's own transform last
#   crowd px py pz vx vy vz ux uy uz   crowd position, velocity and surface up
#   agent <baseOffset> <angularSpeed> <dt> <updatePosition> <updateRotation> <updateUpAxis>
# Output: the agent's local position and rotation after the steps, "px py pz qx qy qz qw".
import sys

import numpy as np


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by + ay * bw + az * bx - ax * bz,
                     aw * bz + az * bw + ax * by - ay * bx, aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    p = qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q) / np.dot(q, q))
    return p[:3]


def mirror(q, s):
    # A rotation seen through a mirroring scale.
    neg = [np.signbit(c) for c in s]
    return np.array([-q[0] if neg[1] != neg[2] else q[0], -q[1] if neg[0] != neg[2] else q[1],
                     -q[2] if neg[0] != neg[1] else q[2], q[3]])


def negate(s, v):
    return np.array([-v[i] if np.signbit(s[i]) else v[i] for i in range(3)])


def matrix(q):
    return np.column_stack([rotate(q, e) for e in np.eye(3)])


class Chain:
    def __init__(self, rows):
        self.p = [np.array(r[0:3]) for r in rows]
        self.q = [np.array(r[3:7]) for r in rows]
        self.s = [np.array(r[7:10]) for r in rows]
        self.e = len(rows) - 1

    def world_rotation(self):
        r = self.q[self.e]
        for a in range(self.e - 1, -1, -1):
            r = qmul(self.q[a], mirror(r, self.s[a]))
        return r

    def direction(self, v):
        v = rotate(self.q[self.e], v)
        for a in range(self.e - 1, -1, -1):
            v = rotate(self.q[a], negate(self.s[a], v))
        return v

    def inverse_direction(self, v):
        for x in range(0, self.e + 1):
            v = rotate(conj(self.q[x]), v)
            if x != self.e:
                v = negate(self.s[x], v)
        return v

    def parent_inverse_point(self, v):
        for x in range(0, self.e):
            v = rotate(conj(self.q[x]), v - self.p[x]) / self.s[x]
        return v

    def parent_inverse_rotation(self, r):
        for x in range(0, self.e):
            r = mirror(qmul(conj(self.q[x]), r), self.s[x])
        return r

    def lossy_scale_y(self):
        m = np.eye(3)
        for x in range(0, self.e + 1):
            m = m @ matrix(self.q[x]) @ np.diag(self.s[x])
        return (matrix(self.world_rotation()).T @ m)[1, 1]

    def store_world_rotation(self, r):
        q = self.parent_inverse_rotation(r)
        n = np.dot(q, q)
        self.q[self.e] = q / np.sqrt(n) if n > 1e-30 else np.array([0.0, 0.0, 0.0, 1.0])


def shortest(u, n):
    c = np.cross(u, n)
    q = np.array([c[0], c[1], c[2], np.dot(u, n) + np.sqrt(np.dot(u, u) * np.dot(n, n))])
    return q / np.linalg.norm(q)


def main():
    lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
    i = 0
    count = int(lines[i][1])
    rows = [[float(x) for x in lines[i + 1 + k]] for k in range(count)]
    i += 1 + count
    crowd = [float(x) for x in lines[i][1:]]
    agent = [float(x) for x in lines[i + 1][1:]]
    chain = Chain(rows)
    P, vel, N = np.array(crowd[0:3]), np.array(crowd[3:6]), np.array(crowd[6:9])
    b, angular, dt = agent[0], agent[1], agent[2]
    update_position, update_rotation, update_up = agent[3] != 0, agent[4] != 0, agent[5] != 0

    if update_up:
        U = chain.direction(np.array([0.0, 1.0, 0.0]))
        R = qmul(shortest(U, N), chain.world_rotation())
        f = chain.direction(np.array([0.0, 0.0, 1.0]))
        fp = f - np.dot(f, N) * N
        if np.linalg.norm(fp) > 0.001:
            g = rotate(R, np.array([0.0, 0.0, 1.0]))
            R = qmul(shortest(g, fp), R)
        chain.store_world_rotation(R)
    if update_position:
        pivot = P + N * (b * chain.lossy_scale_y())
        chain.p[chain.e] = chain.parent_inverse_point(pivot)
    if update_rotation:
        v = chain.inverse_direction(vel)
        x, z = v[0], v[2]
        if x * x + z * z > 0.001:
            angle = np.arctan2(x, z)
            limit = angular / 360.0 * 2.0 * 3.1415927
            rate = min((np.sqrt(x * x + z * z) + 1.0) * abs(angle), limit)
            step = min(rate * dt, abs(angle)) * (-1.0 if angle < 0 else 1.0)
            turn = np.array([0.0, np.sin(step / 2), 0.0, np.cos(step / 2)])
            chain.store_world_rotation(qmul(chain.world_rotation(), turn))
    p, q = chain.p[chain.e], chain.q[chain.e]
    print(" ".join("%.9g" % c for c in list(p) + list(q)))


main()
