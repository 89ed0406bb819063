"""Independent reference for a body's response to one script force call over one step, in float64.

  force_reference.py FILE   one line per case:
      "op mode fx fy fz px py pz Ms Ma qx qy qz qw cx cy cz ix iy iz bx by bz dt [hx hy hz r u]"
      op: force, relforce, torque, reltorque, atpos, explosion; mode: the script's force mode;
      f the vector (explosion: f = (force, 0, 0)); p a position (the explosion's); Ms the
      body's stored mass, Ma the engine actor's mass; q the body's rotation, c the local
      centre of mass, i the principal inertia (axes of the body), b the body's position; dt
      the step; explosion cases add the box's half extents h (centred on the body), the radius
      r and the upwards modifier u.
  prints per case "when vx vy vz wx wy wz": the linear and angular velocity from rest, without
  gravity or damping. when is "now" for impulses and velocity changes, which act at the call
  (the velocities right after it), "step" for forces and accelerations, which act over the next
  step (the velocities after one step of dt by semi-implicit Euler; none before it).
"""
import sys

import numpy as np

# Script mode -> (engine mode of forces, scale forces by the stored mass, engine mode of torques).
FORCE = {0: ("force", False, "force"), 1: ("impulse", False, "impulse"), 2: ("impulse", True, "velocity"),
         5: ("force", True, "acceleration")}


def rot(q):
    x, y, z, w = q / np.linalg.norm(q)
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def closest_on_bounds(R, b, h, p):
    extent = np.abs(R) @ h
    lo, hi = b - extent, b + extent
    c = np.minimum(np.maximum(p, lo), hi)
    return c, float(np.dot(c - p, c - p))


def main():
    out = []
    for line in open(sys.argv[1]):
        t = line.split()
        if not t:
            continue
        op, mode = t[0], int(t[1])
        v = [float(x) for x in t[2:]]
        f, p = np.array(v[0:3]), np.array(v[3:6])
        Ms, Ma = v[6], v[7]
        R = rot(np.array(v[8:12]))
        com_local, inertia, b, dt = np.array(v[12:15]), np.array(v[15:18]), np.array(v[18:21]), v[21]
        com = b + R @ com_local
        Iw_inv = R @ np.diag(1.0 / inertia) @ R.T
        fmode, scaled, tmode = FORCE.get(mode, FORCE[0])
        force = np.zeros(3)
        torque = np.zeros(3)
        if op == "explosion":
            h, radius, up = np.array(v[22:25]), v[25], v[26]
            e = p
            a = np.array([e[0], e[1] - up, e[2]])
            c, d2 = closest_on_bounds(R, b, h, e)
            if up != 0:
                c, _ = closest_on_bounds(R, b, h, a)
            k = 1.0 if radius <= 1e-5 else 1.0 - min(max(np.sqrt(d2) / radius, 0.0), 1.0)
            n = c - a
            if np.linalg.norm(n) > 1e-5:
                n = n / np.linalg.norm(n)
            else:
                n = com - a
                n = n / np.linalg.norm(n) if np.linalg.norm(n) > 1e-5 else np.array([0.0, 1.0, 0.0])
            force = n * f[0] * k
            torque = np.cross(c - com, force)
            op = "point"
        elif op in ("force", "relforce", "atpos"):
            force = f if op != "relforce" else R @ f
            if op == "atpos":
                torque = np.cross(p - com, force)
            op = "point"
        if op == "point":
            if scaled:
                force, torque = force * Ms, torque * Ms
            if fmode == "force":
                lin, ang, when = force * dt / Ma, Iw_inv @ torque * dt, "step"
            else:
                lin, ang, when = force / Ma, Iw_inv @ torque, "now"
        else:
            tau = f if op == "torque" else R @ f
            lin = np.zeros(3)
            ang = {"force": Iw_inv @ tau * dt, "impulse": Iw_inv @ tau, "velocity": tau, "acceleration": tau * dt}[tmode]
            when = "step" if tmode in ("force", "acceleration") else "now"
        out.append(" ".join([when] + ["%.9g" % x for x in list(lin) + list(ang)]))
    print("\n".join(out))


main()
