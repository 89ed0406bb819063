#!/usr/bin/python3
"""The particles scene as its rules predict it, from the scene file alone (never from the game).

    particles_model.py <SampleScene.json> <scene> <frame> <width> <height> <out JSON> [--seed-offset N] [--control <png>]

At the scene's frame k (counted from its load, 1/captureFramerate s a frame):
- The system plays from the scene's frame 1 (its game object woken then). Each frame's time
  dt is simulated in n = ceil(dt / MAXIMUM_PARTICLE_STEP) equal steps (the time manager's
  maximum particle time step, its default), each ageing and moving the particles before it
  emits; the burst fires at the end of the first step and its particles age through every later
  one: age = (n k - 1) x dt / n. Each particle's place on the sphere's surface and its direction come from
  the shape's four xorshift128 lanes seeded with the system's seed (the shape module's placement,
  Modules/ParticleSystem/Tests/Fixtures/shape_reference.py), four particles a group; it moves
  along its direction at the start speed (no gravity, no other motion): p = emitter + r u +
  u speed age. Its colour is white times the colour over lifetime at age / lifetime, its sheet
  frame floor(curve(age / lifetime) x tiles) (frame 0 the sheet's top-left tile, row by row),
  and its billboard the view-aligned square of the start size about p (the camera's right and
  up axes).
- The line: its points; its width and colour at the fraction of its length, the strip facing
  the camera.
- The trail: the cube at startAngle + j x degreesPerFrame in its j-th frame, one point recorded a
  frame once the frame's Update has moved it (the points further apart than the minimum vertex
  distance), stamped with the frame's time and dropped once older than the trail's time. The
  picture of frame k shows the points of frames up to k; a script's LateUpdate at frame k reads
  those recorded up to frame k - 1 (recording follows LateUpdate). Its colour runs from the head
  (the newest point, 0) to the tail (1) by length.

- The trigger zone (when the entry has one): a box of its size about its centre, which the
  trigger module tests every step: a particle is inside when its sphere of radius startSize / 2
  swept over the step (from p - velocity x step to p) touches the box. Its lists of the frame,
  handed to the system's script in one "OnParticleTrigger" after the frame's steps: inside as
  the last step left it, entering (inside now, not at the step before) and leaving (the other way)
  gathered over the frame's steps, each step's in emission order. A sphere within
  TRIGGER_MARGIN of touching at some step makes the model refuse the zone (its answer would
  hang on rounding).

The JSON holds, in picture pixels (x right, y down), each particle's quad, colour and frame, the
line's and the trail's centre points with their half widths and colours, the cube's box, the
background, and the values the game's log is held to (each particle's position, size, colour
bytes and age as scripts read them, the line's positions, the trail's points oldest first, the trigger messages of the frames up to the
picture's: each list's particle indices and places). --seed-offset adds to the seed (a control that must fail); --control writes a
picture the model rasterises itself (background, strips, quads, the cube grey).
"""

import argparse
import json
import math
import os
import sys
import zlib
import struct

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "..", "..", "Modules", "ParticleSystem", "Tests", "Fixtures")
sys.path.insert(0, os.path.abspath(FIXTURES))
import shape_reference  # noqa: E402

sys.path.insert(0, os.path.abspath(os.path.join(HERE, "..", "..")))
from screenshot_rays import rotation_matrix  # noqa: E402


# The time manager's default maximum particle time step, which the game keeps.
MAXIMUM_PARTICLE_STEP = 0.03


class ModelError(Exception):
    pass


# How near touching a swept sphere may come to the trigger zone before the model refuses it.
TRIGGER_MARGIN = 1e-3


def entry_of(description, name):
    for entry in description.get("scenes", []):
        if entry.get("name") == name:
            if "particles" not in entry:
                raise ModelError("the scene %s holds no \"particles\"" % name)
            return entry
    raise ModelError("the scene file lists no scene %s" % name)


class Camera:
    def __init__(self, camera, width, height):
        self.position = np.array(camera["position"], dtype=float)
        self.axes = rotation_matrix(camera["rotation"])
        self.tan_half = math.tan(math.radians(camera["fieldOfView"]) / 2.0)
        self.width, self.height = width, height

    def project(self, point):
        local = self.axes.T @ (np.asarray(point, dtype=float) - self.position)
        aspect = self.width / self.height
        return [float((local[0] / (local[2] * self.tan_half * aspect) + 1.0) / 2.0 * self.width),
                float((1.0 - local[1] / (local[2] * self.tan_half)) / 2.0 * self.height)]


