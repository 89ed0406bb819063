"""Independent reference for a body driven by one frame of root motion, then one step, in float64.

  root_motion_reference.py FILE   one line per case:
      "kinematic px py pz qx qy qz qw vx vy vz dx dy dz rx ry rz rw w gx gy gz dt"
      kinematic 1 or 0; p, q the body's pose and v its velocity before the message; d the
      delta position, r the target rotation and w the gravity weight of the message; g the
      gravity; dt the step (and the frame's delta: the inverse delta is 1 / dt).
  prints per case "px py pz vx vy vz": the position and velocity after the step.

A kinematic body is placed at p + d. A dynamic body gets the velocity that covers d in the
frame, in its own frame, except that its own vertical speed is kept in proportion w; gravity
acts on it in proportion w over the step (the step's own gravity plus the force g (w - 1)).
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


out = []
for line in open(sys.argv[1]):
    t = [float(x) for x in line.split()]
    if not t:
        continue
    kinematic = t[0] != 0
    p, q, v, d = np.array(t[1:4]), np.array(t[4:8]), np.array(t[8:11]), np.array(t[11:14])
    w, g, dt = t[18], np.array(t[19:22]), t[22]
    if kinematic:
        p1, v1 = p + d, (d / dt)
    else:
        R = rot(q)
        desired = R.T @ (d / dt)
        current = R.T @ v
        local = np.array([desired[0], current[1] * w + desired[1] * (1 - w), desired[2]])
        v1 = R @ local + g * w * dt
        p1 = p + v1 * dt
    out.append(" ".join("%.9g" % x for x in list(p1) + list(v1)))
print("\n".join(out))
