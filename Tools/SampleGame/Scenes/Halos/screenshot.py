"""The halos' model for the screenshot checker: a point light with "drawHalo" glows with the halo
of the scene's halo strength 0.5, size s = 0.5 x range, its colour the light's colour x
intensity x (1.055 x 0.5^(1 / 2.4) - 0.055) as bytes, added (clamped at 255) over what lies
behind it, times the falloff 1 - r^2 of the texture coordinate (u, v) where the pixel's ray meets
the halo's eight triangles (the ring the square of side 2s about the light at its view depth, the
centre a third of s nearer), r^2 = (2u - 1)^2 + (2v - 1)^2; probes with r between 0.85 and 1.1
(where the filtered falloff texture leaves the curve) are left out, and in linear colour space
every halo probe (README.md).
"""

import numpy as np

from screenshot_rays import SKIP


def holds(entry):
    return any(light.get("drawHalo", False) for light in entry.get("lights", []))


def halo_texcoord(scene, local, size, px, py):
    """The halo's texture coordinate where the ray of picture point (px, py) meets its eight
    triangles around the centre, or None where it meets none."""
    aspect = scene.width / scene.height
    d = np.array([((px / scene.width) * 2.0 - 1.0) * scene.tan_half * aspect, (1.0 - (py / scene.height) * 2.0) * scene.tan_half, 1.0])
    # Outside the ring's square no triangle is met: its outline is the halo's.
    if abs(d[0] * local[2] - local[0]) > size or abs(d[1] * local[2] - local[1]) > size:
        return None
    ring = ((-1, 0), (-1, -1), (0, -1), (1, -1), (1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0))
    centre = np.array([local[0], local[1], local[2] - 0.333 * size])
    for k in range(8):
        a = np.array([local[0] + ring[k][0] * size, local[1] + ring[k][1] * size, local[2]])
        b = np.array([local[0] + ring[k + 1][0] * size, local[1] + ring[k + 1][1] * size, local[2]])
        e1, e2 = centre - a, b - a
        p = np.cross(d, e2)
        det = np.dot(e1, p)
        if abs(det) < 1e-12:
            continue
        t = -a
        u = np.dot(t, p) / det
        q = np.cross(t, e1)
        v = np.dot(d, q) / det
        if u < 0.0 or v < 0.0 or u + v > 1.0:
            continue
        w = 1.0 - u - v
        return (w * (0.5 + 0.5 * ring[k][0]) + u * 0.5 + v * (0.5 + 0.5 * ring[k + 1][0]),
                w * (0.5 + 0.5 * ring[k][1]) + u * 0.5 + v * (0.5 + 0.5 * ring[k + 1][1]))
    return None


class HalosOverlay:
    name = "halo"
    drawn_alone = True

    def __init__(self, scene, listed):
        self.halos = []
        for light in listed.get("lights", []):
            if not light.get("drawHalo", False):
                continue
            strength = 0.5
            size = strength * light["range"]
            scale = 1.055 * strength ** (1.0 / 2.4) - 0.055
            colour_bytes = np.floor(np.clip(np.array(light["color"][:3], dtype=float) * light["intensity"] * scale, 0.0, 1.0) * 255.0 + 0.5)
            local = scene.camera_axes.T @ (np.array(light["position"], dtype=float) - scene.camera_position)
            # The picture rectangle of the ring's square, outside which no probe meets the halo.
            corners = [scene.picture_point(scene.camera_position + scene.camera_axes @ (local + np.array([dx * size, dy * size, 0.0])))
                       for dx in (-1, 1) for dy in (-1, 1)]
            bounds = (min(float(q[0]) for q in corners), max(float(q[0]) for q in corners),
                      min(float(q[1]) for q in corners), max(float(q[1]) for q in corners))
            self.halos.append((local, size, colour_bytes, bounds))

    def reported(self, scene):
        # In linear colour space every halo probe is left out.
        return not scene.linear

    def lay(self, scene, px, py, surface, point, want):
        laid = None
        for local, size, colour, (x0, x1, y0, y1) in self.halos:
            if not (x0 <= px <= x1 and y0 <= py <= y1):
                continue
            uv = halo_texcoord(scene, local, size, px, py)
            if uv is None:
                continue
            r2 = (2.0 * uv[0] - 1.0) ** 2 + (2.0 * uv[1] - 1.0) ** 2
            if scene.linear or 0.85 ** 2 < r2 < 1.1 ** 2:
                return SKIP
            if r2 < 1.0:
                want = laid = np.minimum(255, np.asarray(want) + np.round(colour * (1.0 - r2)))
        return laid


def setup(scene, listed, frame):
    scene.overlays.append(HalosOverlay(scene, listed))
