#!/usr/bin/python3
"""A double-precision model of a dynamic body's mass computation with its owner's settings.

The steps: sum the mass data of the massive fixtures (sensors and zero density left out); no
mass gives 1; an owner with automatic mass clamps the sum to [1e-4, 1e6] and stores it; the
body's mass is the owner's; the inertia about the centre is the sum less M·|L|², at least
1.1920929e-7, scaled by owner mass / M, or the owner's own, or 1 without massive fixtures, or 0
under fixed rotation; an explicit centre replaces L; moving the centre adds w × shift to the
velocity. Without an owner the computed mass stands.

Lines: "<case> <inputs> <outputs>":
  inputs: px py angle vx vy w fixed owner automatic ownerMass hasInertia inertia hasCenter cx cy n,
          then n fixtures of eight numbers: kind (0 circle, 1 box) density sensor and five
          parameters (circle: r x y 0 0; box: hx hy x y angle)
  outputs: mass invMass I invI localx localy centerx centery vx vy storedMass
"""
import math

import numpy as np

EPSILON = 1.1920929e-7
rng = np.random.default_rng(2961)


def circle_mass(density, r, x, y):
    m = density * math.pi * r * r
    return m, np.array([x, y]), m * (0.5 * r * r + x * x + y * y)


def box_mass(density, hx, hy, x, y, angle):
    m = density * 4.0 * hx * hy
    c = np.array([x, y])
    return m, c, m * ((hx * hx + hy * hy) / 3.0 + c @ c)


def model(case):
    total, inertia, L = 0.0, 0.0, np.zeros(2)
    for kind, density, sensor, a, b, c, d, e in case["fixtures"]:
        if density == 0.0 or sensor:
            continue
        m, center, I = circle_mass(density, a, b, c) if kind == 0 else box_mass(density, a, b, c, d, e)
        total += m
        L += m * center
        inertia += I
    if total > 0.0:
        L /= total
    else:
        total = 1.0
    stored = case["ownerMass"]
    if case["owner"]:
        if case["automatic"]:
            total = min(max(total, 1e-4), 1e6)
            stored = total
        mass = stored
    else:
        mass = total
    if case["fixed"]:
        I = 0.0
    elif case["owner"] and case["hasInertia"]:
        I = case["inertia"]
    elif inertia > 0.0:
        I = max(inertia - total * (L @ L), EPSILON) * (mass / total)
    else:
        I = 1.0
    if case["owner"] and case["hasCenter"]:
        L = np.array(case["center"], dtype=float)
    angle = case["angle"]
    rot = np.array([[math.cos(angle), -math.sin(angle)], [math.sin(angle), math.cos(angle)]])
    old = np.array(case["position"], dtype=float)
    center = rot @ L + old
    shift = center - old
    w = case["w"]
    v = np.array(case["v"], dtype=float) + np.array([-w * shift[1], w * shift[0]])
    inv_mass = 1.0 / mass if mass > 0 else 0.0
    inv_i = 1.0 / I if I > 0 else 0.0
    return [mass, inv_mass, I, inv_i, L[0], L[1], center[0], center[1], v[0], v[1], stored]


def case(name, fixtures, owner=True, automatic=False, ownerMass=1.0, hasInertia=False, inertia=0.0, hasCenter=False,
         center=(0.0, 0.0), fixed=False, position=(1.0, 2.0), angle=0.3, v=(0.5, -0.25), w=2.0):
    return dict(name=name, fixtures=fixtures, owner=owner, automatic=automatic, ownerMass=ownerMass, hasInertia=hasInertia,
                inertia=inertia, hasCenter=hasCenter, center=center, fixed=fixed, position=position, angle=angle, v=v, w=w)


def circle(density, r, x, y, sensor=0):
    return (0, density, sensor, r, x, y, 0.0, 0.0)


def box(density, hx, hy, x, y, angle, sensor=0):
    return (1, density, sensor, hx, hy, x, y, angle)


