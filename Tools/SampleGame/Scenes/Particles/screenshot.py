"""The particles scene's model for the screenshot checker: the picture against what
particles_model.py predicts from the scene file ("--particles <scene>=<model JSON>", which the
kind's log check writes beside the screenshot), never against the game's own values (README.md).

Probes, each a pixel whose centre is well inside one predicted shape and at least
OTHER_MARGIN pixels from every other one (or, for the background, from all of them):
- nine in the inner half of each particle's quad expect its tile colour x its colour, and four
  just outside its edges (1 to 2.5 pixels) the background;
- LINE_PROBES along the line's and the trail's centre lines expect their colours there, and two
  beside each, at 1.5 x the half width from the centre line, the background;
- every BACKGROUND_STEP pixels, the rest of the picture away from every shape the background.
A probe passes within TOLERANCE of each byte. The scene fails below MINIMUM_PARTICLES particles
with all nine probes, MINIMUM_STRIP_PROBES probes on the line or on the trail, or with any probe
outside the tolerance, naming the part that failed.
"""

import json
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from particles_model import convex_distance, strip_at  # noqa: E402

OPTION = "--particles"
TOLERANCE = 4
OTHER_MARGIN = 2.0
BACKGROUND_STEP = 7
LINE_PROBES = 100
MINIMUM_PARTICLES = 8
MINIMUM_STRIP_PROBES = 40


class Shapes:
    """The predicted shapes, each a function of a point answering how far outside it lies."""

    def __init__(self, predicted):
        self.outside = []
        for i, particle in enumerate(predicted["particles"]):
            self.outside.append(("particle %d" % i, lambda x, y, q=particle["quad"]: -convex_distance(q, x, y)))
        self.outside.append(("line", lambda x, y: strip_at(predicted["line"], x, y)[0]))
        self.outside.append(("trail", lambda x, y: strip_at(predicted["trail"], x, y)[0]))
        x0, y0, x1, y1 = predicted["cube"]
        self.outside.append(("cube", lambda x, y: -convex_distance([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], x, y)))

    def clear_of(self, x, y, own, margin):
        return all(distance(x, y) >= margin for name, distance in self.outside if name != own)


