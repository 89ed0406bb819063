"""The image comparison of the sample game's screenshot checker (check_screenshot.py says what
it checks): each probe of a picture against the bytes the rays of screenshot_rays.Scene give it,
the counts of what the probes show, and the report of a picture, with the lines the scene's
kinds add to it (their screenshot.py report_counts(scene, counts, prefix, size, screen)).

Threads: one checker process per picture; no shared state.
"""

import numpy as np

import sample_scene_kinds
from screenshot_rays import (BACKGROUND, GROUND, KIND_SURFACES, LIT, MAGENTA, MINIMUM_OVERLAY_PROBES, NEIGHBOUR_OFFSETS, PROBE_STEP,
                             SHADOWED, TOLERANCE, UNDECIDED)

MINIMUM_CUBE_PROBES = 300
MINIMUM_GROUND_PROBES = 300
MINIMUM_SHADOWED_PROBES = 100
MINIMUM_SKY_PROBES = 300
# A listed scene's cubes may stand far off: fewer of their probes are asked for.
MINIMUM_LISTED_CUBE_PROBES = 100
# A script-drawn quad shows each of its four colours in at least this many probes.
MINIMUM_DRAWN_PROBES = 20
# A mirrored cube shows at least this many of its faces in MINIMUM_DRAWN_PROBES probes each.
MINIMUM_MIRRORED_FACES = 2


def scaled_minimum(count, width, height, screen):
    """A minimum probe count of the scene's screen size, for a picture of this size."""
    return max(1, int(round(count * (width * height) / float(screen["width"] * screen["height"]))))


class LightCounts:
    def __init__(self):
        self.shadowed = self.candidates = self.reads_lit = self.reads_shadowed = 0


class Counts:
    def __init__(self, scene):
        self.cube = self.background = self.magenta = 0
        self.ground = self.shadowed = self.reads_lit = self.reads_shadowed = 0
        self.reads_background_colour = 0
        self.lights = [LightCounts() for _ in range(len(scene.lights))]
        self.worst = []
        self.whole_background = False
        # Counted probes on each kind of surface counted on its own (a skinned ribbon), by name.
        self.surfaces = {surface.counted_as: 0 for surface in scene.surfaces if surface.counted_as is not None}
        self.overlays = {overlay.name: 0 for overlay in scene.overlays}
        # What each kind's texture counts of its probes (its count() keeps them), by its name.
        self.textures = {name: texture.new_counts() for name, texture in scene.textures.items()}
        # Counted probes per face of each mirrored cube, by the cube's index.
        self.mirrored = {index: [0] * 6 for index, box in enumerate(scene.boxes) if box.mirrored}


def probe_hits(scene, height, width):
    """The probes' picture points and, per probe, what its nine rays hit and whether they agree:
    (xs, ys, surfaces, codes, world points of the centre rays, agree)."""
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    surfaces, codes = [], []
    world = None
    for dy in NEIGHBOUR_OFFSETS:
        for dx in NEIGHBOUR_OFFSETS:
            surface, code, points = scene.hits(xs + 0.5 + dx, ys + 0.5 + dy)
            surfaces.append(surface)
            codes.append(code)
            if dx == 0.0 and dy == 0.0:
                world = points
    surfaces = np.stack(surfaces)
    codes = np.stack(codes)
    agree = np.all(surfaces == surfaces[0], axis=0) & np.all(codes == codes[0], axis=0)
    agree &= ~((surfaces[0] == GROUND) & (codes[0] == UNDECIDED))
    # A kind surface's texel that its filter mixes with another (an atlas's region edges).
    agree &= ~((surfaces[0] >= KIND_SURFACES) & (surfaces[0] != GROUND) & (codes[0] < 0))
    for index, box in enumerate(scene.boxes):
        on_box = (surfaces[0] >= 6 * index) & (surfaces[0] < 6 * index + 6)
        if box.receives:
            agree &= ~(on_box & (codes[0] % 3 ** len(scene.lights) == UNDECIDED))
        else:
            # A texel of a kind's texture that its filter mixes with the next one (a movie's).
            agree &= ~(on_box & (codes[0] < 0))
    return xs, ys, surfaces, codes, world, agree


