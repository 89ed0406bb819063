#!/usr/bin/python3
# World-space root-motion results from a motion record and the root transform R = (p, q, s)
# with human scale h, written out with NumPy: deltaPosition = q(s * dt * h), velocity =
# q(s * v * h), angularVelocity = q(w), deltaRotation = dq / |dq| (identity at |dq|^2 <= 1e-30),
# targetPosition = p + q(s * tt), targetRotation = (q * tq) / |q * tq|, pivot = p + q(s * pv * h).
# Prints one C++ row per case.
import numpy as np


def rotate(q, v):
    u, w = q[:3], q[3]
    return v + 2.0 * w * np.cross(u, v) + 2.0 * np.cross(u, np.cross(u, v))


def mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz])


def normalized(q):
    n = np.dot(q, q)
    return np.array([0.0, 0.0, 0.0, 1.0]) if not n > 1e-30 else q / np.sqrt(n)


cases = [
    # p, q, s, h, delta t, delta q, velocity, angular, target t, target q, pivot
    ((0, 0, 0), (0, 0, 0, 1), (1, 1, 1), 1.0, (0.1, 0, 0.2), (0, 0, 0, 1), (1, 0, 2), (0, 0.5, 0), (1, 2, 3), (0, 0, 0, 1), (0, 0, 0)),
    ((1, 2, 3), (0, 0.6, 0, 0.8), (2, 1, 0.5), 1.5, (0.3, -0.1, 0.2), (0, 0.1, 0, 0.995), (3, -1, 2), (0.2, 0.4, -0.1),
     (0.5, 1, -2), (0.1, 0, 0, 0.9), (0.25, 0, -0.5)),
    ((-4, 0, 1), (0.5, 0.5, 0.5, 0.5), (1, 1, 1), 1.0, (0, 0, 1), (0, 0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0, 0), (1, 1, 1)),
]
for p, q, s, h, dt, dq, v, w, tt, tq, pv in cases:
    p, q, s, dt, dq, v, w, tt, tq, pv = map(lambda a: np.array(a, dtype=np.float64), (p, q, s, dt, dq, v, w, tt, tq, pv))
    out = [rotate(q, s * dt * h), normalized(dq), rotate(q, s * v * h), rotate(q, w), p + rotate(q, s * pv * h), p + rotate(q, s * tt),
           normalized(mul(q, tq))]
    print("{" + ", ".join("{" + ", ".join("%.7ff" % x for x in o) + "}" for o in out) + "},")
