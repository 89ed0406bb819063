"""The indirect draws' model for the screenshot checker, a rule for the whole picture: the camera
script's row of quads in the row's colour, and the camera's background everywhere else, also
where the released buffer's row would have been drawn (README.md).
"""

import numpy as np

from screenshot_compare import MINIMUM_DRAWN_PROBES, MINIMUM_LISTED_CUBE_PROBES, finish_report, scaled_minimum
from screenshot_rays import NEIGHBOUR_OFFSETS, PROBE_STEP, TOLERANCE


def indirect_quads(scene, draws, px, py, offset):
    """The index of the row's quad that the ray of each picture point meets (the row moved by
    offset), or -1 where it meets none."""
    directions = scene.rays(px, py)
    quad = draws["quad"]
    centre = np.array(quad["position"], dtype=float) + np.array(offset, dtype=float)
    step = np.array(draws["step"], dtype=float)
    scale = float(quad["scale"])
    found = np.full(np.shape(px), -1)
    for i in reversed(range(int(draws["count"]))):
        placed = centre + i * step
        with np.errstate(divide="ignore", invalid="ignore"):
            t = (placed[2] - scene.camera_position[2]) / directions[..., 2]
        points = scene.camera_position + directions * t[..., None]
        inside = (t > 0) & (np.abs(points[..., 0] - placed[0]) < scale) & (np.abs(points[..., 1] - placed[1]) < scale)
        found = np.where(inside, i, found)
    return found


def report_indirect_draws(image, scene, draws, screen):
    """A scene whose camera script draws a row of quads with counts from a compute buffer, and
    the same row, moved aside, from a buffer released right after the call. True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    drawn = np.stack([indirect_quads(scene, draws, xs + 0.5 + dx, ys + 0.5 + dy, (0.0, 0.0, 0.0))
                      for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS])
    released = np.stack([indirect_quads(scene, draws, xs + 0.5 + dx, ys + 0.5 + dy, draws["releasedOffset"])
                         for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS])
    agree = np.all(drawn == drawn[0], axis=0) & np.all(released == released[0], axis=0)
    colour = scene.stored(scene.colour_of(draws["color"]))
    background = scene.stored(scene.background)
    counts = {"quad %d" % i: 0 for i in range(int(draws["count"]))}
    counts.update({"released row": 0, "background": 0})
    worst = []
    for (row, column), counted in np.ndenumerate(agree):
        if not counted:
            continue
        index = int(drawn[0][row, column])
        if index >= 0:
            what, want = "quad %d" % index, colour
        elif released[0][row, column] >= 0:
            what, want = "released row", background
        else:
            what, want = "background", background
        counts[what] += 1
        x, y = int(xs[row, column]), int(ys[row, column])
        difference = int(np.max(np.abs(image[y, x] - want)))
        if difference > TOLERANCE:
            worst.append((difference, x, y, what, list(want), list(image[y, x])))
    worst.sort(reverse=True)
    print("%sindirect row probes %s, %d outside +-%d" % (prefix, ", ".join("%s %d" % item for item in counts.items()), len(worst), TOLERANCE))
    failed = False
    minimum = scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen)
    for what, counted in counts.items():
        if what != "background" and counted < minimum:
            print("%sfewer than %d probes of the %s" % (prefix, minimum, what))
            failed = True
    if counts["background"] < scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen):
        print("%sfewer than %d background probes" % (prefix, scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen)))
        failed = True
    return finish_report(prefix, worst, failed)


def rule(image, scene, entry, context):
    return report_indirect_draws(image, scene, entry["indirectDraws"], context["screen"])
