"""The texture playables' model for the screenshot checker, a rule for the whole picture: the camera
script's quad shows the texture output of a mixer (or a material effect) of two camera
playables, each camera clearing to its colour; where the rays miss the quad, the camera's
background (README.md).
"""

import numpy as np

from screenshot_compare import MINIMUM_DRAWN_PROBES, MINIMUM_LISTED_CUBE_PROBES, finish_report, scaled_minimum
from screenshot_rays import NEIGHBOUR_OFFSETS, PROBE_STEP, TOLERANCE, quad_texels


def report_texture_playables(image, scene, playables, screen):
    """A scene whose camera script shows on a quad the output of a texture mixer (or a material
    effect) of two camera playables. True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    found = [quad_texels(scene, playables, xs + 0.5 + dx, ys + 0.5 + dy) for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS]
    texel_x = np.stack([f[0] for f in found])
    inside = np.all(texel_x >= 0, axis=0)
    outside = np.all(texel_x < 0, axis=0)
    first = scene.stored(scene.colour_of(playables["firstColor"])).astype(float)
    second = scene.stored(scene.colour_of(playables["secondColor"])).astype(float)
    if playables.get("effect", False):
        # The effect's pass reads its second input blue, green, red.
        second = second[::-1]
    mixed = np.clip(np.round(float(playables["firstWeight"]) * first + float(playables["secondWeight"]) * second), 0, 255)
    background = scene.stored(scene.background)
    counts = {"quad": 0, "background": 0}
    worst = []
    for (row, column), _ in np.ndenumerate(inside):
        if inside[row, column]:
            what, want = "quad", mixed
        elif outside[row, column]:
            what, want = "background", background
        else:
            continue
        counts[what] += 1
        x, y = int(xs[row, column]), int(ys[row, column])
        difference = int(np.max(np.abs(image[y, x] - want)))
        if difference > TOLERANCE:
            worst.append((difference, x, y, what, list(want), list(image[y, x])))
    worst.sort(reverse=True)
    print("%smixed quad probes %d, background %d, %d outside +-%d" % (prefix, counts["quad"], counts["background"], len(worst), TOLERANCE))
    failed = False
    if counts["quad"] < scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen):
        print("%sfewer than %d probes of the quad" % (prefix, scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen)))
        failed = True
    if counts["background"] < scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen):
        print("%sfewer than %d background probes" % (prefix, scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen)))
        failed = True
    return finish_report(prefix, worst, failed)


def rule(image, scene, entry, context):
    return report_texture_playables(image, scene, entry["texturePlayables"], context["screen"])
