#!/usr/bin/python3
"""The terrain scene's model, from the scene file alone (never from the engine's output).

    terrain_model.py <SampleScene.json> <scene> heights <out.json>
    terrain_model.py <SampleScene.json> <scene> picture <width> <height> <out.png> [--linear]

The heightmap is the scene's formula sampled on the grid and quantised as the engine stores
heights (clamp(floor(h x 32766 + 0.5), 0, 32766)); between samples the surface is the cell's two
triangles split along the diagonal from (ix, iz) to (ix + 1, iz + 1) (the first triangle where
the x fraction exceeds the z fraction). "heights" writes the surface height at the probe's
points and the height its ray down meets, with the tree count; "picture" casts every pixel's
ray against the surface, shades each hit with the alphamap weights the painting rule gives,
the layers' colours and the sample game's light model (the vertex normals the Sobel kernel
gives, interpolated over the triangle), and projects each tree (its height from the same
surface) with its class from the billboard distance. A scene file the model does not know
(a key it has no rule for, a missing part) stops it with its own message and status 1.
"""

import json
import math
import sys

MAX_HEIGHT = 32766
TERRAIN_KEYS = {"position", "size", "resolution", "pixelError", "heights", "layers", "alphamapResolution", "paint", "tree",
                "trees", "grass", "wind", "probe", "enabled"}
# "enabled" false (a benchmark's copy: the terrain's game object inactive) draws no terrain, which
# the model does not picture.
OPTIONAL_TERRAIN_KEYS = {"wind", "enabled"}
HEIGHT_KEYS = {"base", "ramp", "hills"}
HILL_KEYS = {"center", "radius", "height"}
TREE_KEYS = {"height", "radius", "sides", "color", "billboardColor", "distance", "billboardDistance", "crossFade"}
GRASS_KEYS = {"rect", "detailResolution", "patchSamples", "density", "color", "width", "height", "distance", "waving"}
PAINT_KEYS = {"threshold", "band"}
PROBE_KEYS = {"points", "ray"}
WIND_KEYS = {"rotation", "main", "turbulence"}


class ModelError(Exception):
    pass


def check_keys(block, known, where):
    if not isinstance(block, dict):
        raise ModelError("the %s is not an object" % where)
    for key in block:
        if key not in known:
            raise ModelError("the %s has the key \"%s\", which the model has no rule for" % (where, key))
    for key in known:
        if key not in block and not (where == "terrain" and key in OPTIONAL_TERRAIN_KEYS):
            raise ModelError("the %s has no \"%s\"" % (where, key))


def scene_entry(description, name):
    entry = next((e for e in description.get("scenes", []) if e.get("name") == name), None)
    if entry is None:
        raise ModelError("the scene file lists no scene %s" % name)
    if "terrain" not in entry:
        raise ModelError("the scene %s holds no \"terrain\"" % name)
    terrain = entry["terrain"]
    check_keys(terrain, TERRAIN_KEYS, "terrain")
    check_keys(terrain["heights"], HEIGHT_KEYS, "terrain's heights")
    for hill in terrain["heights"]["hills"]:
        check_keys(hill, HILL_KEYS, "terrain's hill")
    check_keys(terrain["tree"], TREE_KEYS, "terrain's tree")
    check_keys(terrain["grass"], GRASS_KEYS, "terrain's grass")
    check_keys(terrain["paint"], PAINT_KEYS, "terrain's paint")
    check_keys(terrain["probe"], PROBE_KEYS, "terrain's probe")
    if "wind" in terrain:
        check_keys(terrain["wind"], WIND_KEYS, "terrain's wind")
    if terrain.get("enabled", True) is not True:
        raise ModelError("the scene %s's terrain is not enabled: the model pictures an enabled terrain" % name)
    if len(terrain["layers"]) not in (1, 2):
        raise ModelError("the terrain has %d layers; the model paints one or two" % len(terrain["layers"]))
    return entry


