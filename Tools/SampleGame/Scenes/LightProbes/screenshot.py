"""The light probes' model for the screenshot checker: a cube that blends the probes takes their
lighting at its centre in place of the ambient, one with a proxy volume at each point from the
volume's grid (README.md).
"""

import numpy as np


class LightProbeField:
    """A listed scene's baked probes ("lightProbes"): the lighting at a point is the blend of the
    probes of the tetrahedron holding it, by the point's barycentric weights in it, worked out
    here by solving for them; each probe's lighting is its colour (the constant terms of its
    harmonics), the same in every direction."""

    def __init__(self, entry):
        self.positions = np.array(entry["positions"], dtype=float)
        self.colours = np.array([c[:3] for c in entry["colors"]], dtype=float)
        self.tetrahedra = [list(cell) for cell in entry["tetrahedra"]]

    def at(self, point):
        point = np.asarray(point, dtype=float)
        for cell in self.tetrahedra:
            corners = self.positions[cell]
            edges = (corners[:3] - corners[3]).T
            weights = np.linalg.solve(edges, point - corners[3])
            weights = np.append(weights, 1.0 - weights.sum())
            if np.all(weights >= -1e-9):
                return weights @ self.colours[cell]
        raise ValueError("the point %s lies in none of the scene's light probe tetrahedra" % point)


def proxy_volume_resolution(size, density=0.25):
    """Grid points on an axis of the box's world size: size x density rounded to the nearer power
    of two, ties up, at least 1 and at most 32."""
    n = int(size * density + 0.5)
    p = 1
    while p < n:
        p *= 2
    resolution = p // 2 if n - p / 2 < p - n else p
    return min(max(resolution, 1), 32)


class ProxyVolume:
    """A cube's light probe proxy volume as the component's own settings make it: its box the
    cube's model box, a grid of the resolution its world size gives, the outer points on the
    box's faces (one point: the centre), each holding the probes' lighting there; a point of the
    cube reads the grid's values interpolated linearly along each axis, clamped to the outer
    points (the texture's filtering between texel centres)."""

    def __init__(self, box, field):
        self.box = box
        sizes = 2.0 * box.scale
        self.resolution = [proxy_volume_resolution(size) for size in sizes]
        axes = [np.linspace(-1.0, 1.0, n) if n > 1 else np.zeros(1) for n in self.resolution]
        self.values = np.zeros(tuple(self.resolution) + (3,))
        for index in np.ndindex(*self.resolution):
            local = np.array([axes[a][index[a]] for a in range(3)])
            self.values[index] = field.at(box.axes @ local + box.position)

    def at(self, points):
        """The volume's lighting at world points (one per row)."""
        local = (np.asarray(points, dtype=float) - self.box.position) @ self.box.inverse.T
        every = np.arange(len(local))
        # One grid per point, narrowed axis by axis.
        value = np.broadcast_to(self.values, (len(local),) + self.values.shape)
        for axis, n in enumerate(self.resolution):
            g = np.clip((local[:, axis] + 1.0) * (n - 1) / 2.0, 0.0, n - 1.0)
            low = np.minimum(np.floor(g), max(n - 2, 0)).astype(int)
            high = np.minimum(low + 1, n - 1)
            f = (g - low).reshape((-1,) + (1,) * (value.ndim - 2))
            value = value[every, low] * (1.0 - f) + value[every, high] * f
        return value


def setup(scene, listed, frame):
    probes = LightProbeField(listed["lightProbes"])
    for box in scene.boxes:
        if box.probe_usage == "proxyVolume":
            box.ambient_at = ProxyVolume(box, probes).at
        elif box.probe_usage != "off":
            box.ambient_at = lambda points, box=box: probes.at(box.position)