cases = [
    # 2e6 of circle off the origin: the clamp to 1e6 also enters the inertia's shift term.
    case("automatic_clamped_high", [circle(2e6 / math.pi, 1.0, 0.5, 0.0)], automatic=True),
    case("automatic_clamped_low", [circle(1e-6 / math.pi, 1.0, 0.0, 0.5)], automatic=True),
    case("automatic_in_range", [box(3.0, 0.5, 0.25, 0.2, -0.1, 0.0), circle(1.0, 0.3, -0.4, 0.6)], automatic=True),
    # Two boxes of mass 1 under an owner mass of 5: inertia × 2.5.
    case("owner_mass_five", [box(1.0, 0.5, 0.5, 1.0, 0.0, 0.0), box(1.0, 0.5, 0.5, -0.5, 0.5, 0.0)], ownerMass=5.0),
    case("sensors_and_zero_density_ignored",
         [box(1.0, 0.5, 0.5, 1.0, 0.0, 0.0), circle(9.0, 2.0, 3.0, 3.0, sensor=1), box(0.0, 4.0, 4.0, -2.0, 0.0, 0.0),
          box(1.0, 0.5, 0.5, -0.5, 0.5, 0.0)], ownerMass=5.0),
    case("no_massive_fixture", [circle(0.0, 1.0, 1.0, 1.0), box(2.0, 1.0, 1.0, 0.0, 0.0, 0.0, sensor=1)], ownerMass=3.0),
    case("no_massive_fixture_automatic", [], automatic=True, ownerMass=3.0),
    case("no_massive_fixture_explicit_inertia", [], ownerMass=3.0, hasInertia=True, inertia=0.25),
    case("explicit_inertia", [box(2.0, 1.0, 0.5, 0.3, 0.3, 0.0)], automatic=True, hasInertia=True, inertia=7.0),
    case("explicit_centre_shifts_velocity", [box(2.0, 1.0, 0.5, 0.3, 0.3, 0.0)], automatic=True, hasCenter=True,
         center=(-1.5, 0.75), w=3.0),
    case("fixed_rotation", [box(2.0, 1.0, 0.5, 0.3, 0.3, 0.0), circle(1.0, 0.5, -1.0, 0.0)], automatic=True, fixed=True),
    case("fixed_rotation_ignores_explicit_inertia", [box(2.0, 1.0, 0.5, 0.3, 0.3, 0.0)], ownerMass=4.0, fixed=True,
         hasInertia=True, inertia=7.0),
    # A speck: the inertia about its centre is raised to the float epsilon.
    case("inertia_floor", [circle(1.0, 1e-4, 0.0, 0.0)], automatic=True),
    case("without_owner", [circle(2e6 / math.pi, 1.0, 0.5, 0.0), box(1.0, 0.5, 0.5, -1.0, 0.0, 0.0)], owner=False),
    case("without_owner_no_mass", [circle(0.0, 1.0, 1.0, 1.0)], owner=False),
]
for k in range(6):
    fixtures = []
    for _ in range(int(rng.integers(1, 6))):
        if rng.random() < 0.5:
            fixtures.append(circle(float(rng.uniform(0.1, 5.0)), float(rng.uniform(0.1, 1.0)), *map(float, rng.uniform(-2, 2, 2))))
        else:
            fixtures.append(box(float(rng.uniform(0.1, 5.0)), *map(float, rng.uniform(0.1, 1.0, 2)), *map(float, rng.uniform(-2, 2, 2)), 0.0))
    cases.append(case("random_%d" % k, fixtures, automatic=bool(k % 2), ownerMass=float(rng.uniform(0.5, 10.0)),
                      angle=float(rng.uniform(-3, 3)), w=float(rng.uniform(-4, 4))))

for c in cases:
    values = [c["position"][0], c["position"][1], c["angle"], c["v"][0], c["v"][1], c["w"], int(c["fixed"]), int(c["owner"]),
              int(c["automatic"]), c["ownerMass"], int(c["hasInertia"]), c["inertia"], int(c["hasCenter"]), c["center"][0],
              c["center"][1], len(c["fixtures"])]
    for f in c["fixtures"]:
        values.extend(f)
    values.extend(model(c))
    print(c["name"], " ".join(repr(float(v)) for v in values))