def formula(heights, u, v):
    """The normalised height (0 .. 1 of the height range) at normalised (u, v)."""
    import numpy as np
    h = heights["base"] + heights["ramp"][0] * u + heights["ramp"][1] * v
    for hill in heights["hills"]:
        d2 = (u - hill["center"][0]) ** 2 + (v - hill["center"][1]) ** 2
        h = h + hill["height"] * np.exp(-d2 / (2.0 * hill["radius"] ** 2))
    return h


class Surface:
    """The stored heightmap: samples[ix, iz] in 0 .. 32766, world heights, normals, queries."""

    def __init__(self, terrain):
        import numpy as np
        self.np = np
        n = int(terrain["resolution"])
        self.n = n
        self.position = np.array(terrain["position"], dtype=float)
        self.size = np.array(terrain["size"], dtype=float)
        grid = np.arange(n, dtype=float) / float(n - 1)
        u, v = np.meshgrid(grid, grid, indexing="ij")
        self.samples = np.clip(np.floor(formula(terrain["heights"], u, v) * MAX_HEIGHT + 0.5), 0, MAX_HEIGHT)
        self.world = self.samples * (self.size[1] / MAX_HEIGHT)
        self.cell = self.size[[0, 2]] / float(n - 1)
        padded = np.pad(self.world, 1, mode="edge")

        def h(dx, dz):
            return padded[1 + dx:1 + dx + n, 1 + dz:1 + dz + n]
        gx = (h(1, -1) + 2 * h(1, 0) + h(1, 1)) - (h(-1, -1) + 2 * h(-1, 0) + h(-1, 1))
        gz = (h(-1, 1) + 2 * h(0, 1) + h(1, 1)) - (h(-1, -1) + 2 * h(0, -1) + h(1, -1))
        normals = np.stack([-gx / self.cell[0], np.full_like(gx, 8.0), -gz / self.cell[1]], axis=-1)
        self.normals = normals / np.linalg.norm(normals, axis=-1)[..., None]

    def cell_of(self, u, v):
        np = self.np
        fx = np.clip(u, 0.0, 1.0) * (self.n - 1)
        fz = np.clip(v, 0.0, 1.0) * (self.n - 1)
        ix = np.minimum(np.floor(fx).astype(int), self.n - 2)
        iz = np.minimum(np.floor(fz).astype(int), self.n - 2)
        return ix, iz, fx - ix, fz - iz

    def height(self, u, v):
        """World height above the terrain's position at normalised (u, v), on the cell's triangle."""
        np = self.np
        ix, iz, tx, tz = self.cell_of(u, v)
        w = self.world
        h00, h10, h01, h11 = w[ix, iz], w[ix + 1, iz], w[ix, iz + 1], w[ix + 1, iz + 1]
        upper = tx > tz
        return np.where(upper, h00 + (h10 - h00) * tx + (h11 - h10) * tz, h00 + (h01 - h00) * tz + (h11 - h01) * tx)

    def normal(self, u, v):
        np = self.np
        ix, iz, tx, tz = self.cell_of(u, v)
        m = self.normals
        n00, n10, n01, n11 = m[ix, iz], m[ix + 1, iz], m[ix, iz + 1], m[ix + 1, iz + 1]
        upper = (tx > tz)[..., None]
        tx, tz = tx[..., None], tz[..., None]
        n = np.where(upper, n00 + (n10 - n00) * tx + (n11 - n10) * tz, n00 + (n01 - n00) * tz + (n11 - n01) * tx)
        return n / np.linalg.norm(n, axis=-1)[..., None]

    def world_height(self, x, z):
        """The surface's world height at world (x, z)."""
        return self.position[1] + self.height((x - self.position[0]) / self.size[0], (z - self.position[2]) / self.size[2])


