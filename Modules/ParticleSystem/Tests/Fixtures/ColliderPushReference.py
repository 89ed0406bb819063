#!/usr/bin/python3
# The push world-colliding particles give a dynamic body, independently of the engine: each
# particle of the pass (start = position - velocity * dt, end = position) that reaches the body's
# top face pushes along its unit velocity with
#   colliderForce x max(0, -dot(unit, n)) [angle] x speed [speed] x size term [size],
# the size term 4/3 pi r^3 of the swept sphere in 3D (r = size / 2 x radiusScale) and pi r^2 of
# the circle in 2D (which moves in the xy-plane only); the world then turns the summed force into
# a velocity change of sum F x dt / m over one step of dt.
# A 3D particle reaches the face when its sphere of 0.849 r, swept from the start over the
# movement plus 0.151 r, touches it; a 2D circle of r swept from start to end. The face is the
# plane y = top, over |x - cx| <= hx (and |z - cz| <= hz in 3D), normal +y.
# push <input> <output>: input lines
#   world 3d|2d
#   step dt
#   mass m
#   face top cx hx cz hz
#   settings colliderForce angle speed size radiusScale   (flags 0 or 1)
#   particle px py pz vx vy vz size
# Output: the velocity change "x y z", then the number of pushes.
import sys

import numpy as np


def main():
    particles = []
    with open(sys.argv[2]) as handle:
        for line in handle:
            words = line.split()
            if not words:
                continue
            if words[0] == "world":
                world = words[1]
                continue
            values = [float(w) for w in words[1:]]
            if words[0] == "step":
                dt = values[0]
            elif words[0] == "mass":
                mass = values[0]
            elif words[0] == "face":
                top, cx, hx, cz, hz = values
            elif words[0] == "settings":
                force, angle, speed, size, radius_scale = values
            elif words[0] == "particle":
                particles.append(values)
    total = np.zeros(3)
    pushes = 0
    for p in particles:
        end = np.array(p[0:3], dtype=np.float64)
        velocity = np.array(p[3:6], dtype=np.float64)
        start = end - velocity * dt
        r = p[6] * 0.5 * radius_scale
        if world == "2d":
            start[2] = end[2]
            travel = end - start
            travel[2] = 0.0
            swept, reach = r, 0.0
        else:
            travel = end - start
            swept, reach = 0.849 * r, 0.151 * r
        length = np.linalg.norm(travel)
        unit = travel / length
        if unit[1] >= 0.0:
            continue
        # The distance along the path at which the swept shape touches the plane.
        along = (start[1] - top - swept) / -unit[1]
        if along < 0.0 or along > length + reach:
            continue
        at = start + unit * along
        if abs(at[0] - cx) > hx or (world == "3d" and abs(at[2] - cz) > hz):
            continue
        magnitude = force
        if angle:
            magnitude *= max(0.0, -unit[1])
        if speed:
            magnitude *= length / dt
        if size:
            magnitude *= (4.0 / 3.0 * np.pi * r ** 3) if world == "3d" else (np.pi * r * r)
        total += unit * magnitude
        pushes += 1
    dv = total * dt / mass
    with open(sys.argv[3], "w") as out:
        out.write("%.9g %.9g %.9g\n" % (dv[0], dv[1], dv[2]))
        out.write("%d\n" % pushes)


main()
