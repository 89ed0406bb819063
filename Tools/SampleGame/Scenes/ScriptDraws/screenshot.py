"""The script draws' model for the screenshot checker, a rule for the whole picture: the camera
script's quad shows its render texture, point-sampled: the checker copied to "copyAt", the
procedural triangle and the clear colour; where the rays miss the quad, the camera's background
(README.md).
"""

import numpy as np

from screenshot_compare import MINIMUM_DRAWN_PROBES, MINIMUM_LISTED_CUBE_PROBES, finish_report, scaled_minimum
from screenshot_rays import NEIGHBOUR_OFFSETS, PROBE_STEP, TOLERANCE, quad_texels


def script_draws_texel(draws, x, y):
    """What the script drew at texel (x, y): ("checker 0" or "checker 1", "triangle" or "clear",
    and the colour)."""
    checker = draws["checker"]
    cx, cy = x - int(draws["copyAt"][0]), y - int(draws["copyAt"][1])
    if 0 <= cx < int(checker["size"]) and 0 <= cy < int(checker["size"]):
        index = (cx // int(checker["cell"]) + cy // int(checker["cell"])) % 2
        return "checker %d" % index, checker["colors"][index]
    triangle = draws["triangle"]
    if (x + 0.5) + (y + 0.5) < (float(triangle["corner"]) + 1.0) / 2.0 * int(draws["size"]):
        return "triangle", triangle["color"]
    return "clear", draws["clearColor"]


def report_script_draws(image, scene, draws, screen):
    """A scene whose camera script draws into a render texture of its own (a clear, a procedural
    triangle, a checker copied in) and shows it on a quad after the camera renders. True when it
    passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    found = [quad_texels(scene, draws, xs + 0.5 + dx, ys + 0.5 + dy) for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS]
    texel_x = np.stack([f[0] for f in found])
    texel_y = np.stack([f[1] for f in found])
    agree = np.all(texel_x == texel_x[0], axis=0) & np.all(texel_y == texel_y[0], axis=0)
    background = scene.stored(scene.background)
    counts = {"checker 0": 0, "checker 1": 0, "triangle": 0, "clear": 0, "background": 0}
    worst = []
    for (row, column), counted in np.ndenumerate(agree):
        if not counted:
            continue
        tx, ty = int(texel_x[0][row, column]), int(texel_y[0][row, column])
        if tx < 0:
            what, want = "background", background
        else:
            what, colour = script_draws_texel(draws, tx, ty)
            want = scene.stored(scene.colour_of(colour))
            what_texel = "%s, texel (%d, %d)" % (what, tx, ty)
        counts[what] += 1
        x, y = int(xs[row, column]), int(ys[row, column])
        difference = int(np.max(np.abs(image[y, x] - want)))
        if difference > TOLERANCE:
            worst.append((difference, x, y, what if tx < 0 else what_texel, list(want), list(image[y, x])))
    worst.sort(reverse=True)
    print("%sdrawn quad probes %s, %d outside +-%d" % (prefix, ", ".join("%s %d" % item for item in counts.items()), len(worst), TOLERANCE))
    failed = False
    minimum = scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen)
    for what in ("checker 0", "checker 1", "triangle", "clear"):
        if counts[what] < minimum:
            print("%sfewer than %d probes of the quad's %s" % (prefix, minimum, what))
            failed = True
    if counts["background"] < scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen):
        print("%sfewer than %d background probes" % (prefix, scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen)))
        failed = True
    return finish_report(prefix, worst, failed)


def rule(image, scene, entry, context):
    return report_script_draws(image, scene, entry["scriptDraws"], context["screen"])
