"""The command buffer's model for the screenshot checker: an overlay that covers its "rect" (x0,
y0, x1, y1 as fractions of the picture from its bottom left) with its "clearColor" times its
"tint" (the tint taken as given, in either colour space), then the camera's image effects,
whatever the scene drew there; probes within OVERLAY_PIXEL_MARGIN pixels of its edge are left
out. The reflections' rules lay it over their pictures too (scene.command_buffer), README.md.
"""

import numpy as np

from screenshot_rays import OVERLAY_PIXEL_MARGIN, SKIP


class CommandBufferOverlay:
    name = "command buffer"
    drawn_alone = False

    def __init__(self, command_buffer):
        self.command_buffer = command_buffer

    def reported(self, scene):
        return True

    def lay(self, scene, px, py, surface, point, want):
        # The temporary's clear colour times the tint (a vector, taken as given) over the
        # rectangle's pixels, whatever the scene drew there, then the camera's image effects.
        x0, y0, x1, y1 = self.command_buffer["rect"]
        left, right = x0 * scene.width, x1 * scene.width
        top, bottom = scene.height * (1.0 - y1), scene.height * (1.0 - y0)
        m = OVERLAY_PIXEL_MARGIN
        if not (left - m < px < right + m and top - m < py < bottom + m):
            return None
        if not (left + m < px < right - m and top + m < py < bottom - m):
            return SKIP
        tint = np.array(self.command_buffer["tint"][:3], dtype=float)
        return scene.after_effects(scene.stored(scene.colour_of(self.command_buffer["clearColor"]) * tint))


def setup(scene, listed, frame):
    scene.command_buffer = listed["commandBuffer"]
    scene.overlays.append(CommandBufferOverlay(listed["commandBuffer"]))
