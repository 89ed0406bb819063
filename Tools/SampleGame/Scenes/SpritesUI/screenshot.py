"""The 2D and UI scene's model for the screenshot checker: the picture as sprites_ui_model.py
predicts it from the scene file alone ("--sprites-ui <scene>=<model JSON>", which the kind's log
check writes beside the screenshot), never from the game's own values (README.md).

The model's rule stands in for the rays: each item's probes (inside its predicted quad, away from
every edge) must show the model's colour within TOLERANCE, the background's probes the
background's. A text's probes are its glyph mask eroded by one pixel, held to its colour within
TEXT_TOLERANCE (the atlas's sampling), and the pixels near it outside the mask dilated by two,
held to what lies under it within TOLERANCE, at the text origin within one pixel of the model's
that fits best. An item with fewer than MINIMUM_PROBES probes, or one whose every probe is wrong
(it drew nothing where the model puts it), fails the scene, naming it.
"""

import json

OPTION = "--sprites-ui"
TOLERANCE = 4
TEXT_TOLERANCE = 24
MINIMUM_PROBES = {"sprite": 100, "tiles": 200, "text": 60, "image": 100, "box": 100}
MINIMUM_BACKGROUND_PROBES = 1000


def check_probes(image, probes, tolerance, dx=0, dy=0):
    bad = []
    height, width = image.shape[:2]
    for x, y, r, g, b in probes:
        x, y = min(max(x + dx, 0), width - 1), min(max(y + dy, 0), height - 1)
        got = [int(v) for v in image[y, x, :3]]
        error = max(abs(got[0] - r), abs(got[1] - g), abs(got[2] - b))
        if error > tolerance:
            bad.append((error, x, y, got, [r, g, b]))
    return bad


def rule(image, scene, entry, context):
    predicted = entry["spritesUIModel"]
    prefix = "check_screenshot: %s: " % entry["name"]
    height, width = image.shape[:2]
    if (predicted["width"], predicted["height"]) != (width, height):
        print(prefix + "the 2D and UI model is of a %dx%d picture, the screenshot %dx%d" % (predicted["width"], predicted["height"], width,
                                                                                          height))
        print(prefix + "failed")
        return False
    passed = True
    items = list(predicted["items"]) + [{"name": "background", "kind": "background", "probes": predicted["background"]}]
    for item in items:
        if item["kind"] == "text":
            passed &= check_text(image, item, prefix)
            continue
        bad = check_probes(image, item["probes"], TOLERANCE)
        count = len(item["probes"])
        print(prefix + "the %s %s: %d probes, %d outside +-%d" % (item["kind"], item["name"], count, len(bad), TOLERANCE))
        for error, x, y, got, want in sorted(bad, reverse=True)[:5]:
            print(prefix + "  probe at (%d, %d): %s, expected %s" % (x, y, got, want))
        minimum = MINIMUM_BACKGROUND_PROBES if item["kind"] == "background" else MINIMUM_PROBES[item["kind"]]
        if count < minimum:
            print(prefix + "the %s %s has %d probes, fewer than %d" % (item["kind"], item["name"], count, minimum))
            passed = False
        elif bad and len(bad) == count:
            print(prefix + "the %s %s drew nothing where the model puts it" % (item["kind"], item["name"]))
        if bad:
            passed = False
    print(prefix + ("passed" if passed else "failed"))
    return passed


def check_text(image, item, prefix):
    """The text at the origin offset (within one pixel) where its probes fit best."""
    best = None
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            ink = check_probes(image, item["probes"], TEXT_TOLERANCE, dx, dy)
            outside = check_probes(image, item["outside"], TOLERANCE, dx, dy)
            if best is None or len(ink) + len(outside) < len(best[0]) + len(best[1]):
                best = (ink, outside, dx, dy)
    ink, outside, dx, dy = best
    count = len(item["probes"])
    print(prefix + "the text %s \"%s\": %d ink probes, %d outside +-%d; %d probes beside it, %d outside +-%d; origin offset (%d, %d)" % (
        item["name"], item["text"], count, len(ink), TEXT_TOLERANCE, len(item["outside"]), len(outside), TOLERANCE, dx, dy))
    for error, x, y, got, want in sorted(ink + outside, reverse=True)[:5]:
        print(prefix + "  probe at (%d, %d): %s, expected %s" % (x, y, got, want))
    if count < MINIMUM_PROBES["text"]:
        print(prefix + "the text %s has %d ink probes, fewer than %d" % (item["name"], count, MINIMUM_PROBES["text"]))
        return False
    if ink and len(ink) == count:
        print(prefix + "the text %s drew nothing where the model puts it" % item["name"])
    return not ink and not outside


def load_model(path, name):
    if path is None:
        return None, "no model of the 2D and UI scene was given (%s %s=<model JSON>)" % (OPTION, name)
    try:
        with open(path) as handle:
            predicted = json.load(handle)
    except (OSError, ValueError) as error:
        return None, "the 2D and UI model %s cannot be read: %s" % (path, error)
    if predicted.get("scene") != name:
        return None, "the 2D and UI model %s is of the scene %s" % (path, predicted.get("scene"))
    return predicted, None


def prepare(entry, path, frame):
    predicted, why = load_model(path, entry["name"])
    if predicted is None:
        return None, why
    return dict(entry, spritesUIModel=predicted), None
