"""The cube room's model for the screenshot checker, a rule for the whole picture: the scene's
camera sees none of the room and clears to the cube its capture camera rendered of it, so each
probe expects the colour of the wall through which the ray of the probe's direction, cast from
the capture point, leaves the room (README.md).
"""

import numpy as np

from screenshot_compare import finish_report, scaled_minimum
from screenshot_rays import NEIGHBOUR_OFFSETS, PROBE_STEP, TOLERANCE, room_walls

# A cube room's sky shows at least this many walls with at least this many probes each.
MINIMUM_ROOM_WALLS = 3
MINIMUM_ROOM_WALL_PROBES = 100


def cube_room_walls(capture, directions, texels, size):
    """room_walls for directions looked up in a cube of size texels a face: -1 also where a
    direction lies within the texels of its face's edge (a seam), or where the directions moved by
    that many texels along the face's two axes leave through another wall (the cube's texels blur
    each wall's edge over a texel and a half to either side, at any picture size)."""
    magnitudes = np.abs(directions)
    axis = np.argmax(magnitudes, axis=-1)
    # Each direction scaled onto its face (the major component +-1), and that face's two axes.
    on_face = directions / np.take_along_axis(magnitudes, axis[..., None], axis=-1)
    step = 2.0 * texels / size
    walls = room_walls(capture, on_face, 0.0)
    inside = np.ones(axis.shape, dtype=bool)
    for other in range(3):
        inside &= (axis == other) | (np.abs(on_face[..., other]) <= 1.0 - step)
    for du in (-step, 0.0, step):
        for dv in (-step, 0.0, step):
            moved = on_face.copy()
            for major, (first, second) in enumerate(((1, 2), (0, 2), (0, 1))):
                here = axis == major
                moved[here, first] += du
                moved[here, second] += dv
            inside &= room_walls(capture, moved, 0.0) == walls
    return np.where(inside, walls, -1)


def report_cube_room(image, scene, room, screen):
    """A scene whose sky is the cube its capture camera rendered of the room around it: each probe
    expects the colour of the wall its ray leaves the room through, seen from the capture point
    (the cube is at infinity: the camera's own position plays no part). True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    capture = np.array(room["capture"], dtype=float)
    walls = [scene.after_effects(scene.stored(scene.colour_of(c))) for c in room["walls"]]
    texels, size = float(room["edgeTexels"]), int(room["size"])
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    found = [cube_room_walls(capture, scene.rays(xs + 0.5 + dx, ys + 0.5 + dy), texels, size)
             for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS]
    found = np.stack(found)
    agree = np.all(found == found[0], axis=0) & (found[0] >= 0)
    per_wall = [0] * 6
    worst = []
    for (row, column), counted in np.ndenumerate(agree):
        if not counted:
            continue
        wall = int(found[0][row, column])
        x, y = int(xs[row, column]), int(ys[row, column])
        per_wall[wall] += 1
        difference = int(np.max(np.abs(image[y, x] - walls[wall])))
        if difference > TOLERANCE:
            worst.append((difference, x, y, "wall %d" % wall, list(walls[wall]), list(image[y, x])))
    worst.sort(reverse=True)
    minimum = scaled_minimum(MINIMUM_ROOM_WALL_PROBES, width, height, screen)
    seen = [wall for wall in range(6) if per_wall[wall] >= minimum]
    print("%scube sky probes per wall %s, %d outside +-%d" % (prefix, per_wall, len(worst), TOLERANCE))
    failed = False
    if len(seen) < MINIMUM_ROOM_WALLS:
        print("%sfewer than %d walls with %d probes each" % (prefix, MINIMUM_ROOM_WALLS, minimum))
        failed = True
    return finish_report(prefix, worst, failed)


def rule(image, scene, entry, context):
    return report_cube_room(image, scene, entry["cubemap"], context["screen"])
