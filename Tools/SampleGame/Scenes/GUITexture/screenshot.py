"""The GUI texture's model for the screenshot checker: an overlay that covers its pixel inset (x, y
from the bottom left) with its colour's bytes doubled (the GUI shader's texel x colour x 2 over a
white texel), drawn last but the command buffer's; probes within OVERLAY_PIXEL_MARGIN pixels of
its edge are left out (README.md).
"""

import numpy as np

from screenshot_rays import OVERLAY_PIXEL_MARGIN, SKIP


class GUITextureOverlay:
    name = "gui"
    drawn_alone = True

    def __init__(self, gui):
        self.gui = gui

    def reported(self, scene):
        return True

    def lay(self, scene, px, py, surface, point, want):
        x, y, w, h = self.gui["pixelInset"]
        top, bottom = scene.height - (y + h), scene.height - y
        m = OVERLAY_PIXEL_MARGIN
        if not (x - m < px < x + w + m and top - m < py < bottom + m):
            return None
        if not (x + m < px < x + w - m and top + m < py < bottom - m):
            return SKIP
        colour = np.array(self.gui["color"][:3], dtype=float)
        shown = np.floor(np.clip(colour, 0.0, 1.0) * 255.0 + 0.5)
        return np.minimum(255, np.round(shown * 2.0))


def setup(scene, listed, frame):
    scene.overlays.append(GUITextureOverlay(listed["guiTexture"]))