def lerp_keys(keys, t, size):
    """Keys [time, v0, ...] evaluated linearly at t, clamped at the ends."""
    if t <= keys[0][0]:
        return list(keys[0][1:1 + size])
    for a, b in zip(keys, keys[1:]):
        if t <= b[0]:
            f = (t - a[0]) / (b[0] - a[0])
            return [a[1 + i] + (b[1 + i] - a[1 + i]) * f for i in range(size)]
    return list(keys[-1][1:1 + size])


def sphere_burst(seed, count, radius):
    """Each particle's offset and direction from the shape's lanes (sphere surface)."""
    case = {"seed": seed & 0xFFFFFFFF, "count": count, "type": 0, "mode": 0, "radius": radius, "arc": 360.0, "spread": 0.0,
            "angle": 0.0, "length": 0.0, "thickness": 0.0, "donut": 0.0, "box": [0.0, 0.0, 0.0], "rdir": 0.0, "sph": 0.0,
            "rpos": 0.0, "now": 0.0, "before": 0.0, "step": 0.0, "offset": 0.0, "batch": 0}
    placed = []
    for line in shape_reference.place(case):
        values = [float(v) for v in line.split()]
        placed.append((values[0:3], values[3:6]))
    return placed


def age_at(entry, frame):
    """The burst's age in the picture of the scene's frame (0 before its first frame)."""
    dt = 1.0 / entry["particles"]["captureFramerate"]
    steps = math.ceil(dt / MAXIMUM_PARTICLE_STEP)
    return max(0.0, (steps * frame - 1) * dt / steps)


def logged_particles(entry, frame, seed_offset):
    """What a script reads of the particles in LateUpdate of the scene's frame: the system's
    update of that frame has run by then (reading the particles waits for it), so they are the
    picture's. Each particle's position, current size, current colour (bytes of white times the
    colour over lifetime) and age, in emission order."""
    system = entry["particles"]["system"]
    age = age_at(entry, frame)
    colour = lerp_keys(system["colorOverLifetime"], age / system["startLifetime"], 3)
    emitter = np.array(system["position"], dtype=float)
    out = []
    for offset, direction in sphere_burst(system["seed"] + seed_offset, system["burstCount"], system["shapeRadius"]):
        position = emitter + np.array(offset) + np.array(direction) * system["startSpeed"] * age
        out.append({"position": [float(v) for v in position], "size": system["startSize"],
                    "color": [round(255 * c) for c in colour] + [255], "age": age})
    return out


def segment_box_distance(a, b, low, high):
    """The distance from the segment a-b to the box [low, high] (convex along the segment)."""
    def distance(t):
        p = a + (b - a) * t
        return float(np.linalg.norm(p - np.clip(p, low, high)))
    lo, hi = 0.0, 1.0
    for _ in range(100):
        m1, m2 = lo + (hi - lo) / 3.0, hi - (hi - lo) / 3.0
        if distance(m1) < distance(m2):
            hi = m2
        else:
            lo = m1
    return min(distance(0.0), distance(1.0), distance((lo + hi) / 2.0))


def trigger_messages(entry, frames, seed_offset):
    """The trigger lists of each frame 1..frames: [{"inside": [[index, place], ...], "enter":
    ..., "exit": ...}], places at the frame's end."""
    zone = entry["particles"].get("trigger")
    if zone is None:
        return []
    system = entry["particles"]["system"]
    dt = 1.0 / entry["particles"]["captureFramerate"]
    steps = math.ceil(dt / MAXIMUM_PARTICLE_STEP)
    step = dt / steps
    centre, size = np.array(zone["center"], dtype=float), np.array(zone["size"], dtype=float)
    low, high = centre - size / 2.0, centre + size / 2.0
    radius = system["startSize"] / 2.0
    emitter = np.array(system["position"], dtype=float)
    burst = [(np.array(o), np.array(d)) for o, d in sphere_burst(system["seed"] + seed_offset, system["burstCount"], system["shapeRadius"])]
    speed = system["startSpeed"]
    before = [False] * len(burst)
    messages = []
    for k in range(1, frames + 1):
        enter, leave = [], []
        for j in range(1, steps + 1):
            age = (steps * (k - 1) + j - 1) * step
            now = []
            for i, (offset, direction) in enumerate(burst):
                p = emitter + offset + direction * speed * age
                d = segment_box_distance(p - direction * speed * step, p, low, high)
                if abs(d - radius) < TRIGGER_MARGIN:
                    raise ModelError("particle %d comes within %g of touching the trigger zone at frame %d" % (i, TRIGGER_MARGIN, k))
                now.append(d <= radius)
            if k == 1 and j == 1 and any(now):
                raise ModelError("the burst touches the trigger zone in the step it is emitted")
            enter += [i for i in range(len(burst)) if now[i] and not before[i]]
            leave += [i for i in range(len(burst)) if before[i] and not now[i]]
            before = now
        age = age_at(entry, k)
        place = lambda i: [float(v) for v in emitter + burst[i][0] + burst[i][1] * speed * age]  # noqa: E731
        messages.append({name: [[i, place(i)] for i in listed]
                         for name, listed in (("inside", [i for i in range(len(burst)) if before[i]]), ("enter", enter), ("exit", leave))})
    return messages


