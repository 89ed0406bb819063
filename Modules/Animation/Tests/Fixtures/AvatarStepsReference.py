#!/usr/bin/env python3
"""Independent model of the avatar steps that are arithmetic of their own: the body placement
with the feet pivot, root motion, and a foot goal's stabilisation and spacing.

  AvatarStepsReference.py steps IN OUT    one step per case of IN

Little-endian binary; a transform is twelve float32 (t, q, s, four each), a motion record the
123 float32 of MotionOutputReference.py. A case: step (int32: 0 body, 1 left foot goal, 2 right
foot goal, 3 root motion), human scale, feet spacing, frame time step, feet pivot factor
(float32 each), stabilise flag, first-evaluation flag (int32 each), the memory's avatar, left
foot and right foot transforms, its pivot (four floats) and pivot weight, the body transform,
the foot goal transform, the motion record. Out, x, y and z only of every vector:
  0  pivot (3), pivot weight, body transform (10), motion velocity (3)
  1, 2  goal transform (10), position and rotation weights
  3  the avatar transform moved by the root motion (10)
"""

import struct
import sys

import numpy as np

from MotionOutputReference import Record, delta_x


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by + ay * bw + az * bx - ax * bz,
                     aw * bz + az * bw + ax * by - ay * bx, aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))[:3]


def xmul(a, b):
    return (a[0] + rotate(a[1], a[2] * b[0]), qmul(a[1], b[1]), a[2] * b[2])


def xform(f):
    f = np.array(f, dtype=np.float64)
    return (f[0:3].copy(), f[4:8].copy(), f[8:11].copy())


def angle_vector(q):
    w = 1e-6 if abs(q[3]) < 1e-6 else q[3]
    return 2 * np.arctan(q[:3] / w)


def wrap(a):
    return (a + np.pi) % (2 * np.pi) - np.pi


def allowed(speed, still, fast):
    if speed <= still:
        return 0.0
    return 2 * speed if speed > fast else speed


def body(c, m):
    x = delta_x(m)
    x = (np.array(x[0:3]), np.array(x[4:8]), np.ones(3))
    dt = m.dt
    previous, speeds = [], []
    for goal, delta in ((m.x[4], m.x[6]), (m.x[5], m.x[7])):
        g = (goal[0][:3], goal[1], goal[2][:3])
        a = xmul(x, g)
        back = rotate(conj(delta[1]), -delta[0][:3])
        rcp = np.array([0.0 if abs(s) < 1e-9 else 1 / s for s in a[2]])
        previous.append(a[0] + rotate(a[1], back * rcp * a[2]))
        speeds.append(np.linalg.norm(delta[0][:3]) / dt if dt != 0 else 0.0)
    velocity = m.vel[:3]
    if not c["first"]:
        f = c["pivot_factor"] * m.rootxz
        q = previous[0] + c["pivot_weight"] * (previous[1] - previous[0])
        corr = (c["pivot"] - q) * f * x[2]
        corr[1] = 0
        x = (x[0] + rotate(x[1], corr), x[1], x[2])
        velocity = x[0] / dt if dt != 0 else np.zeros(3)
    total = speeds[0] + speeds[1]
    g = min(max(speeds[0] / total, 0.0), 1.0) if total > 0 else 0.5
    weight = (g - 0.5) * m.rootxz + 0.5
    left, right = m.x[4][0][:3], m.x[5][0][:3]
    pivot = left + weight * (right - left)
    b = xmul(c["avatar"], (x[0] * c["scale"], x[1], x[2]))
    return [*pivot, weight, *b[0], *b[1], *b[2], *velocity]


def foot_goal(c, m, left):
    goal = c["goal"]
    dt = c["dt"]
    if c["stabilize"] and not c["first"]:
        foot = c["left"] if left else c["right"]
        # No time step: no speed, the remembered foot holds.
        if dt > 0:
            av, bx = c["avatar"], c["body"]
            speed = np.linalg.norm(rotate(conj(av[1]), bx[0] - av[0])) / dt
            angular = np.linalg.norm(angle_vector(qmul(conj(av[1]), bx[1]))) / dt
            speed += m.speeds[0 if left else 1][0]
            angular += m.speeds[0 if left else 1][1]
            d = rotate(conj(foot[1]), goal[0] - foot[0])
            v = np.linalg.norm(d) / dt
            if v > 0:
                d = d * min(allowed(speed, 0.1, 1.0), v) / v
            e = qmul(conj(foot[1]), goal[1])
            b = angle_vector(e)
            big = np.linalg.norm(b) / dt
            if big > 0:
                b = b * min(allowed(angular, 0.17453292, 1.7453293), big) / big
                half = np.clip(wrap(b) / 2, -1.5707954, 1.5707954)
                e = np.array([*np.tan(half), 1.0])
                e = e / np.linalg.norm(e)
            foot = xmul(foot, (d, e, np.ones(3)))
        goal = foot
    side = (-1 if left else 1) * c["scale"] * c["spacing"]
    o = rotate(goal[1], np.array([0, 0, side]))
    o[1] = 0
    t = goal[0] + o * c["avatar"][2]
    return [*t, *goal[1], *goal[2], 1.0, 1.0]


def root_motion(c, m):
    x = delta_x(m)
    x = (np.array(x[0:3]) * c["scale"], np.array(x[4:8]), np.ones(3))
    r = xmul(c["avatar"], x)
    return [*r[0], *r[1], *r[2]]


def main():
    mode, src, dst = sys.argv[1:4]
    assert mode == "steps"
    data = open(src, "rb").read()
    at = 0
    out = bytearray()

    def take(fmt):
        nonlocal at
        values = struct.unpack_from("<" + fmt, data, at)
        at += struct.calcsize("<" + fmt)
        return values

    while at < len(data):
        (step,) = take("i")
        scale, spacing, dt, pivot_factor = take("4f")
        stabilize, first = take("2i")
        c = {"scale": scale, "spacing": spacing, "dt": dt, "pivot_factor": pivot_factor, "stabilize": stabilize != 0,
             "first": first != 0}
        c["avatar"], c["left"], c["right"] = (xform(take("12f")) for _ in range(3))
        c["pivot"] = np.array(take("4f")[:3], dtype=np.float64)
        (c["pivot_weight"],) = take("f")
        c["body"] = xform(take("12f"))
        c["goal"] = xform(take("12f"))
        m = Record(take("123f"))
        if step == 0:
            values = body(c, m)
        elif step in (1, 2):
            values = foot_goal(c, m, step == 1)
        elif step == 3:
            values = root_motion(c, m)
        else:
            sys.exit("unknown step %d" % step)
        out += struct.pack("<%df" % len(values), *values)
    open(dst, "wb").write(out)


if __name__ == "__main__":
    main()
