#!/usr/bin/python3
# The floor a camera of the forward path should show when particles carrying lights hover over
# it: the lights worked out from the particles alone, then the lit scene ray-cast by the forward
# scene model of the rendering tests (Runtime/Rendering/Tests/Fixtures/ForwardSceneReference.py),
# which the lights reach as its point lights. Reads, one item a line:
#   size, camera, background, ambient, directional, box   (passed to the scene model as they are)
#   emitter px py pz qx qy qz qw sx sy sz   (the system's transform: particles are in its space)
#   prefab range intensity                  (the point light the particles' lights copy)
#   particle px py pz size r g b a          (its place in the emitter's space; colour as bytes)
# Each particle's light stands at the emitter's transform of its place, reaches prefab range * size * cbrt|sx sy sz| and shines in
# the particle's colour times prefab intensity * alpha (gamma space: the colour scaled as a whole).
# Prints the scene model's image.
import math
import os
import subprocess
import sys

import numpy as np


def rotation(q):
    x, y, z, w = q
    n = math.sqrt(x * x + y * y + z * z + w * w)
    x, y, z, w = x / n, y / n, z / n, w / n
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def main():
    passed, particles = [], []
    emitter = (np.zeros(3), np.identity(3), np.ones(3))
    prefab_range, prefab_intensity = 1.0, 1.0
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind, values = words[0], [float(w) for w in words[1:]]
        if kind == "emitter":
            emitter = (np.array(values[0:3]), rotation(values[3:7]), np.array(values[7:10]))
        elif kind == "prefab":
            prefab_range, prefab_intensity = values[0], values[1]
        elif kind == "particle":
            particles.append(values)
        else:
            passed.append(line.strip())
    origin, turn, scale = emitter
    volume = abs(float(scale[0] * scale[1] * scale[2])) ** (1.0 / 3.0)
    for p in particles:
        world = origin + turn @ (scale * np.array(p[0:3]))
        light_range = prefab_range * p[3] * volume
        colour = np.array(p[4:7]) / 255.0 * prefab_intensity * (p[7] / 255.0)
        passed.append("point %.9g %.9g %.9g %.9g %.9g %.9g %.9g" % (world[0], world[1], world[2], light_range, colour[0], colour[1], colour[2]))
    scene_model = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "Runtime", "Rendering", "Tests",
                               "Fixtures", "ForwardSceneReference.py")
    result = subprocess.run([sys.executable, scene_model], input="\n".join(passed) + "\n", capture_output=True, text=True, check=True)
    sys.stdout.write(result.stdout)


main()
