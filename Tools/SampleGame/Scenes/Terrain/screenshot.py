"""The terrain scene's model for the screenshot checker: the whole picture by a rule of its own
against terrain_model.py's prediction from the scene file alone (README.md), never against the
game's own values.

- Terrain pixels (those whose model ray meets the surface and whose 3 x 3 neighbours' rays do
  too, away from every tree's box and the grass rectangle's): at least TERRAIN_SHARE of them
  within TERRAIN_TOLERANCE of the model on every channel.
- The horizon: in each column clear of trees and grass near it, the topmost terrain pixel (the first row from the
  top that differs from the background by more than TERRAIN_TOLERANCE) within HORIZON_PIXELS of
  the model's; at least HORIZON_SHARE of the columns where the model has terrain are compared.
- Each tree whose centre pixel (a third of the way up its cone) the model sees unhidden by the
  surface and by nearer trees: that pixel holds its class's colour (the mesh colour, or the
  imposter's billboard colour) within TREE_TOLERANCE; a scene fails with fewer than
  MINIMUM_TREES of either class so checked.
- The grass rectangle's box holds at least MINIMUM_GRASS grass-coloured pixels (green at least
  GRASS_DOMINANCE times red and blue): a count, for the blades wave.
A model that cannot run (NumPy missing, a key it has no rule for) fails the scene with its own
message.
"""

import os
import sys

TERRAIN_TOLERANCE = 6
TERRAIN_SHARE = 0.97
HORIZON_PIXELS = 1
HORIZON_SHARE = 0.8
TREE_TOLERANCE = 12
MINIMUM_TREES = 8
MINIMUM_GRASS = 200
GRASS_DOMINANCE = 1.4

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def class_colour(tree, kind, linear):
    import numpy as np
    import terrain_model
    colour = np.array(tree["color" if kind == "mesh" else "billboardColor"][:3], dtype=float)
    # Stored as the material's colour; in a linear game encoded back when written.
    if linear:
        colour = terrain_model.linear_to_gamma(terrain_model.gamma_to_linear(colour))
    return np.round(colour * 255.0).astype(int)


def tree_checks(image, predicted, prefix):
    """The trees' centre pixels against their classes' colours; (passed, counts by class)."""
    import numpy as np
    entry = predicted["entry"]
    height, width = image.shape[:2]
    tree = entry["terrain"]["tree"]
    trees = predicted["trees"]
    counts = {"mesh": 0, "billboard": 0}
    bad = []
    for index, placed in enumerate(trees):
        column, row = placed["pixel"]
        if not (0 <= column < width and 0 <= row < height):
            continue
        if predicted["distance"][row, column] < placed["depth"] - 0.5:
            continue
        hidden = any(other["depth"] < placed["depth"] and other["box"][0] + 2 <= column <= other["box"][2] - 2 and
                     other["box"][1] + 2 <= row <= other["box"][3] - 2 for k, other in enumerate(trees) if k != index)
        if hidden:
            continue
        want = class_colour(tree, placed["class"], predicted["linear"])
        got = image[row, column, :3].astype(int)
        counts[placed["class"]] += 1
        if np.max(np.abs(got - want)) > TREE_TOLERANCE:
            bad.append((index, placed["class"], column, row, got.tolist(), want.tolist()))
    passed = not bad and min(counts.values()) >= MINIMUM_TREES
    print(prefix + "trees: %d mesh and %d billboard centres checked, %d not of their class's colour%s" % (
        counts["mesh"], counts["billboard"], len(bad), "" if passed else " (failed)"))
    for index, kind, column, row, got, want in bad[:8]:
        print(prefix + "  tree %d (%s) at (%d, %d): %s, expected %s" % (index, kind, column, row, got, want))
    if min(counts.values()) < MINIMUM_TREES:
        print(prefix + "fewer than %d trees of a class were checked" % MINIMUM_TREES)
    return passed


def masks(predicted, height, width):
    import numpy as np
    excluded = np.zeros((height, width), dtype=bool)
    for placed in predicted["trees"]:
        x0, y0, x1, y1 = placed["box"]
        excluded[max(y0, 0):max(y1 + 1, 0), max(x0, 0):max(x1 + 1, 0)] = True
    x0, y0, x1, y1 = predicted["grass"]
    grass = np.zeros((height, width), dtype=bool)
    grass[max(y0, 0):max(y1 + 1, 0), max(x0, 0):max(x1 + 1, 0)] = True
    return excluded, grass


