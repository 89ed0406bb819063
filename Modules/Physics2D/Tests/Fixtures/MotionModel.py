#!/usr/bin/env python3
"""An independent NumPy model of the rigid-body motion rows: prints "<row> <numbers...>" for
each row of the fixed table below, which the C++ test repeats with the same inputs.

Rows (body at p, angle a degrees, linear velocity v, angular velocity w degrees/s, mass m,
inertia I about the centre of mass at the origin, fixed step 0.02 s, no gravity, no drag):
  move_twice        MovePosition (3,4) then (5,6) from (1,1): position after one step
  turn_shortest     MoveRotation -170 from 170: angle after one step (unwrapped)
  impulse           AddForce (2,0) as an impulse, m = 2: velocity at once
  force_step        AddForce (2,0) as a force, m = 2: velocity after one step
  relative_impulse  AddRelativeForce (2,0) impulse at a = 90, m = 2: velocity at once
  point_impulse     AddForceAtPosition (0,2) at (1,0) impulse, m = 2, I = 0.5: v and w (degrees/s)
  torque_impulse    AddTorque 1 impulse, I = 0.5: w (degrees/s)
  relative_point    GetRelativePoint (1,0) at p = (2,3), a = 90
  point             GetPoint (2,4) at p = (2,3), a = 90
  relative_vector   GetRelativeVector (1,0) at a = 90
  point_velocity    GetPointVelocity (3,3) at p = (2,3), v = (1,2), w = 90 degrees/s
"""

import numpy as np

STEP = 0.02


def rotation(degrees):
    r = np.radians(degrees)
    return np.array([[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]])


def main():
    rows = []
    # The body moves by the last target's velocity for one step.
    start = np.array([1.0, 1.0])
    velocity = (np.array([5.0, 6.0]) - start) / STEP
    rows.append(("move_twice", start + velocity * STEP))
    delta = np.radians(-170.0) - np.radians(170.0)
    turn = np.arctan2(np.sin(delta), np.cos(delta))
    rows.append(("turn_shortest", [170.0 + np.degrees(turn)]))
    rows.append(("impulse", np.array([2.0, 0.0]) / 2.0))
    rows.append(("force_step", np.array([2.0, 0.0]) / 2.0 * STEP))
    rows.append(("relative_impulse", rotation(90.0) @ np.array([2.0, 0.0]) / 2.0))
    r = np.array([1.0, 0.0])
    f = np.array([0.0, 2.0])
    rows.append(("point_impulse", list(f / 2.0) + [np.degrees((r[0] * f[1] - r[1] * f[0]) / 0.5)]))
    rows.append(("torque_impulse", [np.degrees(1.0 / 0.5)]))
    p = np.array([2.0, 3.0])
    rows.append(("relative_point", rotation(90.0) @ np.array([1.0, 0.0]) + p))
    rows.append(("point", rotation(90.0).T @ (np.array([2.0, 4.0]) - p)))
    rows.append(("relative_vector", rotation(90.0) @ np.array([1.0, 0.0])))
    w = np.radians(90.0)
    q = np.array([3.0, 3.0])
    rows.append(("point_velocity", np.array([1.0, 2.0]) + w * np.array([-(q[1] - p[1]), q[0] - p[0]])))
    for name, values in rows:
        print(name, " ".join("%.9g" % value for value in values))


if __name__ == "__main__":
    main()