def particles(entry, frame, camera, seed_offset):
    p = entry["particles"]
    system = p["system"]
    age = age_at(entry, frame)
    sheet = system["sheet"]
    tiles = sheet["tilesX"] * sheet["tilesY"]
    t = age / system["startLifetime"]
    if t >= 1.0:
        raise ModelError("the particles die before the scene's frame %d" % frame)
    colour = lerp_keys(system["colorOverLifetime"], t, 3)
    curve = lerp_keys([[k[0], k[1]] for k in sheet["frameCurve"]], t, 1)[0]
    sheet_frame = min(tiles - 1, max(0, int(math.floor(curve * tiles))))
    tile = sheet["colors"][sheet_frame]
    # The texel's bytes times the vertex colour's bytes.
    texel = [round(255 * c) / 255.0 for c in tile]
    vertex = [round(255 * c) / 255.0 for c in colour]
    expected = [round(255 * texel[i] * vertex[i]) for i in range(3)]
    emitter = np.array(system["position"], dtype=float)
    right, up = camera.axes[:, 0], camera.axes[:, 1]
    half = system["startSize"] / 2.0
    out = []
    for offset, direction in sphere_burst(system["seed"] + seed_offset, system["burstCount"], system["shapeRadius"]):
        position = emitter + np.array(offset) + np.array(direction) * system["startSpeed"] * age
        corners = [position + right * (sx * half) + up * (sy * half) for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
        out.append({"position": [float(v) for v in position], "size": system["startSize"], "color": [float(c) for c in colour] + [1.0],
                    "frame": sheet_frame, "quad": [camera.project(c) for c in corners], "expected": expected})
    return out


def strip_points(points, widths, colours, camera, head_first):
    """A polyline's centre points in the picture with their half widths (pixels, across the
    strip) and colours by the fraction of its length (from the first point, or from the last
    when head_first names the last point the head)."""
    points = [np.array(p, dtype=float) for p in points]
    lengths = [0.0]
    for a, b in zip(points, points[1:]):
        lengths.append(lengths[-1] + float(np.linalg.norm(b - a)))
    total = lengths[-1] if lengths[-1] > 0 else 1.0
    out = []
    for i, p in enumerate(points):
        t = lengths[i] / total
        if head_first:
            t = 1.0 - t
        width = widths(t)
        tangent = (points[min(i + 1, len(points) - 1)] - points[max(i - 1, 0)])
        to_camera = camera.position - p
        across = np.cross(tangent, to_camera)
        across = across / np.linalg.norm(across)
        centre = camera.project(p)
        edge = camera.project(p + across * width / 2.0)
        colour = lerp_keys(colours, t, 3)
        out.append({"center": centre, "halfWidth": float(math.hypot(edge[0] - centre[0], edge[1] - centre[1])),
                    "color": [round(255 * c) for c in colour]})
    return out


def trail_positions(trail, frames, dt):
    """The cube's place at frame j (1-based), in float32 as the script makes it."""
    f32 = np.float32
    out = {}
    for j in range(0, frames + 1):
        angle = f32((f32(trail["startAngle"]) + f32(j) * f32(trail["degreesPerFrame"])) * f32(math.pi / 180.0))
        c = [f32(v) for v in trail["center"]]
        r = f32(trail["radius"])
        out[j] = [float(c[0] + f32(math.cos(angle)) * r), float(c[1] + f32(math.sin(angle)) * r), float(c[2])]
    return out


def recorded_trail(trail, upto, dt, positions):
    """The points recorded through frame upto, oldest first, as the expiry at that frame leaves them."""
    kept = []
    for j in range(1, upto + 1):
        p = positions[j]
        if kept:
            d = np.array(p) - np.array(kept[-1][1])
            if float(d @ d) <= trail["minVertexDistance"] ** 2:
                continue
        kept.append((j, p))
    now = upto * dt
    return [(j, p) for j, p in kept if not now > j * dt + trail["time"]]


def cube_box(trail, position, camera):
    s = trail["cubeSize"]
    corners = [camera.project(np.array(position) + np.array([x, y, z]) * s * math.sqrt(3.0))
               for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    return [min(xs), min(ys), max(xs), max(ys)]


def model(description, name, frame, width, height, seed_offset=0):
    entry = entry_of(description, name)
    camera = Camera(entry["camera"], width, height)
    p = entry["particles"]
    dt = 1.0 / p["captureFramerate"]
    line = p["line"]
    widths = lambda t: lerp_keys(line["widths"], t, 1)[0]  # noqa: E731
    trail = p["trail"]
    positions = trail_positions(trail, frame, dt)
    drawn = recorded_trail(trail, frame, dt, positions)
    logged = recorded_trail(trail, frame - 1, dt, positions)
    background = [round(255 * c) for c in entry["camera"]["background"][:3]]
    return {
        "scene": name, "frame": frame, "width": width, "height": height, "background": background,
        "particles": particles(entry, frame, camera, seed_offset),
        "line": strip_points(line["points"], widths, line["colors"], camera, False),
        "trail": strip_points([q for _, q in drawn], lambda t: trail["width"], trail["colors"], camera, True),
        "cube": cube_box(trail, positions[frame], camera),
        "logged": {"line": [list(map(float, q)) for q in line["points"]], "trail": [q for _, q in logged],
                   "particles": logged_particles(entry, frame, seed_offset),
                   "trigger": trigger_messages(entry, frame, seed_offset)},
    }


def convex_distance(polygon, x, y):
    """Signed distance of (x, y) from a convex polygon's outline: above 0 inside."""
    inside = float("inf")
    n = len(polygon)
    area = sum(polygon[i][0] * polygon[(i + 1) % n][1] - polygon[(i + 1) % n][0] * polygon[i][1] for i in range(n))
    sign = 1.0 if area > 0 else -1.0
    for i in range(n):
        (x0, y0), (x1, y1) = polygon[i], polygon[(i + 1) % n]
        ex, ey = x1 - x0, y1 - y0
        length = math.hypot(ex, ey)
        d = sign * (ex * (y - y0) - ey * (x - x0)) / length
        inside = min(inside, d)
    return inside


def segment_distance(a, b, x, y):
    """Distance of (x, y) from the segment a-b and the fraction along it of its nearest point."""
    ax, ay = a
    bx, by = b
    ex, ey = bx - ax, by - ay
    length2 = ex * ex + ey * ey
    f = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / length2))
    return math.hypot(x - (ax + ex * f), y - (ay + ey * f)), f