def count_light_shadows(result, scene, expected, got, surface, code, direction, point):
    """The ground's probes against their lit and shadowed values, per shadowing light."""
    def reads(value):
        return np.max(np.abs(got[ground] - value), axis=-1) <= TOLERANCE

    ground = surface == GROUND
    ground_states = scene.state_table(code[ground])
    result.ground = int(np.sum(ground))
    result.shadowed = int(np.sum(np.any(ground_states == SHADOWED, axis=-1)))
    if scene.name is None:
        everywhere = np.ones(result.ground, dtype=np.int64)
        result.reads_lit = int(np.sum(reads(expected(GROUND * everywhere, LIT * everywhere, direction[ground], point[ground]))))
        result.reads_shadowed = int(np.sum(reads(expected(GROUND * everywhere, SHADOWED * everywhere, direction[ground], point[ground]))))
    for index, light in enumerate(scene.lights):
        if not light.shadowing:
            continue
        counts = result.lights[index]
        counts.shadowed = int(np.sum(ground_states[:, index] == SHADOWED))
        lit = expected(surface[ground], code[ground], direction[ground], point[ground], (index, LIT))
        shadowed = expected(surface[ground], code[ground], direction[ground], point[ground], (index, SHADOWED))
        candidate = np.max(np.abs(lit - shadowed), axis=-1) > 2 * TOLERANCE
        counts.candidates = int(np.sum(candidate))
        counts.reads_lit = int(np.sum(candidate & reads(lit)))
        counts.reads_shadowed = int(np.sum(candidate & reads(shadowed)))
    shadowed_ground = np.zeros(len(surface), dtype=bool)
    shadowed_ground[ground] = np.any(ground_states == SHADOWED, axis=-1)
    return shadowed_ground


def describe(result, scene, kind, value, shadowed, magenta):
    """What a counted probe shows (the text its worst-probe line names it by), counted."""
    if kind == GROUND:
        return "ground, %s" % ("in shadow" if shadowed else "lit")
    if kind < 0:
        result.background += 1
        return "sky" if scene.has_sky else "background"
    surface = scene.surface_of(kind)
    if surface is not None:
        if surface.counted_as is not None:
            result.surfaces[surface.counted_as] += 1
        else:
            result.cube += 1
        result.magenta += bool(magenta)
        return surface.describe(kind, value)
    result.cube += 1
    result.magenta += bool(magenta)
    box, face = kind // 6, kind % 6
    what = "cube face %d" % face if box == 0 else "cube %d face %d" % (box, face)
    if box in result.mirrored:
        result.mirrored[box][face] += 1
        what += " (mirrored)"
    texture = scene.textures.get(scene.boxes[box].texture)
    if texture is not None and not scene.boxes[box].receives:
        what += texture.count(result.textures[scene.boxes[box].texture], value)
    return what


def check(image, scene):
    height, width = image.shape[:2]
    xs, ys, surfaces, codes, world, agree = probe_hits(scene, height, width)
    background = scene.after_effects(scene.stored(scene.background))
    result = Counts(scene)
    # The counted probes, in rows from the top, each with what its rays hit and its expected bytes.
    rows, columns = np.nonzero(agree)
    surface = surfaces[0][rows, columns]
    code = codes[0][rows, columns]
    x, y = xs[rows, columns], ys[rows, columns]
    direction = scene.rays(xs + 0.5, ys + 0.5)[rows, columns]
    point = world[rows, columns]
    want = list(scene.expected(surface, code, direction, point))
    # The overlays laid over those bytes; a probe near an overlay's edge is left out.
    overlaid = [None] * len(want)
    if scene.overlays:
        for i in range(len(want)):
            want[i], overlaid[i] = scene.overlay(x[i] + 0.5, y[i] + 0.5, surface[i], point[i], want[i])
    kept = np.array([not (kind is None and isinstance(value, str)) for value, kind in zip(want, overlaid)], dtype=bool)
    want = [value for value, keep in zip(want, kept) if keep]
    overlaid = [kind for kind, keep in zip(overlaid, kept) if keep]
    surface, code, x, y, direction, point = surface[kept], code[kept], x[kept], y[kept], direction[kept], point[kept]
    got = image[y, x]
    difference = np.array([int(np.max(np.abs(g - w))) for g, w in zip(got, want)] if any(overlaid) else
                          np.max(np.abs(got - np.array(want, dtype=int).reshape(-1, 3)), axis=-1), dtype=int)
    shadowed_ground = count_light_shadows(result, scene, scene.expected, got, surface, code, direction, point)
    magenta = np.max(np.abs(got - MAGENTA), axis=-1) <= TOLERANCE
    reads_background = np.max(np.abs(got - background), axis=-1) <= TOLERANCE
    for i, (kind, value) in enumerate(zip(surface.tolist(), code.tolist())):
        if overlaid[i] is not None:
            result.overlays[overlaid[i]] += 1
        if kind < 0:
            result.reads_background_colour += bool(reads_background[i])
        what = describe(result, scene, kind, value, shadowed_ground[i], magenta[i])
        if difference[i] > TOLERANCE:
            result.worst.append((int(difference[i]), int(x[i]), int(y[i]), what, list(want[i]), list(got[i])))
    result.worst.sort(reverse=True)
    result.whole_background = bool(np.all(np.max(np.abs(image - background), axis=2) <= TOLERANCE))
    return result


