#!/usr/bin/env python3
"""An independent model of the poses the 2D world writes to transforms, in NumPy.

    PoseModel.py twist <angle> <qx> <qy> <qz> <qw>
        the rotation whose twist about z is the body angle (radians) and whose tilt is that of the
        given rotation: Rz(angle - t) q, t the rotation's own twist 2 atan2(z, w) (q negated
        when w < 0); prints x y z w.
    PoseModel.py interpolate <px> <py> <cx> <cy> <current time> <last step time> <step length>
        the position between the previous and current pose at t = elapsed / length clamped to
        0..1 (elapsed in double, then single precision); prints x y t.
    PoseModel.py extrapolate <cx> <cy> <vx> <vy> <degrees per second> <qx> <qy> <qz> <qw> <current time> <last step time>
        the current pose moved on by the velocity and turned about z by the angular velocity
        over the elapsed time; prints x y qx qy qz qw.
"""

import sys

import numpy as np

f32 = np.float32


def quaternion_multiply(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw,
                     aw * bw - ax * bx - ay * by - az * bz])


def about_z(radians):
    return np.array([0.0, 0.0, np.sin(radians / 2.0), np.cos(radians / 2.0)])


def twist(q):
    q = -q if q[3] < 0 else q
    return 2.0 * np.arctan2(q[2], q[3])


def main(arguments):
    kind = arguments[0]
    values = [float(value) for value in arguments[1:]]
    if kind == "twist":
        angle = values[0]
        q = np.array(values[1:5])
        result = quaternion_multiply(about_z(angle - twist(q)), q)
        print(" ".join("%.9g" % value for value in result))
    elif kind == "interpolate":
        px, py, cx, cy, now, last, length = values
        elapsed = f32(now - last)
        t = min(max(elapsed / f32(length), f32(0.0)), f32(1.0))
        x = f32(px) + t * (f32(cx) - f32(px))
        y = f32(py) + t * (f32(cy) - f32(py))
        print("%.9g %.9g %.9g" % (x, y, t))
    elif kind == "extrapolate":
        cx, cy, vx, vy, degrees, qx, qy, qz, qw, now, last = values
        elapsed = f32(now - last)
        x = f32(cx) + f32(vx) * elapsed
        y = f32(cy) + f32(vy) * elapsed
        q = np.array([qx, qy, qz, qw])
        if abs(degrees) > 1e-5:
            q = quaternion_multiply(about_z(np.radians(degrees * float(elapsed))), q)
            q = q / np.linalg.norm(q)
        print("%.9g %.9g %.9g %.9g %.9g %.9g" % (x, y, q[0], q[1], q[2], q[3]))


if __name__ == "__main__":
    main(sys.argv[1:])
