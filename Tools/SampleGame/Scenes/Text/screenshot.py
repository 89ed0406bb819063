"""The text scene's model for the screenshot checker: the texts as text_model.py predicts them
from the scene file and the font file ("--text <scene>=<model JSON>", which the kind's log check
writes beside the screenshot), never from the game's own values (README.md).

The rays check the rest of the picture (the cube, the background) and leave out every probe
within two pixels of a text's predicted ink; then each text's ink probes (the pixels the model
holds full ink, or for the overlay at least INK coverage) must show its colour within TOLERANCE,
and the scene fails below MINIMUM_INK_PROBES ink probes of a text, naming it.
"""

import json

from screenshot_rays import SKIP

OPTION = "--text"
TOLERANCE = 4
MINIMUM_INK_PROBES = 30


class TextNearOverlay:
    """Leaves out the rays' probes near any predicted ink."""

    name = "text"
    drawn_alone = False

    def __init__(self, predicted):
        self.near = set()
        for text in predicted["texts"]:
            self.near.update((x, y) for x, y in text["near"])

    def reported(self, scene):
        return False

    def lay(self, scene, px, py, surface, point, want):
        return SKIP if (int(px), int(py)) in self.near else None


def setup(scene, listed, frame):
    predicted = listed.get("textModel")
    if predicted is not None:
        scene.overlays.append(TextNearOverlay(predicted))


def after_report(image, scene, entry, context):
    predicted = entry["textModel"]
    prefix = "check_screenshot: %s: " % entry["name"]
    height, width = image.shape[:2]
    if (predicted["width"], predicted["height"]) != (width, height):
        print(prefix + "the text model is of a %dx%d picture, the screenshot %dx%d" % (predicted["width"], predicted["height"], width, height))
        print(prefix + "failed")
        return False
    passed = True
    for text in predicted["texts"]:
        bad = []
        for x, y, r, g, b in text["ink"]:
            got = [int(v) for v in image[y, x, :3]]
            error = max(abs(got[0] - r), abs(got[1] - g), abs(got[2] - b))
            if error > TOLERANCE:
                bad.append((error, x, y, got, [r, g, b]))
        count = len(text["ink"])
        print(prefix + "the %s \"%s\": %d ink probes, %d outside +-%d" % (text["name"], text["text"], count, len(bad), TOLERANCE))
        for error, x, y, got, want in sorted(bad, reverse=True)[:5]:
            print(prefix + "  ink probe at (%d, %d): %s, expected %s" % (x, y, got, want))
        if count < MINIMUM_INK_PROBES:
            print(prefix + "the %s \"%s\" has fewer than %d ink probes" % (text["name"], text["text"], MINIMUM_INK_PROBES))
            passed = False
        elif len(bad) == count:
            print(prefix + "the %s \"%s\" drew nothing where the model puts it" % (text["name"], text["text"]))
        if bad:
            passed = False
    print(prefix + ("text passed" if passed else "text failed"))
    if not passed:
        print(prefix + "failed")
    return passed


def load_model(path, name):
    if path is None:
        return None, "no model of the text was given for the scene (--text %s=<model JSON>)" % name
    try:
        with open(path) as handle:
            predicted = json.load(handle)
    except (OSError, ValueError) as error:
        return None, "the text model %s cannot be read: %s" % (path, error)
    if predicted.get("scene") != name:
        return None, "the text model %s is of the scene %s" % (path, predicted.get("scene"))
    return predicted, None


def prepare(entry, path, frame):
    predicted, why = load_model(path, entry["name"])
    if predicted is None:
        return None, why
    return dict(entry, textModel=predicted), None
