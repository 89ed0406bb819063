"""The reflections' model for the screenshot checker, a rule for the whole picture: a mirror sphere
inside a room of six walls, which one or two realtime probes captured when the scene woke, the
sphere showing per probe the wall the reflected direction leaves the room through, mixed by the
blend of the probes' boxes; with a ground, cubes or lights, a lit mirror scene drawn by an HDR
camera, its sphere showing what the one probe rendered of the lit scene (README.md).
"""

import numpy as np

from screenshot_compare import (MINIMUM_DRAWN_PROBES, MINIMUM_GROUND_PROBES, MINIMUM_LISTED_CUBE_PROBES, MINIMUM_SHADOWED_PROBES,
                                finish_report, scaled_minimum)
from screenshot_rays import (BACKGROUND, GROUND, MINIMUM_OVERLAY_PROBES, NEIGHBOUR_OFFSETS, PROBE_STEP, SHADOWED, TOLERANCE, UNDECIDED, Box,
                             room_walls)

# A mirror sphere's scene: probes on the sphere and on the walls, and the walls its reflection shows.
MINIMUM_MIRROR_PROBES = 100
MINIMUM_MIRROR_WALL_PROBES = 100
MINIMUM_MIRRORED_WALLS = 3
# A lit mirror scene's sphere probes where the view meets the sphere at least this steeply (the
# cosine between the ray and the normal).
RIM_COSINE = 0.3
# How far (radians) the sphere mesh's normals, interpolated over its facets and quantised in the
# G-buffer, may lie from the true sphere's.
MIRROR_NORMAL_ERROR = 0.01


def box_overlap(centre_a, half_a, centre_b, half_b):
    """The overlap volume of two boxes given by centre and half size, -1 when apart (touching
    boxes overlap by at least 1e-5)."""
    low = np.maximum(centre_a - half_a, centre_b - half_b)
    high = np.minimum(centre_a + half_a, centre_b + half_b)
    if np.any(high < low):
        return -1.0
    return max(float(np.prod(high - low)), 1e-5)


def mirror_weights(sphere_centre, radius, probes):
    """The first probe's share of the sphere's blend, worked out from the boxes: [1.0] for one
    probe; for two of equal importance the larger overlap first, by its share of the two, or all
    of it when its box lies inside the other's."""
    node_half = np.full(3, radius)
    overlaps = [box_overlap(np.array(p["position"], dtype=float), np.abs(np.array(p["boxSize"], dtype=float)) / 2.0, sphere_centre, node_half)
                for p in probes]
    if len(probes) == 1 or overlaps[1] <= 0.0:
        return [1.0, 0.0]
    if overlaps[0] <= 0.0:
        return [0.0, 1.0]
    first = 0 if overlaps[0] >= overlaps[1] else 1
    boxes = [(np.array(p["position"], dtype=float), np.abs(np.array(p["boxSize"], dtype=float)) / 2.0) for p in probes]
    def inside(inner, outer):
        return bool(np.all(inner[0] - inner[1] >= outer[0] - outer[1]) and np.all(inner[0] + inner[1] <= outer[0] + outer[1]))
    volume = 8.0 * radius ** 3
    if inside(boxes[first], boxes[1 - first]):
        share = overlaps[first] / volume
    elif inside(boxes[1 - first], boxes[first]):
        share = 1.0 - overlaps[1 - first] / volume
    else:
        share = overlaps[first] / (overlaps[0] + overlaps[1])
    weights = [0.0, 0.0]
    weights[first] = share
    weights[1 - first] = 1.0 - share
    return weights