class Probes:
    def __init__(self, image):
        self.image = image
        self.height, self.width = image.shape[:2]
        self.results = {}

    def probe(self, part, x, y, want):
        """Checks the pixel at (x, y) (its indices) against the bytes; False outside the picture."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            return False
        got = [int(v) for v in self.image[y, x, :3]]
        error = max(abs(got[i] - int(round(want[i]))) for i in range(3))
        self.results.setdefault(part, []).append((error, x, y, got, [int(round(w)) for w in want]))
        return True

    def failures(self, part):
        return [r for r in self.results.get(part, []) if r[0] > TOLERANCE]

    def count(self, part):
        return len(self.results.get(part, []))


def pixel(x, y):
    """The pixel whose square holds (x, y), and its centre."""
    px, py = int(math.floor(x)), int(math.floor(y))
    return px, py, px + 0.5, py + 0.5


def check(image, predicted, name):
    """Prints the picture's report; True when it passed."""
    shapes = Shapes(predicted)
    probes = Probes(image)
    background = predicted["background"]
    full = 0
    for i, particle in enumerate(predicted["particles"]):
        own = "particle %d" % i
        quad = particle["quad"]
        cx = sum(q[0] for q in quad) / 4.0
        cy = sum(q[1] for q in quad) / 4.0
        e1 = (quad[1][0] - quad[0][0], quad[1][1] - quad[0][1])
        e2 = (quad[3][0] - quad[0][0], quad[3][1] - quad[0][1])
        taken = 0
        for a in (-0.2, 0.0, 0.2):
            for b in (-0.2, 0.0, 0.2):
                px, py, x, y = pixel(cx + a * e1[0] + b * e2[0], cy + a * e1[1] + b * e2[1])
                if convex_distance(quad, x, y) >= 1.0 and shapes.clear_of(x, y, own, OTHER_MARGIN):
                    taken += probes.probe("particles", px, py, particle["expected"])
        full += taken == 9
        for k in range(4):
            (x0, y0), (x1, y1) = quad[k], quad[(k + 1) % 4]
            mx, my = (x0 + x1) / 2.0, (y0 + y1) / 2.0
            nx, ny = mx - cx, my - cy
            length = math.hypot(nx, ny)
            px, py, x, y = pixel(mx + nx / length * 1.75, my + ny / length * 1.75)
            d = convex_distance(quad, x, y)
            if -2.5 <= d <= -1.0 and shapes.clear_of(x, y, own, OTHER_MARGIN):
                probes.probe("particles' edges", px, py, background)
    for part in ("line", "trail"):
        strip = predicted[part]
        lengths = [0.0]
        for a, b in zip(strip, strip[1:]):
            lengths.append(lengths[-1] + math.hypot(b["center"][0] - a["center"][0], b["center"][1] - a["center"][1]))
        for t in np.linspace(0.02, 0.98, LINE_PROBES):
            at = t * lengths[-1]
            k = max(i for i in range(len(strip) - 1) if lengths[i] <= at)
            a, b = strip[k], strip[k + 1]
            span = lengths[k + 1] - lengths[k]
            f = (at - lengths[k]) / span if span > 0 else 0.0
            # Only the inner part of each segment: its joins fold the strip.
            if len(strip) > 2 and not 0.2 <= f <= 0.8:
                continue
            x = a["center"][0] + (b["center"][0] - a["center"][0]) * f
            y = a["center"][1] + (b["center"][1] - a["center"][1]) * f
            px, py, cx, cy = pixel(x, y)
            d, colour = strip_at(strip, cx, cy)
            half = a["halfWidth"] + (b["halfWidth"] - a["halfWidth"]) * f
            if d <= -min(1.0, half * 0.5) and shapes.clear_of(cx, cy, part, OTHER_MARGIN):
                probes.probe(part, px, py, colour)
            ex, ey = b["center"][0] - a["center"][0], b["center"][1] - a["center"][1]
            length = math.hypot(ex, ey)
            for side in (-1.0, 1.0):
                ox, oy = x - ey / length * side * 1.5 * half, y + ex / length * side * 1.5 * half
                px, py, cx, cy = pixel(ox, oy)
                d, _ = strip_at(strip, cx, cy)
                if d >= 0.75 and shapes.clear_of(cx, cy, part, OTHER_MARGIN):
                    probes.probe(part + "'s sides", px, py, background)
    for py in range(1, probes.height - 1, BACKGROUND_STEP):
        for px in range(1, probes.width - 1, BACKGROUND_STEP):
            if shapes.clear_of(px + 0.5, py + 0.5, None, 3.0):
                probes.probe("background", px, py, background)

    passed = True
    prefix = "check_screenshot: %s: " % name
    for part in ("particles", "particles' edges", "line", "line's sides", "trail", "trail's sides", "background"):
        bad = probes.failures(part)
        print(prefix + "%d %s probes, %d outside +-%d" % (probes.count(part), part, len(bad), TOLERANCE))
        for error, x, y, got, want in sorted(bad, reverse=True)[:5]:
            print(prefix + "  %s probe at (%d, %d): %s, expected %s" % (part, x, y, got, want))
        if bad:
            passed = False
    particles = len(predicted["particles"])
    print(prefix + "%d of %d particles with all nine inner probes" % (full, particles))
    if full < MINIMUM_PARTICLES:
        print(prefix + "the particle system Particles shows fewer than %d particles the checker can probe" % MINIMUM_PARTICLES)
        passed = False
    elif probes.failures("particles") and len(probes.failures("particles")) == probes.count("particles"):
        print(prefix + "the particle system Particles drew none of its %d billboards where the model puts them" % particles)
    for part, what in (("line", "the line renderer Line"), ("trail", "the trail renderer of Mover")):
        if probes.count(part) < MINIMUM_STRIP_PROBES:
            print(prefix + "%s has %d probes on its centre line, fewer than %d" % (what, probes.count(part), MINIMUM_STRIP_PROBES))
            passed = False
        elif len(probes.failures(part)) == probes.count(part):
            print(prefix + "%s drew nothing where the model puts it" % what)
    print(prefix + ("passed" if passed else "failed"))
    return passed


def load_model(path, name, frame):
    """The model's prediction for the scene and frame, or (None, why)."""
    if path is None:
        return None, "no model of the particles was given for the scene (--particles %s=<model JSON>)" % name
    try:
        with open(path) as handle:
            predicted = json.load(handle)
    except (OSError, ValueError) as error:
        return None, "the particles model %s cannot be read: %s" % (path, error)
    if predicted.get("scene") != name:
        return None, "the particles model %s is of the scene %s" % (path, predicted.get("scene"))
    if frame is not None and predicted.get("frame") != int(frame):
        return None, "the particles model %s is of frame %s, the picture of frame %s" % (path, predicted.get("frame"), frame)
    return predicted, None


def prepare(entry, path, frame):
    predicted, why = load_model(path, entry["name"], frame)
    if predicted is None:
        return None, why
    return dict(entry, particlesModel=predicted), None


def rule(image, scene, entry, context):
    predicted = entry["particlesModel"]
    height, width = image.shape[:2]
    if (predicted["width"], predicted["height"]) != (width, height):
        print("check_screenshot: %s: the particles model is of a %dx%d picture, the screenshot %dx%d" %
              (entry["name"], predicted["width"], predicted["height"], width, height))
        print("check_screenshot: %s: failed" % entry["name"])
        return False
    return check(image, predicted, entry["name"])
