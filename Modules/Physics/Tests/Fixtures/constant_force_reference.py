"""Independent reference for a body pushed by four constant vectors every step, in float64.

  constant_force_reference.py "m I px py pz qx qy qz qw Fx Fy Fz Rx Ry Rz Tx Ty Tz Ux Uy Uz dt n"
      m the mass, I the (isotropic) inertia; p, q the start pose; F a world force, R a force in
      the body's frame, T a world torque, U a torque in the body's frame; n steps of dt.
  prints "px py pz vx vy vz wx wy wz qx qy qz qw" after the n steps, from rest, without gravity
  or damping: each step v += (F + q R) dt / m, w += (T + q U) dt / I, p += v dt, and q turns by
  |w| dt about w (semi-implicit Euler, the turn exact).
"""
import sys

import numpy as np


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([
        aw * bx + ax * bw + ay * bz - az * by,
        aw * by - ax * bz + ay * bw + az * bx,
        aw * bz + ax * by - ay * bx + az * bw,
        aw * bw - ax * bx - ay * by - az * bz,
    ])


def rotate(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), q * np.array([-1, -1, -1, 1]))[:3]


t = [float(x) for x in sys.argv[1].split()]
m, inertia = t[0], t[1]
p, q = np.array(t[2:5]), np.array(t[5:9])
F, R, T, U = np.array(t[9:12]), np.array(t[12:15]), np.array(t[15:18]), np.array(t[18:21])
dt, n = t[21], int(t[22])
v = np.zeros(3)
w = np.zeros(3)
for _ in range(n):
    v = v + (F + rotate(q, R)) * dt / m
    w = w + (T + rotate(q, U)) * dt / inertia
    p = p + v * dt
    angle = np.linalg.norm(w) * dt
    if angle > 0:
        axis = w / np.linalg.norm(w)
        turn = np.concatenate([axis * np.sin(angle / 2), [np.cos(angle / 2)]])
        q = qmul(turn, q)
        q = q / np.linalg.norm(q)
print(" ".join("%.9g" % x for x in list(p) + list(v) + list(w) + list(q)))