def report_reflections(image, scene, reflections, camera, screen):
    """A mirror sphere among coloured walls, reflecting them through the realtime probes' cubes.
    True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    room = reflections["room"]
    half = float(room["halfSize"])
    margin = float(reflections["edgeMargin"]) / half
    walls = [scene.colour_of(c) for c in room["walls"]]
    centre = np.array(reflections["sphere"]["position"], dtype=float)
    radius = float(reflections["sphere"]["radius"])
    probes = reflections["probes"]
    weights = mirror_weights(centre, radius, probes)
    eye = np.array(camera["position"], dtype=float)
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    hits, direct, mirrored = [], [], []
    for dy in NEIGHBOUR_OFFSETS:
        for dx in NEIGHBOUR_OFFSETS:
            d = scene.rays(xs + 0.5 + dx, ys + 0.5 + dy)
            d = d / np.linalg.norm(d, axis=-1, keepdims=True)
            # The nearer root of |eye + t d - centre| = radius.
            oc = eye - centre
            b = np.sum(d * oc, axis=-1)
            disc = b * b - (np.dot(oc, oc) - radius * radius)
            t = -b - np.sqrt(np.maximum(disc, 0.0))
            hit = (disc > 0.0) & (t > 0.0)
            normal = (eye + d * t[..., None] - centre) / radius
            reflected = d - 2.0 * np.sum(d * normal, axis=-1, keepdims=True) * normal
            hits.append(hit)
            direct.append(room_walls(eye / half, d, margin))
            mirrored.append([room_walls(np.array(p["position"], dtype=float) / half, reflected, margin) for p in probes])
    hits = np.stack(hits)
    direct = np.stack(direct)
    mirrored = np.stack([np.stack(m) for m in mirrored])  # (9, probes, rows, columns)
    all_hit = np.all(hits, axis=0)
    all_miss = np.all(~hits, axis=0)
    direct_agree = np.all(direct == direct[0], axis=0) & (direct[0] >= 0)
    mirror_agree = np.all(mirrored == mirrored[0], axis=0).all(axis=0) & np.all(mirrored[0] >= 0, axis=0)
    # The G-buffer's quantised normals of a deferred camera move the reflected direction a little.
    sphere_tolerance = int(reflections.get("tolerance", TOLERANCE))
    sphere_probes = wall_probes = overlay_probes = 0
    seen = set()
    worst = []
    for (row, column), _ in np.ndenumerate(all_hit):
        x, y = int(xs[row, column]), int(ys[row, column])
        tolerance = TOLERANCE
        overlaid = kind = None
        if getattr(scene, "command_buffer", None) is not None:
            overlaid, kind = scene.overlay(x + 0.5, y + 0.5, None, None, None)
            if isinstance(overlaid, str):
                continue
        if kind is not None and overlaid is not None:
            want = overlaid
            overlay_probes += 1
            what = kind
        elif all_miss[row, column] and direct_agree[row, column]:
            wall = int(direct[0][row, column])
            want = scene.after_effects(scene.stored(walls[wall]))
            wall_probes += 1
            what = "wall %d" % wall
        elif all_hit[row, column] and mirror_agree[row, column]:
            seen_walls = [int(mirrored[0][k][row, column]) for k in range(len(probes))]
            value = sum(weights[k] * walls[seen_walls[k]] for k in range(len(probes)))
            want = scene.after_effects(scene.stored(value))
            sphere_probes += 1
            seen.update(seen_walls)
            what = "sphere reflecting walls %s" % seen_walls
            tolerance = sphere_tolerance
        else:
            continue
        difference = int(np.max(np.abs(image[y, x] - want)))
        if difference > tolerance:
            worst.append((difference, x, y, what, list(want), list(image[y, x])))
    worst.sort(reverse=True)
    minimum_sphere = scaled_minimum(MINIMUM_MIRROR_PROBES, width, height, screen)
    minimum_walls = scaled_minimum(MINIMUM_MIRROR_WALL_PROBES, width, height, screen)
    print("%sblend weights %s; %d sphere probes reflecting walls %s, %d wall probes, %d outside +-%d" %
          (prefix, ["%.4f" % w for w in weights[:len(probes)]], sphere_probes, sorted(seen), wall_probes, len(worst), TOLERANCE))
    failed = False
    if sphere_probes < minimum_sphere:
        print("%sfewer than %d sphere probes" % (prefix, minimum_sphere))
        failed = True
    if wall_probes < minimum_walls:
        print("%sfewer than %d wall probes" % (prefix, minimum_walls))
        failed = True
    if len(seen) < MINIMUM_MIRRORED_WALLS:
        print("%sfewer than %d walls in the sphere" % (prefix, MINIMUM_MIRRORED_WALLS))
        failed = True
    if getattr(scene, "command_buffer", None) is not None:
        print("%s%d command buffer probes" % (prefix, overlay_probes))
        if overlay_probes < MINIMUM_OVERLAY_PROBES:
            print("%sfewer than %d command buffer probes" % (prefix, MINIMUM_OVERLAY_PROBES))
            failed = True
    if worst:
        failed = True
        for difference, x, y, what, want, got in worst[:10]:
            print("%s(%d, %d) %s: expected %s, got %s (off by %d)" % (prefix, x, y, what, want, got, difference))
    print("%s%s" % (prefix, "failed" if failed else "passed"))
    return not failed


def cube_face_of(directions):
    """The cube face (0 to 5: +x, -x, +y, -y, +z, -z) a cube is looked up on along each direction."""
    major = np.argmax(np.abs(directions), axis=-1)
    sign = np.take_along_axis(directions, major[..., None], axis=-1)[..., 0] < 0.0
    return 2 * major + sign


def add_mirror_walls(scene, room):
    """The room's walls as lit boxes that neither cast nor receive shadows; the first one's index."""
    half = float(room["halfSize"])
    normals = ((1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1))
    first_wall = len(scene.boxes)
    for normal, colour in zip(normals, room["walls"]):
        scene.boxes.append(Box(np.identity(3) * half, np.array(normal, dtype=float) * 2.0 * half, "white", scene.colour_of(colour), False, False))
    return first_wall


class MirrorProbe:
    """The one realtime probe of a lit mirror scene and what the sphere shows of it."""

    def __init__(self, scene, reflections):
        probes = reflections["probes"]
        if len(probes) != 1:
            raise ValueError("a mirror scene of lit objects takes one reflection probe")
        self.probe = probes[0]
        self.position = np.array(probes[0]["position"], dtype=float)
        self.margin = float(reflections.get("probeShadowMargin", scene.edge_margin))
        # The probe's renders draw shadows out to its shadow distance, fading them over the far
        # part: a shadow it saw beyond half that distance is left out.
        self.shadow_reach = 0.5 * float(probes[0].get("shadowDistance", 100.0))
        self.centre = np.array(reflections["sphere"]["position"], dtype=float)
        self.radius = float(reflections["sphere"]["radius"])
        # The mirror's own highlights of the lights (no albedo, but a white specular colour) are
        # left out: reflected rays passing within this angle of a light.
        self.highlight_cos = np.cos(np.radians(float(reflections.get("highlightAngle", 10.0))))

    def seen(self, scene, directions):
        """What the probe's camera sees along the directions (its shadow edges of its own margin,
        the renderers' receive flags of a forward camera)."""
        camera_margin = scene.edge_margin
        scene.edge_margin = self.margin
        with scene.forward_receivers():
            seen = scene.cast(self.position, directions, directions, 0.0, np.inf)
        scene.edge_margin = camera_margin
        return seen

    def trace(self, scene, xs, ys):
        """Per ray of each probe's nine: whether it meets the sphere, what it or its reflection
        hits and the code there, and the cube face its reflection reads (-1 near a highlight or
        the rim); and the centre rays' (direction, world point, reflection, reflected world point)."""
        eye = scene.camera_position
        on_sphere, surfaces, codes, faces = [], [], [], []
        centre_ray = None
        for dy in NEIGHBOUR_OFFSETS:
            for dx in NEIGHBOUR_OFFSETS:
                d = scene.rays(xs + 0.5 + dx, ys + 0.5 + dy)
                d = d / np.linalg.norm(d, axis=-1, keepdims=True)
                surface, code, world = scene.cast(eye, d, d, 0.0, np.inf)
                oc = eye - self.centre
                b = np.sum(d * oc, axis=-1)
                disc = b * b - (np.dot(oc, oc) - self.radius * self.radius)
                t = -b - np.sqrt(np.maximum(disc, 0.0))
                hit = (disc > 0.0) & (t > 0.0) & (t < np.linalg.norm(world - eye, axis=-1))
                point = eye + d * t[..., None]
                normal = (point - self.centre) / self.radius
                # Near the rim the reflection sweeps across the cube so fast that the sampler reads
                # its blurred levels: those probes are left out.
                grazing = hit & (-np.sum(d * normal, axis=-1) < RIM_COSINE)
                reflected = d - 2.0 * np.sum(d * normal, axis=-1, keepdims=True) * normal
                seen_surface, seen_code, seen_world = self.seen(scene, reflected)
                near_light = np.zeros(hit.shape, dtype=bool)
                for light in scene.lights:
                    towards = light.towards if light.kind == "directional" else light.position - point
                    towards = towards / np.linalg.norm(towards, axis=-1, keepdims=True)
                    near_light |= np.sum(reflected * towards, axis=-1) > self.highlight_cos
                on_sphere.append(hit)
                surfaces.append(np.where(hit, seen_surface, surface))
                codes.append(np.where(hit, seen_code, code))
                faces.append(np.where(hit & ~near_light & ~grazing, cube_face_of(reflected), -1))
                if dx == 0.0 and dy == 0.0:
                    centre_ray = (d, world, reflected, seen_world)
        return np.stack(on_sphere), np.stack(surfaces), np.stack(codes), np.stack(faces), centre_ray


