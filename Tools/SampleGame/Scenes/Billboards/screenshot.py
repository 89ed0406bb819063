"""The billboards' model for the screenshot checker: each billboard of the "billboardAsset" stands
in front of what lies behind it, turned toward the camera, its quad showing its "color" (unlit,
opaque); probes within OVERLAY_PIXEL_MARGIN pixels of a quad's outline are left out (README.md).
"""

import numpy as np

from screenshot_rays import OVERLAY_PIXEL_MARGIN, SKIP, convex_inside


class BillboardsOverlay:
    name = "billboard"
    drawn_alone = True

    def __init__(self, scene, listed):
        self.billboards = []
        for entry in listed["billboards"]:
            asset = listed["billboardAsset"]
            forward = scene.camera_axes[:, 2]
            up = np.array([0.0, 1.0, 0.0])
            tangent = np.cross(-forward, up)
            tangent = tangent / np.linalg.norm(tangent)
            sx, sy = entry.get("scale", [1.0, 1.0])
            position = np.array(entry["position"], dtype=float)
            corners = [position + tangent * (x * asset["width"] * sx) + up * ((y * asset["height"] + asset.get("bottom", 0.0)) * sy)
                       for x, y in ((-0.5, 0.0), (0.5, 0.0), (0.5, 1.0), (-0.5, 1.0))]
            points = [scene.picture_point(c) for c in corners]
            xs = [float(q[0]) for q in points]
            ys = [float(q[1]) for q in points]
            # The picture rectangle around the quad and its margin, to pass over the other probes quickly.
            bounds = (min(xs) - OVERLAY_PIXEL_MARGIN, max(xs) + OVERLAY_PIXEL_MARGIN, min(ys) - OVERLAY_PIXEL_MARGIN, max(ys) + OVERLAY_PIXEL_MARGIN)
            self.billboards.append((points, scene.stored(scene.colour_of(entry["color"])), bounds))

    def reported(self, scene):
        return True

    def lay(self, scene, px, py, surface, point, want):
        laid = None
        for corners, colour, (x0, x1, y0, y1) in self.billboards:
            if not (x0 < px < x1 and y0 < py < y1):
                continue
            inside, distance = convex_inside(corners, px, py)
            if distance < OVERLAY_PIXEL_MARGIN:
                return SKIP
            if inside:
                laid = colour
        return laid


def setup(scene, listed, frame):
    scene.overlays.append(BillboardsOverlay(scene, listed))
