#!/usr/bin/env python3
"""The mass rule of a dynamic 2D body, from closed-form box moments (NumPy, float64).

    MassModel.py auto stored_mass has_inertia inertia has_center center_x center_y box ...

each box "w,h,cx,cy,density,sensor" in body space, axis-aligned. Prints the body's mass, its
inertia about the centre of mass, the centre (x y) and the component's stored mass afterwards.

The fixtures that count are the non-sensor ones of non-zero density; their summed mass decides
the centre (origin and mass 1 when there is none). Automatic mass stores the summed mass,
clamped to 0.0001..1,000,000, as the component's mass. The body's mass is the stored mass; the
inertia about the centre is the explicit one when given, else the fixtures' (moved to the
centre, at least 2^-23) scaled by stored mass over summed mass, else 1 without fixture inertia.
"""

import sys

import numpy as np


def main(arguments):
    auto = arguments[0] == "1"
    stored_mass = float(arguments[1])
    has_inertia = arguments[2] == "1"
    inertia = float(arguments[3])
    has_center = arguments[4] == "1"
    explicit_center = np.array([float(arguments[5]), float(arguments[6])])
    mass_sum = 0.0
    moment = np.zeros(2)
    origin_inertia = 0.0
    for box in arguments[7:]:
        w, h, cx, cy, density, sensor = (float(value) for value in box.split(","))
        if sensor != 0.0 or density == 0.0:
            continue
        m = density * w * h
        c = np.array([cx, cy])
        mass_sum += m
        moment += m * c
        origin_inertia += m * (w * w + h * h) / 12.0 + m * c.dot(c)
    center = moment / mass_sum if mass_sum > 0.0 else np.zeros(2)
    total = mass_sum if mass_sum > 0.0 else 1.0
    if auto:
        stored_mass = min(max(total, 0.0001), 1000000.0)
    if origin_inertia > 0.0:
        about_center = max(origin_inertia - total * center.dot(center), 2.0 ** -23)
        body_inertia = inertia if has_inertia else about_center * stored_mass / total
    else:
        body_inertia = inertia if has_inertia else 1.0
    if has_center:
        center = explicit_center
    print("%.17g %.17g %.17g %.17g %.17g" % (stored_mass, body_inertia, center[0], center[1], stored_mass))


if __name__ == "__main__":
    main(sys.argv[1:])