def alphamap(terrain, surface):
    """The painted weight bytes: weights[l, i, j] of layer l at texel (i along x, j along z)."""
    np = surface.np
    n = int(terrain["alphamapResolution"])
    centres = (np.arange(n) + 0.5) / n
    u, v = np.meshgrid(centres, centres, indexing="ij")
    if len(terrain["layers"]) == 1:
        return np.full((1, n, n), 255.0)
    paint = terrain["paint"]
    upper = np.clip((surface.height(u, v) - paint["threshold"]) / paint["band"] + 0.5, 0.0, 1.0)
    high = np.round(upper * 255.0)
    return np.stack([np.round((1.0 - upper) * 255.0), high])


def bilinear(maps, u, v):
    """The weights a bilinear, clamped sampler reads at normalised (u, v) (texel centres at
    (i + 0.5) / n)."""
    import numpy as np
    n = maps.shape[1]
    fx = np.clip(u * n - 0.5, 0.0, n - 1.0)
    fz = np.clip(v * n - 0.5, 0.0, n - 1.0)
    i0 = np.minimum(np.floor(fx).astype(int), n - 2)
    j0 = np.minimum(np.floor(fz).astype(int), n - 2)
    a, b = fx - i0, fz - j0
    out = []
    for layer in maps:
        value = (layer[i0, j0] * (1 - a) * (1 - b) + layer[i0 + 1, j0] * a * (1 - b) + layer[i0, j0 + 1] * (1 - a) * b +
                 layer[i0 + 1, j0 + 1] * a * b)
        out.append(value / 255.0)
    return np.stack(out, axis=-1)


def gamma_to_linear(c):
    import numpy as np
    c = np.asarray(c, dtype=float)
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def linear_to_gamma(c):
    import numpy as np
    c = np.asarray(c, dtype=float)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * np.power(np.maximum(c, 0.0), 1.0 / 2.4) - 0.055)


def rotation_matrix(q):
    import numpy as np
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


class Camera:
    def __init__(self, camera, width, height):
        import numpy as np
        self.eye = np.array(camera["position"], dtype=float)
        self.axes = rotation_matrix(camera["rotation"])
        self.tan_half = math.tan(math.radians(camera["fieldOfView"]) / 2.0)
        self.width, self.height = width, height
        self.aspect = width / float(height)

    def rays(self):
        """Unit world directions through every pixel centre, rows from the top."""
        import numpy as np
        px, py = np.meshgrid(np.arange(self.width) + 0.5, np.arange(self.height) + 0.5)
        x = (2.0 * px / self.width - 1.0) * self.tan_half * self.aspect
        y = (1.0 - 2.0 * py / self.height) * self.tan_half
        local = np.stack([x, y, np.ones_like(x)], axis=-1)
        world = local @ self.axes.T
        return world / np.linalg.norm(world, axis=-1)[..., None]

    def project(self, point):
        """(column, row) of a world point's pixel, as floats of pixel centres, and its depth."""
        import numpy as np
        p = self.axes.T @ (np.asarray(point, dtype=float) - self.eye)
        column = (p[0] / (p[2] * self.tan_half * self.aspect) + 1.0) / 2.0 * self.width - 0.5
        row = (1.0 - p[1] / (p[2] * self.tan_half)) / 2.0 * self.height - 0.5
        return column, row, p[2]


