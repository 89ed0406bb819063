"""The lens flare's model for the screenshot checker: an overlay that adds the flare's colour
(clamped at 255) over a square centred on its light's picture point, of half-size
size x 0.01 / tan(fov / 2) x height / 2 pixels; probes within OVERLAY_PIXEL_MARGIN pixels of its
edge are left out (README.md).
"""

import numpy as np

from screenshot_rays import OVERLAY_PIXEL_MARGIN, SKIP


class FlareOverlay:
    name = "flare"
    drawn_alone = True

    def __init__(self, scene, listed):
        flare = listed["flare"]
        light = listed["lights"][flare["light"]]
        self.centre = scene.picture_point(np.array(light["position"], dtype=float))
        self.half = flare["size"] * 0.01 / scene.tan_half * scene.height / 2.0
        self.add = np.round(255.0 * np.clip(np.array(flare["color"][:3], dtype=float), 0.0, 1.0))

    def reported(self, scene):
        return True

    def lay(self, scene, px, py, surface, point, want):
        distance = np.abs(np.array([px, py]) - self.centre)
        if not np.all(distance < self.half + OVERLAY_PIXEL_MARGIN):
            return None
        if not np.all(distance < self.half - OVERLAY_PIXEL_MARGIN):
            return SKIP
        return np.minimum(255, np.asarray(want) + self.add)


def setup(scene, listed, frame):
    scene.overlays.append(FlareOverlay(scene, listed))
