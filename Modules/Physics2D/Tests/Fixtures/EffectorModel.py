#!/usr/bin/env python3
"""An independent NumPy model of the effectors' force laws in the fixed step: prints
"<row> <numbers...>" for each row of the table below, which the C++ tests build as scenes with
the same inputs and read after the given number of frames.

The frame: the solver step integrates the forces the effectors added after the previous step
(v += h F / m, w += h T / I, then the accumulators are cleared), then the effectors run: forces
go into the accumulators, drag and impulses change the velocities at once. A contact begins in
the first step, so the first frame's forces show in the second frame's velocities. Step
h = 0.02, no gravity unless a row says so. The variation draw is Marsaglia's xorshift128 seeded
with 0 (words 0, 1, 0x6C078966, 0x714ACB3F), r = (low 23 bits of the new word) times the float
of bits 0x34000001, one draw per effector update.

Rows (v as x y, w in radians per second):
  area_rotated        area angle 0 local, effector turned 90 degrees, magnitude 10, m = 2: v after 3 frames
  area_global         the same with the global angle 30: v after 3 frames
  area_variation      magnitude 10, variation 4, angle 0, m = 2: v after 4 frames
  area_three_shapes   three touching unit boxes at x 0, 1, 2 and one apart at -3 (centre of mass 0),
                      angle 90 global, magnitude 10, m = 2, I = 0.5, force target collider:
                      v and w after 2 frames (the union of the three boxes is centred at x 1)
  area_centre         the same with force target rigidbody: v and w after 2 frames
  area_drag           v (5, 0), w 2, magnitude 0, drag 1, angular drag 0.5: v and w after 3 frames
  point_<mode>_<d>_<scale>  magnitude -10, body at distance d along +x from the effector's
                      transform, m = 1: v after 2 frames
  point_unit          mode 5 (no falloff), magnitude -10, distance 4: v after 2 frames
  surface_speed       speed 2, scale 0.1, a box at rest on top: tangential speed after 1 frame
  surface_variation   speed 2, variation 1, scale 0.1: tangential speed after 1 frame
  buoy_<case>         the buoyancy force (x y) and torque the effector adds in the first frame, the body
                      (mass 1, gravity scale 1, gravity (0, -9.81)) starting with the velocity that
                      cancels its first gravity step, so that it sits where it started (turned by
                      h w and moved by h v.x when those are set); the fluid is below y = 0 (y = 0.25
                      for the scaled case). The submerged part comes from clipping the shape
                      (Sutherland-Hodgman against the half plane, shoelace area and centroid) or from
                      the circular segment's closed form.
  constant_<case>     a constant force added before every step (so the first step integrates it), body
                      of mass 2 and inertia 0.5: v after 3 frames for force (2, 0), for the relative
                      force (1, 0) on a body turned 90 degrees, and w for the torque 90 (in degrees,
                      applied times 0.017453292)
"""

import numpy as np

STEP = 0.02
MASK = 0xFFFFFFFF


class Xorshift:
    def __init__(self):
        self.x, self.y, self.z, self.w = 0, 1, 0x6C078966, 0x714ACB3F

    def draw(self):
        t = (self.x ^ (self.x << 11)) & MASK
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & MASK
        scale = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]
        return float(np.float32(self.w & 0x7FFFFF) * scale)


def direction(degrees):
    r = np.radians(degrees)
    return np.array([np.cos(r), np.sin(r)])


def rotation_of(degrees):
    r = np.radians(degrees)
    return np.array([[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]])


def constant_force(force, mass, frames):
    """Velocity after the frames under a force applied from the first frame's update on."""
    return (frames - 1) * STEP * np.asarray(force) / mass


GRAVITY = np.array([0.0, -9.81])


def clip_below(points, level):
    """The part of a convex polygon below y = level (Sutherland-Hodgman)."""
    result = []
    for i in range(len(points)):
        a, b = points[i], points[(i + 1) % len(points)]
        a_in, b_in = a[1] < level, b[1] < level
        if a_in:
            result.append(a)
        if a_in != b_in:
            t = (level - a[1]) / (b[1] - a[1])
            result.append(a + t * (b - a))
    return result


def polygon_area_centroid(points):
    area, centre = 0.0, np.zeros(2)
    for i in range(len(points)):
        a, b = points[i], points[(i + 1) % len(points)]
        cross = a[0] * b[1] - a[1] * b[0]
        area += cross / 2.0
        centre += (a + b) * cross / 6.0
    return area, centre / area


def box_points(position, degrees, half):
    r = np.radians(degrees)
    rot = np.array([[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]])
    corners = [np.array([-half[0], -half[1]]), np.array([half[0], -half[1]]), np.array([half[0], half[1]]), np.array([-half[0], half[1]])]
    return [np.asarray(position) + rot @ c for c in corners]


def circle_segment(centre, radius, level):
    """Area and centroid of the part of a circle below y = level."""
    d = level - centre[1]
    if d >= radius:
        return np.pi * radius * radius, np.asarray(centre)
    h = centre[1] - level  # distance of the centre above the line
    alpha = 2.0 * np.arccos(h / radius)
    area = radius * radius * (alpha - np.sin(alpha)) / 2.0
    offset = 4.0 * radius * np.sin(alpha / 2.0) ** 3 / (3.0 * (alpha - np.sin(alpha)))
    return area, np.array([centre[0], centre[1] - offset])