def cast(surface, eye, directions, step=0.4):
    """The distance along each unit direction to its first meeting with the surface (inf for a
    miss): a march of the given step into the terrain's box, then bisection in the bracket."""
    np = surface.np
    count = len(directions)
    # The box a little taller than the samples, so that a ray meets a flat surface inside it.
    low = surface.position + np.array([0.0, surface.world.min() - 0.01, 0.0])
    high = surface.position + np.array([surface.size[0], surface.world.max() + 0.01, surface.size[2]])
    with np.errstate(divide="ignore", invalid="ignore"):
        inverse = 1.0 / directions
        t0 = (low - eye) * inverse
        t1 = (high - eye) * inverse
    near = np.nanmax(np.minimum(t0, t1), axis=-1).clip(min=0.0)
    far = np.nanmin(np.maximum(t0, t1), axis=-1)
    result = np.full(count, np.inf)
    active = np.nonzero(near <= far)[0]
    t = near[active].copy()
    end = far[active]

    def above(index, at):
        points = eye + directions[index] * at[:, None]
        return points[:, 1] - surface.world_height(points[:, 0], points[:, 2])

    previous = t.copy()
    while len(active):
        f = above(active, t)
        hit = f <= 0.0
        if np.any(hit):
            lo, hi, index = previous[hit].copy(), t[hit].copy(), active[hit]
            for _ in range(40):
                mid = 0.5 * (lo + hi)
                below = above(index, mid) <= 0.0
                hi = np.where(below, mid, hi)
                lo = np.where(below, lo, mid)
            result[index] = hi
        keep = ~hit & (t < end)
        active, previous = active[keep], t[keep]
        t = np.minimum(previous + step, end[keep])
        end = end[keep]
        # A ray whose last sample sat at its exit was tested there: it missed.
        still = previous < end
        active, previous, t, end = active[still], previous[still], t[still], end[still]
    return result


def predict(description, name, width, height, linear):
    """The model's picture: a dict of arrays and lists (see the module's text)."""
    import numpy as np
    entry = scene_entry(description, name)
    terrain = entry["terrain"]
    surface = Surface(terrain)
    camera = Camera(entry["camera"], width, height)
    directions = camera.rays().reshape(-1, 3)
    distance = cast(surface, camera.eye, directions)
    hit = np.isfinite(distance)
    points = camera.eye + directions * np.where(hit, distance, 0.0)[:, None]
    u = (points[:, 0] - surface.position[0]) / surface.size[0]
    v = (points[:, 2] - surface.position[2]) / surface.size[2]

    def colour(values):
        values = np.array(values[:3], dtype=float)
        return gamma_to_linear(values) if linear else values

    weights = bilinear(alphamap(terrain, surface), u, v)
    # The 4 x 4 layer textures hold each colour as bytes.
    layers = [colour(np.round(np.array(layer["color"][:3]) * 255.0) / 255.0) for layer in terrain["layers"]]
    albedo = sum(weights[:, [k]] * layers[k][None, :] for k in range(len(layers)))
    normals = surface.normal(u, v)
    light = next(l for l in entry["lights"] if l.get("type", "directional") == "directional")
    towards = -(rotation_matrix(light["rotation"]) @ np.array([0.0, 0.0, 1.0]))
    towards /= np.linalg.norm(towards)
    lambert = np.maximum(0.0, normals @ towards)[:, None]
    # The splat shader's ambient is twice the engine's half sky colour: the sky colour as the
    # shaders see it.
    ambient = colour(entry["ambientSkyColor"])
    lit = albedo * (ambient[None, :] + colour(light["color"])[None, :] * light["intensity"] * lambert)
    background = colour(entry["camera"]["background"])
    value = np.where(hit[:, None], lit, background[None, :])
    value = np.clip(value, 0.0, 1.0)
    if linear:
        value = linear_to_gamma(value)
    picture = np.round(255.0 * value).astype(int).reshape(height, width, 3)
    return {"picture": picture, "hit": hit.reshape(height, width), "distance": distance.reshape(height, width),
            "trees": project_trees(entry, surface, camera), "grass": grass_box(entry, surface, camera),
            "surface": surface, "camera": camera, "entry": entry}


def tree_class(tree, camera, world):
    """"mesh" or "billboard": a billboard at a horizontal distance of at least the billboard
    distance plus the cross-fade length, a mesh tree nearer."""
    dx, dz = world[0] - camera.eye[0], world[2] - camera.eye[2]
    return "billboard" if math.hypot(dx, dz) >= tree["billboardDistance"] + tree["crossFade"] else "mesh"


