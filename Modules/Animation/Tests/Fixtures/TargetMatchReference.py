#!/usr/bin/env python3
"""Target matching's correction of one step's root motion, for the Animator's tests.

The root R = (p, q, s) with human scale h moves by the step's delta d (root space, avatar
units); the body part sits at rel from the root after the step. The corrected delta moves the
root so that the body part's world rotation goes toward the goal by weight x rotation weight
(normalised interpolation from the identity along the short way) and then its world position,
placed under the turned root, by weight x the per-axis position weight. Prints the corrected
delta's translation and rotation (x y z w).
"""
import numpy as np


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw,
                     aw * bw - ax * bx - ay * by - az * bz])


def qinv(a):
    return np.array([-a[0], -a[1], -a[2], a[3]]) / np.dot(a, a)


def rotate(q, v):
    return qmul(qmul(q, np.append(v, 0.0)), qinv(q))[:3]


def unit(q):
    return q / np.linalg.norm(q)


def correct(p, q, s, h, dt, dq, rt, rq, goal_p, goal_q, pos_w, rot_w, w):
    q = unit(q)
    scale = s * h
    moved = rotate(q, scale * dt)
    after = qmul(q, unit(dq))
    rest = qmul(unit(goal_q), qinv(qmul(after, unit(rq))))
    if rest[3] < 0:
        rest = -rest
    k = w * rot_w
    partial = unit(np.array([rest[0] * k, rest[1] * k, rest[2] * k, 1.0 + (rest[3] - 1.0) * k]))
    turned_after = qmul(partial, after)
    predicted = p + moved + rotate(turned_after, scale * rt)
    corrected = moved + pos_w * (goal_p - predicted) * w
    local = rotate(qinv(q), corrected) / scale
    return local, qmul(qinv(q), turned_after)


if __name__ == "__main__":
    np.set_printoptions(precision=9, suppress=False)
    local, turned = correct(np.array([1.0, 2.0, 3.0]), np.array([0.1, 0.2, 0.3, 0.9]), np.array([1.0, 2.0, 1.0]), 1.5,
                            np.array([0.1, 0.0, 0.2]), np.array([0.0, 0.0998, 0.0, 0.995]),
                            np.array([0.0, 1.0, 0.5]), np.array([0.0, 0.0, 0.2588, 0.9659]),
                            np.array([2.0, 3.0, 4.0]), np.array([0.0, 0.7071, 0.0, 0.7071]),
                            np.array([1.0, 0.0, 1.0]), 0.5, 0.25)
    print(" ".join("%.7f" % v for v in local), "|", " ".join("%.7f" % v for v in turned))