def buoyancy(area, centroid, centre, velocity, spin, density=2.0, linear_drag=0.0, angular_drag=0.0, inertia=1.0 / 6.0, flow=(0.0, 0.0), mass=1.0):
    relative = np.array([velocity[0] - spin * (centroid[1] - centre[1]), velocity[1] + spin * (centroid[0] - centre[0])])
    k = min(mass / STEP, linear_drag * area)
    force = np.asarray(flow) * area - density * area * GRAVITY * 1.0 - relative * k
    lever = centroid - np.asarray(centre)
    torque = lever[0] * force[1] - lever[1] * force[0]
    k_angular = min(inertia / STEP, angular_drag * area)
    return [force[0], force[1], torque - spin * k_angular]


def main():
    rows = []
    rows.append(("area_rotated", constant_force(10.0 * direction(0.0 + 90.0), 2.0, 3)))
    rows.append(("area_global", constant_force(10.0 * direction(30.0), 2.0, 3)))

    random = Xorshift()
    v = np.zeros(2)
    for _ in range(3):
        v = v + STEP * (10.0 + 4.0 * random.draw()) * direction(0.0) / 2.0
    rows.append(("area_variation", v))

    force = 10.0 * direction(90.0)
    # The touching boxes span -0.5..2.5 (skin radius on both sides), centred at x = 1.
    lever = np.array([1.0, 0.0])
    torque = lever[0] * force[1] - lever[1] * force[0]
    rows.append(("area_three_shapes", list(constant_force(force, 2.0, 2)) + [STEP * torque / 0.5]))
    rows.append(("area_centre", list(constant_force(force, 2.0, 2)) + [0.0]))

    v, w = np.array([5.0, 0.0]), 2.0
    for _ in range(3):
        v, w = v / (1.0 + 1.0 * STEP), w / (1.0 + 0.5 * STEP)
    rows.append(("area_drag", list(v) + [w]))

    for mode, distance, scale in ((0, 4.0, 1.0), (1, 4.0, 1.0), (2, 4.0, 1.0), (2, 0.5, 1.0), (1, 4.0, 0.5), (2, 4.0, 2.0)):
        scaled = max(distance * scale, 1.0)
        magnitude = -10.0 / (1.0, scaled, scaled * scaled)[mode]
        rows.append(("point_%d_%g_%g" % (mode, distance, scale), constant_force([magnitude, 0.0], 1.0, 2)))
    rows.append(("point_unit", constant_force([1.0, 0.0], 1.0, 2)))

    # One impulse closes the scale's fraction of the gap to the target speed.
    rows.append(("surface_speed", [(2.0 - 0.0) * 0.1]))
    random = Xorshift()
    rows.append(("surface_variation", [(2.0 + 1.0 * random.draw() - 0.0) * 0.1]))

    def box(name, position, degrees=0.0, spin=0.0, vx=0.0, level=0.0, **law):
        turned = degrees + np.degrees(STEP * spin)
        at = np.array([position[0] + STEP * vx, position[1]])
        area, centroid = polygon_area_centroid(clip_below(box_points(at, turned, (0.5, 0.5)), level))
        rows.append((name, buoyancy(area, centroid, at, (vx, 0.0), spin, **law)))

    box("buoy_box_half", (0.0, 0.0))
    box("buoy_box_rotated", (0.0, 0.1), 30.0)
    box("buoy_box_full", (0.0, -3.0))
    box("buoy_drag", (0.0, 0.0), 0.0, 2.0, 1.0, linear_drag=5.0, angular_drag=5.0)
    flow = Xorshift()
    magnitude = 3.0 + 1.0 * flow.draw()
    box("buoy_flow", (0.0, 0.0), density=0.0, flow=magnitude * direction(30.0))
    box("buoy_scaled", (0.0, 0.0), level=0.25)
    for name, y in (("buoy_circle_full", -3.0), ("buoy_circle_line", 0.0), ("buoy_circle_part", 0.2)):
        area, centroid = circle_segment((0.0, y), 0.5, 0.0)
        rows.append((name, buoyancy(area, centroid, (0.0, y), (0.0, 0.0), 0.0)))
    # A capsule partly under uses the rectangle around it: 1 wide, 2 long, half under.
    area, centroid = polygon_area_centroid(clip_below(box_points((0.0, 0.0), 0.0, (0.5, 1.0)), 0.0))
    rows.append(("buoy_capsule", buoyancy(area, centroid, (0.0, 0.0), (0.0, 0.0), 0.0)))

    rows.append(("constant_force", 3 * STEP * np.array([2.0, 0.0]) / 2.0))
    rows.append(("constant_relative", 3 * STEP * (rotation_of(90.0) @ np.array([1.0, 0.0])) / 2.0))
    rows.append(("constant_torque", [3 * STEP * (90.0 * 0.017453292) / 0.5]))

    for name, values in rows:
        print(name, " ".join("%.9g" % value for value in values))


if __name__ == "__main__":
    main()
