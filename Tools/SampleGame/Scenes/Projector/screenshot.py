"""The projector's model for the screenshot checker: an overlay of the picture that paints the
projector's colour on the ground inside its square (orthographic, looking straight down from its
position, half-size "orthographicSize" times "aspect" across x and "orthographicSize" across z);
probes within OVERLAY_MARGIN world units of the square's edge are left out (README.md).
"""

import numpy as np

from screenshot_rays import GROUND, OVERLAY_MARGIN, SKIP


class ProjectorOverlay:
    name = "projected"
    drawn_alone = True

    def __init__(self, projector):
        self.projector = projector

    def reported(self, scene):
        return True

    def lay(self, scene, px, py, surface, point, want):
        if surface != GROUND:
            return None
        half_x = self.projector["orthographicSize"] * self.projector.get("aspect", 1.0)
        half_z = self.projector["orthographicSize"]
        offset = np.abs(point[[0, 2]] - np.array(self.projector["position"], dtype=float)[[0, 2]])
        if not np.all(offset < [half_x + OVERLAY_MARGIN, half_z + OVERLAY_MARGIN]):
            return None
        if not np.all(offset < [half_x - OVERLAY_MARGIN, half_z - OVERLAY_MARGIN]):
            return SKIP
        return scene.stored(scene.colour_of(self.projector["color"]))


def setup(scene, listed, frame):
    scene.overlays.append(ProjectorOverlay(listed["projector"]))
