"""The image effects' model for the screenshot checker: the camera's "OnRenderImage" steps in their
order, each mapping a pixel's value c to (c x scale + offset) / (1 + c x divisor) per channel
(the scene's after_effects), README.md.
"""

import numpy as np


def setup(scene, listed, frame):
    scene.effects = [(np.array(e["scale"][:3], dtype=float), np.array(e["offset"][:3], dtype=float),
                      np.array(e.get("divisor", [0.0, 0.0, 0.0])[:3], dtype=float)) for e in listed["imageEffects"]]