def project_trees(entry, surface, camera):
    """Each tree: its world base, class, centre pixel (a third of the way up its cone), depth and
    the pixel box its cone or billboard may cover (grown by two pixels)."""
    import numpy as np
    terrain = entry["terrain"]
    tree = terrain["tree"]
    out = []
    for x, z in terrain["trees"]:
        base = surface.position + np.array([x * surface.size[0], float(surface.height(np.array(x), np.array(z))), z * surface.size[2]])
        centre = base + np.array([0.0, tree["height"] / 3.0, 0.0])
        column, row, depth = camera.project(centre)
        corners = []
        reach = tree["radius"] * 1.05
        for cx in (-reach, reach):
            for cz in (-reach, reach):
                for cy in (-0.2, tree["height"] * 1.1):
                    c, r, _ = camera.project(base + np.array([cx, cy, cz]))
                    corners.append((c, r))
        corners = np.array(corners)
        box = [int(math.floor(corners[:, 0].min())) - 2, int(math.floor(corners[:, 1].min())) - 2,
               int(math.ceil(corners[:, 0].max())) + 2, int(math.ceil(corners[:, 1].max())) + 2]
        out.append({"base": base.tolist(), "class": tree_class(tree, camera, base), "pixel": [int(round(column)), int(round(row))],
                    "depth": float(np.linalg.norm(centre - camera.eye)), "box": box})
    return out


def grass_box(entry, surface, camera):
    """The pixel box the grass rectangle and its blades (up to their height and waving) cover."""
    import numpy as np
    grass = entry["terrain"]["grass"]
    u0, v0, u1, v1 = grass["rect"]
    corners = []
    for u in np.linspace(u0, u1, 5):
        for v in np.linspace(v0, v1, 5):
            base = surface.position + np.array([u * surface.size[0], float(surface.height(np.array(u), np.array(v))), v * surface.size[2]])
            for dy in (0.0, grass["height"][1] * 1.2):
                for dx in (-grass["width"][1], grass["width"][1]):
                    c, r, _ = camera.project(base + np.array([dx, dy, 0.0]))
                    corners.append((c, r))
    corners = np.array(corners)
    return [int(math.floor(corners[:, 0].min())) - 2, int(math.floor(corners[:, 1].min())) - 2, int(math.ceil(corners[:, 0].max())) + 2,
            int(math.ceil(corners[:, 1].max())) + 2]


def heights(description, name):
    """The probe's expected values: the surface height at each point and the height its ray
    down meets the collider at, and the tree count."""
    import numpy as np
    entry = scene_entry(description, name)
    terrain = entry["terrain"]
    surface = Surface(terrain)
    points = [[float(x), float(z), float(surface.world_height(np.array(x), np.array(z)))] for x, z in terrain["probe"]["points"]]
    rx, rz = terrain["probe"]["ray"]
    return {"scene": name, "points": points, "trees": len(terrain["trees"]),
            "ray": [float(rx), float(rz), float(surface.world_height(np.array(rx), np.array(rz)))]}


def write_png(path, picture):
    import struct
    import zlib
    height, width = picture.shape[:2]
    raw = b"".join(b"\x00" + bytes(picture[y].astype("uint8").tobytes()) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main(arguments):
    if len(arguments) < 4:
        print(__doc__)
        return 2
    scene_file, name, mode = arguments[1], arguments[2], arguments[3]
    try:
        import numpy  # noqa: F401
    except ImportError as error:
        print("terrain_model: %s: the model cannot run: NumPy is missing (%s)" % (name, error))
        return 1
    try:
        with open(scene_file) as handle:
            description = json.load(handle)
        if mode == "heights" and len(arguments) == 5:
            with open(arguments[4], "w") as handle:
                json.dump(heights(description, name), handle)
            return 0
        if mode == "picture" and len(arguments) in (7, 8):
            predicted = predict(description, name, int(arguments[4]), int(arguments[5]), "--linear" in arguments[7:])
            write_png(arguments[6], predicted["picture"])
            return 0
    except ModelError as error:
        print("terrain_model: %s: the model cannot run: %s" % (name, error))
        return 1
    except (OSError, ValueError, KeyError, TypeError, IndexError) as error:
        print("terrain_model: %s: the model cannot run: %s" % (name, error))
        return 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
