#!/usr/bin/python3
"""Where a particle's sweep meets the flat top face of a box, worked out from the physics worlds'
particle contracts independently of the engine.

  WorldContactReference.py contacts <input> <output>
      input lines: "world 3d|2d", "face <top> <cx> <hx> <cz> <hz>" (the plane y = top over
      |x - cx| <= hx, and |z - cz| <= hz in 3D, normal +y), then "particle sx sy sz ex ey ez r"
      (world start, end and radius of each swept particle).
      output, a line per particle: empty for a miss, else "px py pz nx ny nz ux uy uz", the
      contact point, the normal and the unit direction of the movement (2D: in the xy-plane).

3D: a sphere of 0.849 r is swept from the start along the unit movement over its length plus a
skin of 0.151 r; it touches the plane at the distance t where its centre is 0.849 r above it,
and the contact point is start + unit (t - 0.151 r), a skin short of there.
2D: a circle of r moves in the xy-plane (z stays the start's); the time of impact stops it where
its centre's distance to the box's core (the box without its 0.01 skin) is the target
max(0.005, r + 0.01 - 0.015); the separation there, s = core distance - r - 0.01, pushes the
point out along the normal by min(0.2, max(0, -0.2 (s + 0.005))). The time of impact only meets
its target within a quarter of the 0.005 slop, so only the place across the path is exact.
"""
import sys

import numpy as np

SKIN_3D = 0.151
CORE_3D = 0.849
SKIN_2D = 0.01
SLOP_2D = 0.005


def contact(world, face, start, end, r):
    top, cx, hx, cz, hz = face
    if world == "2d":
        end = end.copy()
        end[2] = start[2]
    movement = end - start
    length = np.linalg.norm(movement)
    if length <= 1e-6:
        return None
    unit = movement / length
    if unit[1] >= 0.0:
        return None
    normal = np.array([0.0, 1.0, 0.0])
    if world == "3d":
        t = (start[1] - top - CORE_3D * r) / -unit[1]
        if t < 0.0 or t > length + SKIN_3D * r:
            return None
        point = start + unit * (t - SKIN_3D * r)
        at = start + unit * t
        if abs(at[0] - cx) > hx or abs(at[2] - cz) > hz:
            return None
        return point, normal, unit
    target = max(SLOP_2D, r + SKIN_2D - 3.0 * SLOP_2D)
    t = (start[1] - top - target) / -unit[1]
    if t < 0.0 or t > length:
        return None
    centre = start + unit * t
    if abs(centre[0] - cx) > hx:
        return None
    separation = (centre[1] - top) - r - SKIN_2D
    correction = min(0.2, max(0.0, -0.2 * (separation + SLOP_2D)))
    return centre + normal * correction, normal, unit


def main():
    command, input_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    if command != "contacts":
        raise SystemExit("unknown command " + command)
    world, face, lines = "3d", None, []
    with open(input_path) as handle:
        for line in handle:
            words = line.split()
            if not words:
                continue
            if words[0] == "world":
                world = words[1]
            elif words[0] == "face":
                face = [float(w) for w in words[1:6]]
            elif words[0] == "particle":
                values = np.array([float(w) for w in words[1:8]], dtype=np.float64)
                answer = contact(world, face, values[0:3], values[3:6], values[6])
                if answer is None:
                    lines.append("")
                else:
                    point, normal, unit = answer
                    lines.append(" ".join("%.9g" % v for v in list(point) + list(normal) + list(unit)))
    with open(output_path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