def report_objects(counts, scene, prefix, minimum_cube, size, screen):
    """The drawn objects' checks: something drawn, not in the error shader's colour, the cube
    probes (a scene of kind surfaces counted on their own, or of overlays alone, asks for none),
    the mirrored cubes' faces. True when one fails."""
    width, height = size
    failed = False
    objects = counts.cube + sum(counts.surfaces.values())
    if counts.whole_background:
        print("%snothing drawn: the whole picture is the background colour" % prefix)
        failed = True
    elif objects > 0 and counts.magenta * 2 > objects:
        print("%serror-shader colour: %d of %d object probes are magenta" % (prefix, counts.magenta, objects))
        failed = True
    if scene.has_sky:
        if counts.background < scaled_minimum(MINIMUM_SKY_PROBES, width, height, screen):
            print("%sfewer than %d sky probes" % (prefix, scaled_minimum(MINIMUM_SKY_PROBES, width, height, screen)))
            failed = True
        elif counts.reads_background_colour * 2 > counts.background:
            print("%sno sky: %d of %d sky probes show the camera's background colour" % (prefix, counts.reads_background_colour, counts.background))
            failed = True
    drawn = scene.boxes or any(surface.counted_as is None for surface in scene.surfaces)
    counted_alone = any(surface.counted_as is not None for surface in scene.surfaces)
    overlays_alone = any(overlay.drawn_alone for overlay in scene.overlays)
    if (drawn or not (counted_alone or overlays_alone)) and counts.cube < minimum_cube:
        print("%sfewer than %d cube probes" % (prefix, minimum_cube))
        failed = True
    # A mirrored cube shows its outside: the faces the device keeps once it has turned the front
    # face for the mirroring world matrix (the inside of the far faces is lit another way).
    minimum_mirrored = scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen)
    for box, faces in sorted(counts.mirrored.items()):
        print("%smirrored cube %d: probes per face %s" % (prefix, box, faces))
        if sum(1 for count in faces if count >= minimum_mirrored) < MINIMUM_MIRRORED_FACES:
            print("%sfewer than %d faces of the mirrored cube %d with %d probes each" % (prefix, MINIMUM_MIRRORED_FACES, box, minimum_mirrored))
            failed = True
    return failed