def mirror_agreement(scene, mirror, on_sphere, surfaces, codes, faces, centre_ray):
    """The probes that count: their nine rays agree (and a sphere probe's reflections read one face
    of the probe's cube, none near a highlight, and keep what they see when turned a little), none
    on an undecided shadow; and which are in shadow."""
    lights = len(scene.lights)
    all_sphere = np.all(on_sphere, axis=0)
    agree = (all_sphere | np.all(~on_sphere, axis=0)) & np.all(surfaces == surfaces[0], axis=0) & np.all(codes == codes[0], axis=0)
    agree &= surfaces[0] != BACKGROUND
    agree &= ~all_sphere | (np.all(faces == faces[0], axis=0) & (faces[0] >= 0))
    states = np.where(surfaces[0] == GROUND, codes[0], -1)
    for index, box in enumerate(scene.boxes):
        if box.receives:
            on_box = (surfaces[0] >= 6 * index) & (surfaces[0] < 6 * index + 6)
            states = np.where(on_box, codes[0] % 3 ** lights, states)
    receiver = states >= 0
    undecided = np.zeros(states.shape, dtype=bool)
    shadowed = np.zeros(states.shape, dtype=bool)
    for index in range(lights):
        digit = (states // 3 ** index) % 3
        undecided |= receiver & (digit == UNDECIDED)
        shadowed |= receiver & (digit == SHADOWED)
    agree &= ~undecided
    _, _, reflected, seen_world = centre_ray
    # The cube's texels are filtered, and the mesh's interpolated normals (stored quantised in
    # the G-buffer) turn the reflection a little: a sphere probe's reflection must also see the
    # same through directions a texel and a half, and twice that turn, to each side of it.
    spread = 1.5 * 2.0 / float(mirror.probe.get("resolution", 128)) + 2.0 * MIRROR_NORMAL_ERROR
    helper = np.where(np.abs(reflected[..., :1]) < 0.9, np.array([1.0, 0.0, 0.0]), np.array([0.0, 1.0, 0.0]))
    first_side = np.cross(reflected, helper)
    first_side /= np.linalg.norm(first_side, axis=-1, keepdims=True)
    second_side = np.cross(reflected, first_side)
    camera_margin = scene.edge_margin
    scene.edge_margin = mirror.margin
    for side in (first_side, -first_side, second_side, -second_side):
        turned = reflected + spread * side
        turned /= np.linalg.norm(turned, axis=-1, keepdims=True)
        near_surface, near_code, _ = scene.cast(mirror.position, turned, turned, 0.0, np.inf)
        agree &= ~all_sphere | ((near_surface == surfaces[0]) & (near_code == codes[0]))
    scene.edge_margin = camera_margin
    agree &= ~(all_sphere & shadowed & (np.linalg.norm(seen_world - mirror.position, axis=-1) > mirror.shadow_reach))
    return agree, all_sphere, shadowed


def mirror_expected(scene, rows, columns, sphere, surface, code, centre_ray):
    """The probe's bytes along the reflection (its forward passes summed as bytes), as the HDR
    values the deferred reflections give the sphere; every other probe's lit HDR value."""
    d, world, reflected, seen_world = centre_ray
    want = np.zeros((len(rows), 3), dtype=int)
    if np.any(sphere):
        captured = scene.drawn(surface[sphere], code[sphere], reflected[rows, columns][sphere], seen_world[rows, columns][sphere])
        want[sphere] = scene.after_effects_hdr(captured / 255.0)
    if np.any(~sphere):
        values = scene.drawn(surface[~sphere], code[~sphere], d[rows, columns][~sphere], world[rows, columns][~sphere], hdr=True)
        want[~sphere] = scene.after_effects_hdr(values)
    return want


def count_mirror_probes(image, scene, reflections, probes, first_wall):
    """Each counted probe against its expected bytes: (counts by what it shows, the worst probes)."""
    xs, ys, rows, columns, sphere, surface, want, shadowed = probes
    command_buffer = getattr(scene, "command_buffer", None)
    sphere_tolerance = int(reflections.get("tolerance", TOLERANCE))
    counts = {"sphere": 0, "wall": 0, "ground": 0, "shadowed ground": 0, "cube": 0, "command buffer": 0,
              "reflected ground": 0, "reflected cube": 0, "reflected shadow": 0}
    worst = []
    for i, (row, column) in enumerate(zip(rows, columns)):
        x, y = int(xs[row, column]), int(ys[row, column])
        kind = int(surface[i])
        if kind == GROUND:
            what = "ground" + (", in shadow" if shadowed[row, column] else "")
        elif kind >= 6 * first_wall:
            what = "wall %d" % ((kind - 6 * first_wall) // 6)
        else:
            what = "cube %d face %d" % divmod(kind, 6)
        expected, tolerance = want[i], TOLERANCE
        if sphere[i]:
            counts["sphere"] += 1
            if kind == GROUND:
                counts["reflected ground"] += 1
            elif kind < 6 * first_wall:
                counts["reflected cube"] += 1
            counts["reflected shadow"] += bool(shadowed[row, column])
            what = "sphere reflecting " + what
            tolerance = sphere_tolerance
        if command_buffer is not None:
            overlaid, overlay_kind = scene.overlay(x + 0.5, y + 0.5, None, None, None)
            if isinstance(overlaid, str):
                continue
            if overlay_kind is not None:
                # The buffer's quad is unlit and drawn into the HDR image after the lighting.
                tint = np.array(command_buffer["tint"][:3], dtype=float)
                expected = scene.after_effects_hdr(scene.stored(scene.colour_of(command_buffer["clearColor"])) / 255.0 * tint)
                what, tolerance = "command buffer", TOLERANCE
                counts["command buffer"] += 1
        if what != "command buffer" and not sphere[i]:
            key = "ground" if kind == GROUND else "wall" if kind >= 6 * first_wall else "cube"
            counts[key] += 1
            if kind == GROUND and shadowed[row, column]:
                counts["shadowed ground"] += 1
        difference = int(np.max(np.abs(image[y, x] - expected)))
        if difference > tolerance:
            worst.append((difference, x, y, what, list(expected), list(image[y, x])))
    worst.sort(reverse=True)
    return counts, worst


def report_mirror_scene(image, scene, entry, reflections, screen):
    """The mirror sphere among lit objects, seen by an HDR camera whose image effects map its
    values into bytes. The room's walls are lit boxes that neither cast nor receive shadows; a
    pixel off the sphere shows the lit surface its rays first hit; one on the sphere shows what
    the one realtime probe rendered (a forward, low-dynamic-range camera at the probe's position
    seeing all but the sphere's layer) along the reflected direction. True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    first_wall = add_mirror_walls(scene, reflections["room"])
    mirror = MirrorProbe(scene, reflections)
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    on_sphere, surfaces, codes, faces, centre_ray = mirror.trace(scene, xs, ys)
    agree, all_sphere, shadowed = mirror_agreement(scene, mirror, on_sphere, surfaces, codes, faces, centre_ray)
    rows, columns = np.nonzero(agree)
    sphere = all_sphere[rows, columns]
    surface, code = surfaces[0][rows, columns], codes[0][rows, columns]
    want = mirror_expected(scene, rows, columns, sphere, surface, code, centre_ray)
    counts, worst = count_mirror_probes(image, scene, reflections, (xs, ys, rows, columns, sphere, surface, want, shadowed), first_wall)
    print("%s%d sphere probes (reflecting %d of ground, %d of cubes, %d of shadow), %d wall, %d ground (%d in shadow), %d cube, "
          "%d command buffer probes, %d outside +-%d" %
          (prefix, counts["sphere"], counts["reflected ground"], counts["reflected cube"], counts["reflected shadow"], counts["wall"],
           counts["ground"], counts["shadowed ground"], counts["cube"], counts["command buffer"], len(worst), TOLERANCE))
    failed = False
    # The probe must be seen to have captured the lit scene, its shadows included.
    minimums = (("sphere", MINIMUM_MIRROR_PROBES), ("wall", MINIMUM_MIRROR_WALL_PROBES), ("ground", MINIMUM_GROUND_PROBES),
                ("shadowed ground", MINIMUM_SHADOWED_PROBES), ("cube", MINIMUM_LISTED_CUBE_PROBES),
                ("reflected ground", MINIMUM_DRAWN_PROBES), ("reflected cube", MINIMUM_DRAWN_PROBES), ("reflected shadow", MINIMUM_DRAWN_PROBES))
    for key, minimum in minimums:
        scaled = scaled_minimum(minimum, width, height, screen)
        if counts[key] < scaled:
            print("%sfewer than %d %s probes" % (prefix, scaled, key))
            failed = True
    if getattr(scene, "command_buffer", None) is not None and counts["command buffer"] < MINIMUM_OVERLAY_PROBES:
        print("%sfewer than %d command buffer probes" % (prefix, MINIMUM_OVERLAY_PROBES))
        failed = True
    return finish_report(prefix, worst, failed)


def rule(image, scene, entry, context):
    reflections = entry["reflections"]
    if "ground" in entry or entry.get("cubes") or entry.get("lights"):
        return report_mirror_scene(image, scene, entry, reflections, context["screen"])
    return report_reflections(image, scene, reflections, entry["camera"], context["screen"])