def rule(image, scene, entry, context):
    prefix = "check_screenshot: %s: " % entry["name"]
    try:
        import numpy as np
        import terrain_model
    except ImportError as error:
        print(prefix + "the terrain model cannot run: %s" % error)
        print(prefix + "failed")
        return False
    height, width = image.shape[:2]
    try:
        predicted = terrain_model.predict(context["description"], entry["name"], width, height, context["linear"])
    except terrain_model.ModelError as error:
        print(prefix + "the terrain model cannot run: %s" % error)
        print(prefix + "failed")
        return False
    predicted["linear"] = context["linear"]
    picture = image[:, :, :3].astype(int)
    want = predicted["picture"]
    hit = predicted["hit"]
    excluded, grass = masks(predicted, height, width)
    inner = hit.copy()
    inner[1:-1, 1:-1] = (hit[:-2, :-2] & hit[:-2, 1:-1] & hit[:-2, 2:] & hit[1:-1, :-2] & hit[1:-1, 1:-1] & hit[1:-1, 2:] &
                         hit[2:, :-2] & hit[2:, 1:-1] & hit[2:, 2:])
    inner[0, :] = inner[-1, :] = inner[:, 0] = inner[:, -1] = False
    probes = inner & ~excluded & ~grass
    error = np.max(np.abs(picture - want), axis=-1)
    good = probes & (error <= TERRAIN_TOLERANCE)
    count, within = int(probes.sum()), int(good.sum())
    share = within / float(count) if count else 0.0
    passed = count > 0 and share >= TERRAIN_SHARE
    print(prefix + "terrain: %d pixels, %d (%.1f%%) within +-%d of the model%s" % (count, within, 100.0 * share, TERRAIN_TOLERANCE,
                                                                                   "" if passed else " (failed)"))
    if not passed:
        worst = np.argsort(np.where(probes, error, -1).ravel())[::-1][:5]
        for flat in worst:
            y, x = divmod(int(flat), width)
            print(prefix + "  terrain pixel (%d, %d): %s, expected %s" % (x, y, picture[y, x].tolist(), want[y, x].tolist()))

    background = want[~hit][0] if np.any(~hit) else None
    columns = compared = off = 0
    worst_columns = []
    for x in range(width):
        # A column the model fills with terrain to its top has no horizon to hold.
        if background is None or not np.any(hit[:, x]) or hit[0, x]:
            continue
        model_top = int(np.argmax(hit[:, x]))
        near = slice(max(model_top - 4, 0), model_top + 5)
        if np.any(excluded[near, x]) or np.any(grass[near, x]):
            continue
        columns += 1
        differs = np.max(np.abs(picture[:, x] - background), axis=-1) > TERRAIN_TOLERANCE
        if not np.any(differs):
            off += 1
            worst_columns.append((x, model_top, None))
            continue
        compared += 1
        top = int(np.argmax(differs))
        if abs(top - model_top) > HORIZON_PIXELS:
            off += 1
            worst_columns.append((x, model_top, top))
    horizon = not off and compared >= HORIZON_SHARE * columns
    print(prefix + "horizon: %d columns compared, %d off the model's silhouette by more than %d pixel%s" % (compared, off, HORIZON_PIXELS,
                                                                                                        "" if horizon else " (failed)"))
    for x, model_top, top in worst_columns[:5]:
        print(prefix + "  column %d: the terrain begins at row %s, the model's at row %d" % (x, top, model_top))
    passed = passed and horizon

    passed = tree_checks(picture, predicted, prefix) and passed
    g = picture[..., 1].astype(float)
    grassy = grass & (g >= GRASS_DOMINANCE * picture[..., 0]) & (g >= GRASS_DOMINANCE * picture[..., 2]) & (g > 60)
    grass_count = int(grassy.sum())
    grassed = grass_count >= MINIMUM_GRASS
    print(prefix + "grass: %d grass-coloured pixels in its rectangle (at least %d)%s" % (grass_count, MINIMUM_GRASS, "" if grassed else " (failed)"))
    passed = passed and grassed
    print(prefix + ("terrain passed" if passed else "terrain failed"))
    if not passed:
        print(prefix + "failed")
    return passed