def report(image, scene, screen):
    """Prints the picture's report (a listed scene's lines begin with its name); true when it passed."""
    height, width = image.shape[:2]
    minimum_cube = scaled_minimum(MINIMUM_CUBE_PROBES if scene.name is None else MINIMUM_LISTED_CUBE_PROBES, width, height, screen)
    minimum_ground = scaled_minimum(MINIMUM_GROUND_PROBES, width, height, screen)
    minimum_shadowed = scaled_minimum(MINIMUM_SHADOWED_PROBES, width, height, screen)
    prefix = "check_screenshot: " if scene.name is None else "check_screenshot: %s: " % scene.name
    counts = check(image, scene)
    worst = counts.worst
    counted_alone = "".join(", %d %s probes" % (count, name) for name, count in counts.surfaces.items())
    print("%s%d cube probes%s, %d ground probes (%d in shadow), %d %s probes, %d outside +-%d" %
          (prefix, counts.cube, counted_alone, counts.ground, counts.shadowed, counts.background, "sky" if scene.has_sky else "background",
           len(worst), TOLERANCE))
    failed = report_objects(counts, scene, prefix, minimum_cube, (width, height), screen)
    if scene.listed is not None:
        for kind_report in sample_scene_kinds.hooks("screenshot", "report_counts", scene.listed):
            failed |= bool(kind_report(scene, counts, prefix, (width, height), screen))
    if scene.has_ground:
        if counts.ground < minimum_ground:
            print("%sfewer than %d ground probes" % (prefix, minimum_ground))
            failed = True
        if scene.name is None:
            failed |= report_scene_zero_shadow(counts, scene, minimum_shadowed)
        else:
            failed |= report_light_shadows(counts, scene, minimum_shadowed, prefix)
    for overlay in scene.overlays:
        if not overlay.reported(scene):
            continue
        print("%s%d %s probes" % (prefix, counts.overlays[overlay.name], overlay.name))
        if counts.overlays[overlay.name] < MINIMUM_OVERLAY_PROBES:
            print("%sfewer than %d %s probes" % (prefix, MINIMUM_OVERLAY_PROBES, overlay.name))
            failed = True
    return finish_report(prefix, worst, failed)


def finish_report(prefix, worst, failed):
    """Prints the ten worst probes (difference, x, y, what, expected, got) and the outcome; true
    when the picture passed (no probe outside the tolerance and nothing else failed)."""
    if worst:
        failed = True
        for difference, x, y, what, want, got in worst[:10]:
            print("%s(%d, %d) %s: expected %s, got %s (off by %d)" % (prefix, x, y, what, want, got, difference))
    print("%s%s" % (prefix, "failed" if failed else "passed"))
    return not failed


def report_scene_zero_shadow(counts, scene, minimum_shadowed):
    """Scene 0's one light: true when its shadow fails."""
    failed = False
    if scene.shadowing and counts.shadowed < minimum_shadowed:
        print("check_screenshot: fewer than %d ground probes in shadow" % minimum_shadowed)
        failed = True
    if scene.shadowing and counts.ground > 0:
        lit_fraction = counts.reads_lit / counts.ground
        shadowed_fraction = counts.reads_shadowed / counts.ground
        print("check_screenshot: ground probes reading lit %.3f, reading shadowed %.3f (expected in shadow %.3f)" %
              (lit_fraction, shadowed_fraction, counts.shadowed / counts.ground))
        if counts.shadowed > 0 and counts.reads_lit == counts.ground:
            print("check_screenshot: no shadow: every ground probe reads the lit value")
            failed = True
        elif counts.shadowed < counts.ground and counts.reads_shadowed == counts.ground:
            print("check_screenshot: shadow everywhere: every ground probe reads the shadowed value (a depth compare or bias fault)")
            failed = True
    return failed


def report_light_shadows(counts, scene, minimum_shadowed, prefix):
    """Each shadowing light of a listed scene: true when one fails."""
    failed = False
    for index, light in enumerate(scene.lights):
        if not light.shadowing:
            continue
        own = counts.lights[index]
        name = "light %d (%s)" % (index, light.kind)
        if own.shadowed < minimum_shadowed:
            print("%sfewer than %d ground probes in the shadow of %s" % (prefix, minimum_shadowed, name))
            failed = True
        if own.candidates == 0:
            continue
        print("%s%s: %d candidate probes reading lit %.3f, reading shadowed %.3f (expected in its shadow %.3f)" %
              (prefix, name, own.candidates, own.reads_lit / own.candidates, own.reads_shadowed / own.candidates, own.shadowed / counts.ground))
        if own.shadowed > 0 and own.reads_lit == own.candidates:
            print("%sno shadow of %s: every candidate probe reads its lit value" % (prefix, name))
            failed = True
        elif own.reads_shadowed == own.candidates and own.shadowed < counts.ground:
            print("%sshadow of %s everywhere: every candidate probe reads its shadowed value (a depth compare or bias fault)" % (prefix, name))
            failed = True
    return failed