def strip_at(strip, x, y):
    """(distance from the strip's centre line less its half width there, colour there)."""
    best = (float("inf"), None)
    for a, b in zip(strip, strip[1:]):
        d, f = segment_distance(a["center"], b["center"], x, y)
        half = a["halfWidth"] + (b["halfWidth"] - a["halfWidth"]) * f
        colour = [a["color"][i] + (b["color"][i] - a["color"][i]) * f for i in range(3)]
        if d - half < best[0]:
            best = (d - half, colour)
    return best


def rasterise(predicted):
    """The picture the model predicts (rows top first), the cube grey."""
    width, height = predicted["width"], predicted["height"]
    image = np.zeros((height, width, 3), dtype=np.uint8)
    image[:, :] = predicted["background"]
    for y in range(height):
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            for strip in (predicted["line"], predicted["trail"]):
                d, colour = strip_at(strip, px, py)
                if d < 0:
                    image[y, x] = [int(round(c)) for c in colour]
            for particle in predicted["particles"]:
                if convex_distance(particle["quad"], px, py) > 0:
                    image[y, x] = particle["expected"]
            x0, y0, x1, y1 = predicted["cube"]
            if x0 <= px <= x1 and y0 <= py <= y1:
                image[y, x] = [128, 128, 128]
    return image


def write_png(path, image):
    height, width = image.shape[:2]
    raw = b"".join(b"\x00" + image[y].tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scene_file")
    parser.add_argument("scene")
    parser.add_argument("frame", type=int)
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("out")
    parser.add_argument("--seed-offset", type=int, default=0)
    parser.add_argument("--control")
    options = parser.parse_args(arguments)
    try:
        with open(options.scene_file) as handle:
            description = json.load(handle)
        predicted = model(description, options.scene, options.frame, options.width, options.height, options.seed_offset)
    except (OSError, ValueError, KeyError, TypeError, ModelError) as error:
        print("particles_model: %s: the model cannot run: %s" % (options.scene, error), file=sys.stderr)
        return 1
    with open(options.out, "w") as handle:
        json.dump(predicted, handle, indent=1)
    if options.control:
        write_png(options.control, rasterise(predicted))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
