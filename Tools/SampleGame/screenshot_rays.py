"""The ray core of the sample game's screenshot checker (check_screenshot.py says what it
checks): the PNG reader, the scene's geometry (its camera, the cubes as boxes, the ground, the
lights and their shadows) and the lighting the sample shader computes, worked out with numpy
from the scene file alone. What a kind of listed scene adds (Scenes/<Kind>/screenshot.py) joins
the scene through Scene's setup hooks.

Threads: one checker process per picture; no shared state.
"""

import contextlib
import struct
import zlib

import numpy as np

import sample_scene_kinds

TOLERANCE = 2
# What a probe's rays hit: no object, or the ground; a cube's face is 6 x its index + the face,
# from 0 up to below the first kind surface's number (scene 0's one cube: 0 to 5).
BACKGROUND = -1
GROUND = 1 << 30
# The kinds' surfaces (a script mesh's faces, a skinned ribbon) number from here, the ground's
# number aside.
KIND_SURFACES = 1 << 20
# A receiver's shadow state towards one light (its code holds one base-3 digit per light).
LIT, SHADOWED, UNDECIDED = 0, 1, 2
PROBE_STEP = 3
NEIGHBOUR_OFFSETS = (-1.5, 0.0, 1.5)
MAGENTA = np.array([255, 0, 255])
# The overlays of a listed scene: the margins their edges leave out and the probes each needs.
OVERLAY_PIXEL_MARGIN = 2.0
OVERLAY_MARGIN = 0.08
MINIMUM_OVERLAY_PROBES = 10
SKIP = "skip"


class BadImage(Exception):
    pass


class BadArguments(Exception):
    pass


def read_png(path):
    """Answers an array of rows x columns x channels (8-bit) of a non-interlaced PNG."""
    with open(path, "rb") as handle:
        data = handle.read()
    if len(data) < 8 or data[:8] != b"\x89PNG\r\n\x1a\n":
        raise BadImage("not a PNG file (%d bytes)" % len(data))
    position = 8
    header = None
    compressed = bytearray()
    while True:
        if position + 8 > len(data):
            raise BadImage("the file ends inside a chunk header")
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body_end = position + 8 + length
        if body_end + 4 > len(data):
            raise BadImage("the %r chunk runs past the end of the file" % kind)
        body = data[position + 8:body_end]
        (crc,) = struct.unpack(">I", data[body_end:body_end + 4])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise BadImage("the %r chunk's CRC does not match" % kind)
        position = body_end + 4
        if kind == b"IHDR":
            if length != 13:
                raise BadImage("IHDR of %d bytes" % length)
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        raise BadImage("no IHDR chunk")
    width, height, depth, colour_type, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour_type)
    if depth != 8 or channels is None or interlace != 0:
        raise BadImage("unsupported PNG: depth %d, colour type %d, interlace %d" % (depth, colour_type, interlace))
    if width == 0 or height == 0:
        raise BadImage("an empty picture")
    try:
        raw = zlib.decompress(bytes(compressed))
    except zlib.error as error:
        raise BadImage("the image data does not inflate: %s" % error)
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise BadImage("%d bytes of image data for %d rows of %d" % (len(raw), height, stride + 1))
    pixels = np.zeros((height, stride), dtype=np.int32)
    previous = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind = raw[start]
        line = raw[start + 1:start + 1 + stride]
        if kind == 0:
            out = bytearray(line)
        elif kind == 1:
            # Each byte adds the one a pixel to its left: a running sum per channel.
            sums = np.cumsum(np.frombuffer(line, dtype=np.uint8).reshape(width, channels).astype(np.int64), axis=0)
            out = bytearray((sums & 0xFF).astype(np.uint8).tobytes())
        elif kind == 2:
            out = bytearray(((np.frombuffer(line, dtype=np.uint8).astype(np.int32) + np.frombuffer(bytes(previous), dtype=np.uint8)) & 0xFF)
                            .astype(np.uint8).tobytes())
        elif kind == 3:
            # Left-dependent filters run byte by byte; the first pixel's left neighbour is 0.
            out = bytearray(stride)
            for i in range(min(channels, stride)):
                out[i] = (line[i] + (previous[i] >> 1)) & 0xFF
            for i in range(channels, stride):
                out[i] = (line[i] + ((out[i - channels] + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            out = bytearray(stride)
            for i in range(min(channels, stride)):
                # Left and upper left are 0: the predictor is the byte above.
                out[i] = (line[i] + previous[i]) & 0xFF
            for i in range(channels, stride):
                left, up, upper_left = out[i - channels], previous[i], previous[i - channels]
                # Paeth's distances from left + up - upper_left to each neighbour.
                pa = up - upper_left if up >= upper_left else upper_left - up
                pb = left - upper_left if left >= upper_left else upper_left - left
                pc = left + up - 2 * upper_left
                if pc < 0:
                    pc = -pc
                out[i] = (line[i] + (left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left))) & 0xFF
        else:
            raise BadImage("row %d has filter type %d" % (row, kind))
        pixels[row] = np.frombuffer(bytes(out), dtype=np.uint8)
        previous = out
    image = pixels.reshape(height, width, channels)
    if channels < 3:
        image = np.repeat(image[:, :, :1], 3, axis=2)
    return image[:, :, :3]


def rotation_matrix(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def gamma_to_linear(value):
    return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4


def linear_to_gamma(value):
    return value * 12.92 if value <= 0.0031308 else 1.055 * value ** (1.0 / 2.4) - 0.055


def convex_inside(corners, px, py):
    """Whether (px, py) lies inside the convex polygon of picture points, and its distance to
    the polygon's outline."""
    point = np.array([px, py])
    signs = []
    distance = float("inf")
    for i in range(len(corners)):
        a, b = np.asarray(corners[i]), np.asarray(corners[(i + 1) % len(corners)])
        edge = b - a
        signs.append(edge[0] * (point[1] - a[1]) - edge[1] * (point[0] - a[0]))
        t = np.clip(np.dot(point - a, edge) / np.dot(edge, edge), 0.0, 1.0)
        distance = min(distance, float(np.linalg.norm(point - (a + t * edge))))
    return all(x > 0 for x in signs) or all(x < 0 for x in signs), distance


def smoothstep(edge0, edge1, x):
    t = np.clip((x - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def translation(offset):
    m = np.identity(4)
    m[0:3, 3] = offset
    return m


class Box:
    """A cube of half-size 1 in its model space: world = axes x model + position."""

    def __init__(self, axes, position, texture, colour, receives, casts, inverse=None):
        self.axes = axes
        self.position = np.array(position, dtype=float)
        # Model from world; a pure turn's is its transpose.
        self.inverse = inverse if inverse is not None else np.linalg.inv(axes)
        self.unit = inverse is not None
        self.scale = np.ones(3) if self.unit else np.linalg.norm(axes, axis=0)
        self.texture = texture
        self.colour = colour
        self.receives = receives
        # What its renderer says; a deferred camera's picture has it receive shadows whatever.
        self.renderer_receives = receives
        self.casts = casts
        # An odd number of negative axes mirrors the box: its triangles wind the other way.
        self.mirrored = bool(np.linalg.det(axes) < 0.0)
        # The renderer's light-probe usage, the engine's default unless the entry says, and the
        # ambient a kind lights it by in place of the scene's (a function of world points).
        self.probe_usage = "blendProbes"
        self.ambient_at = None
        # Its cube's index in the listed scene's "cubes" (None for another box).
        self.cube_index = None

    def normal(self, model_normal):
        """The world normal of a face: the inverse transposed, normalised unless a pure turn."""
        normal = self.inverse.T @ model_normal
        return normal if self.unit else normal / np.linalg.norm(normal)

    def ray_enters(self, points, direction, margin, segment):
        """Whether the rays from the world points along the direction (a vector per point, or
        one for all) enter the box grown by the margin (world units; negative shrinks it); a
        segment ends at point + direction."""
        return self.ray_enters_grown(points, direction, (margin,), segment)[0]

    def ray_enters_grown(self, points, direction, margins, segment):
        """ray_enters for each of the margins, the rays taken into model space once."""
        origin = (points - self.position) @ self.inverse.T
        if direction.ndim == 1:
            model_direction = self.inverse @ direction
        else:
            model_direction = direction @ self.inverse.T
        with np.errstate(divide="ignore", invalid="ignore"):
            inverse = 1.0 / model_direction
        results = []
        for margin in margins:
            half = 1.0 + margin / self.scale
            with np.errstate(invalid="ignore"):
                t1 = (-half - origin) * inverse
                t2 = (half - origin) * inverse
            # The three slabs by hand: np.max/np.min over an axis of three are slow, and
            # np.maximum/np.minimum give the same values, NaN included.
            near = np.minimum(t1, t2)
            far = np.maximum(t1, t2)
            t_near = np.maximum(np.maximum(near[..., 0], near[..., 1]), near[..., 2])
            t_far = np.minimum(np.minimum(far[..., 0], far[..., 1]), far[..., 2])
            entered = (t_near <= t_far) & (t_far > 0.0)
            results.append(entered & (t_near < 1.0) if segment else entered)
        return results


class Light:
    def __init__(self, description, colour):
        self.kind = description.get("type", "directional")
        self.colour = colour(description["color"]) * description["intensity"]
        self.shadowing = description.get("shadowType", 0) != 0
        self.shadow_attenuation = 1.0 - description.get("shadowStrength", 0.0) if self.shadowing else 1.0
        if self.kind == "directional":
            towards = -(rotation_matrix(description["rotation"]) @ np.array([0.0, 0.0, 1.0]))
            self.towards = towards / np.linalg.norm(towards)
        else:
            self.position = np.array(description["position"], dtype=float)
            self.range = float(description["range"])
        if self.kind == "spot":
            forward = rotation_matrix(description["rotation"]) @ np.array([0.0, 0.0, 1.0])
            self.forward = forward / np.linalg.norm(forward)
            self.cos_outer = np.cos(np.radians(description["spotAngle"]) / 2.0)
            self.cos_inner = np.cos(np.radians(description["innerSpotAngle"]) / 2.0)

    def name(self):
        return "%s light" % self.kind

    def shadow_direction(self, points):
        """The way from each point towards the light: a direction, or the offset up to the light."""
        return self.towards if self.kind == "directional" else self.position - points

    def term(self, points, normals):
        """max(0, N . L) x attenuation at world points (one per row) of the given world normals."""
        if self.kind == "directional":
            return np.maximum(0.0, normals @ self.towards)
        offset = self.position - points
        distance = np.linalg.norm(offset, axis=-1)
        towards = offset / distance[:, None]
        attenuation = np.maximum(0.0, 1.0 - distance * distance / (self.range * self.range))
        if self.kind == "spot":
            attenuation = attenuation * smoothstep(self.cos_outer, self.cos_inner, -towards @ self.forward)
        return np.maximum(0.0, np.sum(normals * towards, axis=-1)) * attenuation



class Scene:
    """Scene 0 from the file's top level, or a scene of its list (listed, that entry): the camera,
    the sky or background, the cubes (Box), the lights, the ambient and the ground, and what each
    kind the listed scene holds adds (its folder's screenshot.py setup(scene, listed, frame), in the
    table's order, once the scene's own parts are made): further boxes, surfaces its rays can hit
    (kind surfaces: trace, shade, count), textures its cubes show (scene.textures), overlays laid
    over the picture (scene.overlays) and image effects (scene.effects)."""

    def __init__(self, description, frame, width, height, linear=False, listed=None):
        self.linear = linear
        self.name = listed["name"] if listed is not None else None
        self.listed = listed
        self.frame = frame
        # The camera's image effects in their order: each maps a pixel's bytes (after_effects).
        self.effects = []
        # The scene file's colours as the shaders see them: linearised in a linear-space game.
        def colour(values):
            values = np.array(values[:3], dtype=float)
            return np.array([gamma_to_linear(c) for c in values]) if linear else values
        self.colour_of = colour
        source = listed if listed is not None else description
        camera = source["camera"]
        self.width = width
        self.height = height
        # Where the picture's pixel 0 lies in the camera's viewport (a picture cut from a
        # larger one may start inside it).
        self.offset_x = 0.0
        self.offset_y = 0.0
        self.camera_position = np.array(camera["position"], dtype=float)
        self.camera_axes = rotation_matrix(camera["rotation"])
        self.tan_half = np.tan(np.radians(camera["fieldOfView"]) / 2.0)
        # An orthographic camera: half the view's height in world units (None: perspective).
        self.orthographic_size = camera.get("orthographicSize")
        self.near = camera["near"]
        self.far = camera["far"]
        self.background = colour(camera["background"])
        sky = source.get("sky")
        self.has_sky = sky is not None
        if self.has_sky:
            self.sky_top = colour(sky["top"])
            self.sky_horizon = colour(sky["horizon"])
            self.sky_bottom = colour(sky["bottom"])
        cube = description["cube"]
        self.faces = [(np.array(f["normal"], dtype=float), np.array(f["u"], dtype=float), np.array(f["v"], dtype=float)) for f in cube["faces"]]
        texture = description["texture"]
        self.texture_size = texture["size"]
        self.texture_colors = [colour(c) for c in texture["colors"]]
        # The textures the scene's kinds make for its cubes, by the name a cube's "texture" gives.
        self.textures = {}
        # The kinds' surfaces, overlays and image effects.
        self.surfaces = []
        self.overlays = []
        self.boxes = []
        if listed is None:
            # World from model: a turn about world y, then the cube's position.
            angle = np.radians(frame * cube["degreesPerFrame"])
            half = angle / 2.0
            turn = rotation_matrix((0.0, np.sin(half), 0.0, np.cos(half)))
            self.boxes.append(Box(turn, cube["position"], "checker", colour(description["materialColor"]), False, True, turn.T))
            self.lights = [Light(description["light"], colour)]
        else:
            for index, entry in enumerate(listed.get("cubes", [])):
                self.boxes.append(cube_box(entry, colour, index))
            self.lights = [Light(light, colour) for light in listed["lights"]]
        self.ambient = np.array([gamma_to_linear(c) for c in source["ambientSkyColor"]])
        self.edge_margin = source.get("shadows", {}).get("edgeMargin", 0.0)
        ground = source.get("ground")
        self.has_ground = ground is not None
        if self.has_ground:
            self.ground_height = float(ground["height"])
            self.ground_center = np.array(ground["center"], dtype=float)
            size = ground["size"]
            self.ground_half = np.array(size if isinstance(size, list) else [size, size], dtype=float) / 2.0
            self.ground_color = colour(ground["color"])
        if listed is not None:
            for setup in sample_scene_kinds.hooks("screenshot", "setup", listed):
                setup(self, listed, frame)
        # The first directional light is the base pass's; every other light is added.
        self.base_light = next((i for i, light in enumerate(self.lights) if light.kind == "directional"), None)

    # Kept for the one-light report of scene 0.
    @property
    def shadowing(self):
        return any(light.shadowing for light in self.lights)

    @contextlib.contextmanager
    def forward_receivers(self):
        """While it lasts the cubes receive shadows as their renderers say, as a forward camera
        draws them."""
        drawn = [box.receives for box in self.boxes]
        for box in self.boxes:
            box.receives = box.renderer_receives
        try:
            yield
        finally:
            for box, receives in zip(self.boxes, drawn):
                box.receives = receives

    def add_surface(self, surface, count):
        """Takes a kind's surface into the scene's rays (trace, shade, count): it numbers its
        count parts from its first_id on."""
        surface.first_id = KIND_SURFACES + sum(s.part_count for s in self.surfaces)
        surface.part_count = count
        self.surfaces.append(surface)

    def surface_of(self, number):
        """The kind's surface a surface number belongs to, or None."""
        for surface in self.surfaces:
            if surface.first_id <= number < surface.first_id + surface.part_count:
                return surface
        return None

    def rays(self, px, py):
        """World directions of rays through picture points (x right, y down)."""
        ndc_x = ((px + self.offset_x) / self.width) * 2.0 - 1.0
        ndc_y = 1.0 - ((py + self.offset_y) / self.height) * 2.0
        aspect = self.width / self.height
        local = np.stack([ndc_x * self.tan_half * aspect, ndc_y * self.tan_half, np.ones_like(ndc_x)], axis=-1)
        return local @ self.camera_axes.T

    def picture_point(self, point):
        """The picture point (x right, y down) of a world point in front of the camera."""
        local = self.camera_axes.T @ (point - self.camera_position)
        aspect = self.width / self.height
        return (np.array([(local[0] / (local[2] * self.tan_half * aspect) + 1.0) / 2.0 * self.width,
                          (1.0 - local[1] / (local[2] * self.tan_half)) / 2.0 * self.height]))

    def overlay(self, px, py, surface, point, want):
        """The bytes of a probe at picture point (px, py) with the scene's overlays laid over want
        in their order, and the overlay that decided them (its name; None for none), or SKIP
        near an overlay's edge."""
        kind = None
        for overlay in self.overlays:
            laid = overlay.lay(self, px, py, surface, point, want)
            if laid is None:
                continue
            if isinstance(laid, str):
                return SKIP, None
            want, kind = laid, overlay.name
        return want, kind

    def trace(self, px, py):
        """What each ray first hits (a cube face, GROUND, a kind's surface or BACKGROUND) and the
        code of its texel and shadow states."""
        surface, code, _ = self.hits(px, py)
        return surface, code

    def hits(self, px, py):
        """As trace, with the world point each ray hits."""
        if self.orthographic_size is not None:
            # Parallel rays along the camera's forward axis, one from each picture point on the
            # camera's plane.
            ndc_x = ((px + self.offset_x) / self.width) * 2.0 - 1.0
            ndc_y = 1.0 - ((py + self.offset_y) / self.height) * 2.0
            size = self.orthographic_size
            local = np.stack([ndc_x * size * self.width / self.height, ndc_y * size, np.zeros_like(ndc_x)], axis=-1)
            eyes = self.camera_position + local @ self.camera_axes.T
            directions = np.broadcast_to(self.camera_axes[:, 2], eyes.shape)
            return self.cast(eyes, directions, self.camera_axes[:, 2], self.near, self.far)
        return self.cast(self.camera_position, self.rays(px, py), self.camera_axes[:, 2], self.near, self.far)

    def cast(self, eye, directions, forward, near, far):
        """What rays from eye along the world directions first hit, their codes and world points;
        a hit counts only between near and far along the forward axis (one, or one per ray)."""
        forward_scale = directions @ forward if forward.ndim == 1 else np.sum(directions * forward, axis=-1)
        shape = directions.shape[:-1]
        surface = np.full(shape, BACKGROUND, dtype=np.int32)
        code = np.full(shape, -1, dtype=np.int64)
        nearest = np.full(shape, np.inf)
        for index, box in enumerate(self.boxes):
            self.trace_box(index, box, eye, directions, forward_scale, near, far, surface, code, nearest)
        for kind_surface in self.surfaces:
            # Its nearest part's hit within the depth range (inf for none), code and number.
            t, codes, ids = kind_surface.trace(self, eye, directions, forward_scale, near, far)
            hit = np.isfinite(t) & (t < nearest)
            surface = np.where(hit, ids, surface)
            code = np.where(hit, codes, code)
            nearest = np.where(hit, t, nearest)
        world = eye + directions * np.where(np.isfinite(nearest), nearest, 0.0)[..., None]
        if self.has_ground:
            self.trace_ground(eye, directions, forward, near, far, nearest, surface, code, world)
        # Only the rays that end on a receiving cube read their shadow states. A cube does not
        # shadow itself: a face towards a light sees it past the (convex) box, one turned away
        # takes none of its light anyway.
        for index, box in enumerate(self.boxes):
            if not box.receives:
                continue
            on_box = (surface >= 6 * index) & (surface < 6 * index + 6)
            if np.any(on_box):
                code[on_box] = code[on_box] * 3 ** len(self.lights) + self.shadow_states(world[on_box], index)
        return surface, code, world

    def trace_box(self, index, box, eye, directions, forward_scale, near, far, surface, code, nearest):
        """Marks the rays whose nearest hit so far is a face of the box (its index's surfaces)."""
        # One eye, or one per ray (an orthographic camera's).
        origin = (eye - box.position) @ box.inverse.T
        model_directions = directions @ box.inverse.T
        with np.errstate(divide="ignore", invalid="ignore"):
            inverse = 1.0 / model_directions
            t1 = (-1.0 - origin) * inverse
            t2 = (1.0 - origin) * inverse
        t_near = np.max(np.minimum(t1, t2), axis=-1)
        t_far = np.min(np.maximum(t1, t2), axis=-1)
        # The camera's depth range along its forward axis bounds the hit.
        hit = (t_near <= t_far) & (t_near * forward_scale >= near) & (t_near * forward_scale <= far) & (t_near < nearest)
        # Rays that miss may have no finite t_near: their points are never on a face.
        points = origin + model_directions * np.where(hit, t_near, 0.0)[..., None]
        face = np.full(surface.shape, -1, dtype=np.int32)
        texel = np.full(surface.shape, -1, dtype=np.int64)
        for face_index, (normal, u_axis, v_axis) in enumerate(self.faces):
            on_face = hit & (face < 0) & (np.abs(points @ normal - 1.0) < 1e-6)
            value = self.texel(box.texture, ((points @ u_axis) + 1.0) / 2.0, ((points @ v_axis) + 1.0) / 2.0)
            face = np.where(on_face, face_index, face)
            texel = np.where(on_face, value, texel)
        hit &= face >= 0
        surface[...] = np.where(hit, 6 * index + face, surface)
        code[...] = np.where(hit, texel, code)
        nearest[...] = np.where(hit, t_near, nearest)

    def texel(self, texture, u, v):
        """The texel index at each uv: floor(uv x size) in the checker, the texel of a kind's
        texture (scene.textures; -1 where its filter mixes two), 0 for the white texel."""
        if texture in self.textures:
            return self.textures[texture].texel(u, v)
        if texture != "checker":
            return np.zeros(np.shape(u), dtype=np.int64)
        size = self.texture_size
        tx = np.clip(np.floor(u * size), 0, size - 1).astype(np.int64)
        ty = np.clip(np.floor(v * size), 0, size - 1).astype(np.int64)
        return ty * size + tx

    def albedo(self, texture, texel, tint):
        """The colour of texels of the texture times the tint."""
        if texture == "checker":
            tx, ty = texel % self.texture_size, texel // self.texture_size
            return np.array(self.texture_colors)[(tx + ty) % 2] * tint
        if texture in self.textures:
            return self.textures[texture].colours[texel] * tint
        return np.broadcast_to(tint, (len(texel), 3))

    def trace_ground(self, eye, directions, forward, near, far, box_distance, surface, code, world):
        """Marks the rays whose first hit is the ground, with their shadow states as the code."""
        with np.errstate(divide="ignore", invalid="ignore"):
            t = (self.ground_height - eye[1]) / directions[..., 1]
        points = eye + directions * t[..., None]
        forward_scale = directions @ forward if forward.ndim == 1 else np.sum(directions * forward, axis=-1)
        inside = (np.abs(points[..., 0] - self.ground_center[0]) <= self.ground_half[0]) & (
            np.abs(points[..., 2] - self.ground_center[1]) <= self.ground_half[1])
        hit = inside & (t > 0) & (t < box_distance) & (t * forward_scale >= near) & (t * forward_scale <= far)
        surface[hit] = GROUND
        code[hit] = self.shadow_states(points[hit])
        world[hit] = points[hit]

    def shadow_states(self, points, own_box=None):
        """Per point, one base-3 digit per light (LIT, SHADOWED, UNDECIDED: within the edge margin
        of a box, the points' own box, when given, left out); the first light is the lowest digit.
        A point undecided for one light is UNDECIDED as a whole."""
        states = np.zeros(points.shape[:-1], dtype=np.int64)
        undecided = np.zeros(points.shape[:-1], dtype=bool)
        weight = 1
        for light in self.lights:
            if light.shadowing:
                direction = light.shadow_direction(points)
                segment = light.kind != "directional"
                grown = np.zeros(points.shape[:-1], dtype=bool)
                shrunk = np.zeros(points.shape[:-1], dtype=bool)
                exact = np.zeros(points.shape[:-1], dtype=bool)
                for index, box in enumerate(self.boxes):
                    if box.casts and index != own_box:
                        enters = box.ray_enters_grown(points, direction, (self.edge_margin, -self.edge_margin, 0.0), segment)
                        grown |= enters[0]
                        shrunk |= enters[1]
                        exact |= enters[2]
                undecided |= grown != shrunk
                states += np.where(exact, SHADOWED, LIT) * weight
            weight *= 3
        return np.where(undecided, UNDECIDED, states)

    def sky(self, directions):
        """The skybox's colour along world directions (one per row)."""
        h = (directions[:, 1] / np.linalg.norm(directions, axis=-1))[:, None]
        colour = self.sky_horizon + (self.sky_top - self.sky_horizon) * np.maximum(h, 0.0) + (self.sky_bottom - self.sky_horizon) * np.maximum(-h, 0.0)
        return self.stored(colour)

    def stored(self, value):
        """The bytes a value is written as: sRGB-encoded in a linear-space game."""
        value = np.clip(value, 0.0, 1.0)
        if self.linear:
            value = np.array([linear_to_gamma(c) for c in value.ravel()]).reshape(value.shape)
        return np.round(255.0 * value).astype(int)

    def light_states(self, code):
        """The shadow state of each light in a receiver's code."""
        return [(code // 3 ** i) % 3 for i in range(len(self.lights))]

    def state_table(self, codes):
        """The shadow states of receivers' codes, a row per code and a column per light."""
        codes = np.asarray(codes)
        return np.array(self.light_states(codes), dtype=np.int64).reshape(len(self.lights), len(codes)).T

    def after_effects(self, stored):
        """The bytes of the picture after the camera's image effects (each writes bytes)."""
        for scale, offset, divisor in self.effects:
            value = np.asarray(stored, dtype=float) / 255.0
            stored = np.round(255.0 * np.clip((value * scale + offset) / (1.0 + value * divisor), 0.0, 1.0)).astype(int)
        return stored

    def after_effects_hdr(self, values):
        """The bytes an HDR camera's image effects write of its values: each step maps the floats
        of the one before, and only the last writes bytes."""
        values = np.asarray(values, dtype=float)
        for scale, offset, divisor in self.effects:
            values = (values * scale + offset) / (1.0 + values * divisor)
        return np.round(255.0 * np.clip(values, 0.0, 1.0)).astype(int)

    def expected(self, surface, code, directions, points, flipped=None):
        """The bytes of probes (a row each) whose rays (world directions) first hit the surfaces at
        the world points with the codes, after the image effects; flipped = (light, state) takes
        that light's shadow state instead."""
        return self.after_effects(self.drawn(surface, code, directions, points, flipped))

    def drawn(self, surface, code, directions, points, flipped=None, hdr=False):
        """The same as the scene draws them, before the image effects; with hdr, the values an HDR
        camera's lighting sums (every light added in floats, nothing clamped) in place of bytes."""
        surface = np.asarray(surface)
        code = np.asarray(code)
        result = np.zeros((len(surface), 3), dtype=float if hdr else int)
        background = surface == BACKGROUND
        if hdr:
            result[background] = self.background
        else:
            result[background] = self.sky(directions[background]) if self.has_sky else self.stored(self.background)
        objects = ~background
        if not np.any(objects):
            return result
        surface, code, directions, points = surface[objects], code[objects], directions[objects], points[objects]
        count, lights = len(surface), len(self.lights)
        albedo = np.zeros((count, 3))
        normal = np.zeros((count, 3))
        ambient = np.tile(self.ambient, (count, 1))
        receives = np.ones(count, dtype=bool)
        states = np.full((count, lights), LIT, dtype=np.int64)
        ground = surface == GROUND
        if np.any(ground):
            albedo[ground] = self.ground_color
            normal[ground] = (0.0, 1.0, 0.0)
            states[ground] = self.state_table(code[ground])
        for kind_surface in self.surfaces:
            on = (surface >= kind_surface.first_id) & (surface < kind_surface.first_id + kind_surface.part_count)
            if np.any(on):
                albedo[on], normal[on] = kind_surface.shade(self, surface[on], code[on], directions[on], points[on])
                receives[on] = False
        for kind in np.unique(surface[(surface >= 0) & (surface < 6 * len(self.boxes))]):
            on = surface == kind
            box = self.boxes[kind // 6]
            receives[on] = box.receives
            if box.receives:
                states[on] = self.state_table(code[on] % 3 ** lights)
            texel = code[on] // 3 ** lights if box.receives else code[on]
            normal[on] = box.normal(self.faces[kind % 6][0])
            albedo[on] = self.albedo(box.texture, texel, box.colour)
            if box.ambient_at is not None:
                ambient[on] = box.ambient_at(points[on])
        if flipped is not None:
            states[:, flipped[0]] = flipped[1]
        passes = []
        for index, light in enumerate(self.lights):
            share = np.where(receives & (states[:, index] == SHADOWED), light.shadow_attenuation, 1.0)
            term = light.term(points, normal)
            if light.kind == "directional":
                term = np.where(ground, max(0.0, float(light.towards[1])), term)
            passes.append((index, (share * term)[:, None] * light.colour))
        return self.summed(result, objects, albedo, ambient, passes, hdr)

    def summed(self, result, objects, albedo, ambient, passes, hdr):
        """The passes' sum at the probes on objects: the base pass (the ambient and the first
        directional light) and each other light's pass added, as bytes of their own in a gamma-space
        game, in floats in a linear one (then written) or an HDR camera."""
        base = ambient + next((value for index, value in passes if index == self.base_light), 0.0)
        added = [albedo * value for index, value in passes if index != self.base_light]
        if hdr:
            result[objects] = albedo * base + sum(added, np.zeros(3))
            return result
        if self.linear:
            total = self.stored(albedo * base + sum(added, np.zeros(3)))
        else:
            total = self.stored(albedo * base)
            for value in added:
                total = total + self.stored(value)
            total = np.minimum(total, 255)
        result[objects] = total
        return result


def cube_box(entry, colour, index):
    """The box of a listed scene's cube (its index in the scene's "cubes"): its turn, scale (one
    number, or one per axis: the model's columns scaled), position, texture and colour, whether
    it receives and casts shadows, and its renderer's light-probe usage."""
    turn = rotation_matrix(entry.get("rotation", (0.0, 0.0, 0.0, 1.0)))
    scale = np.array(entry["scale"], dtype=float) if isinstance(entry.get("scale"), list) else float(entry.get("scale", 1.0))
    unit = not isinstance(scale, np.ndarray) and scale == 1.0
    box = Box(turn * scale, entry["position"], entry.get("texture", "checker"), colour(entry["color"]),
              entry.get("receiveShadows", False), entry.get("castShadows", True), turn.T if unit else None)
    box.probe_usage = entry.get("lightProbeUsage", "blendProbes")
    box.cube_index = index
    return box


# Shapes several kinds' models share: a room of six walls seen from inside, and a quad facing the
# camera showing a texture.

def room_walls(capture, directions, margin):
    """The wall of the room (the box from -1 to 1 about the origin; walls +x, -x, +y, -y, +z, -z
    numbered 0 to 5) through which each ray from the capture point leaves it, or -1 where the
    exit point lies within the margin of the wall's edges or the direction within the margin of
    a seam of the cube."""
    with np.errstate(divide="ignore", invalid="ignore"):
        t = np.where(directions > 0, (1.0 - capture) / directions, np.where(directions < 0, (-1.0 - capture) / directions, np.inf))
    axis = np.argmin(t, axis=-1)
    distance = np.min(t, axis=-1)
    points = capture + directions * distance[..., None]
    inside = np.ones(axis.shape, dtype=bool)
    for other in range(3):
        inside &= (axis == other) | (np.abs(points[..., other]) <= 1.0 - margin)
    # Nor along the cube's own seams (the ray's direction scaled to the cube's faces lies within
    # the margin of a face's edge), where a sampler may filter each 2 x 2 block of pixels
    # against one face.
    magnitudes = np.sort(np.abs(directions), axis=-1)
    inside &= magnitudes[..., 1] <= (1.0 - margin) * magnitudes[..., 2]
    negative = np.take_along_axis(directions, axis[..., None], axis=-1)[..., 0] < 0
    return np.where(inside, axis * 2 + negative.astype(int), -1)


def quad_texels(scene, draws, px, py):
    """The texel (x, y) of the texture of draws["size"] texels a side that the ray of each picture
    point meets on draws["quad"] (the quad of corners (+-1, +-1, 0) scaled by its "scale" about its
    "position", facing the camera, uv 0 to 1), or (-1, -1) where it misses the quad."""
    directions = scene.rays(px, py)
    quad = draws["quad"]
    centre = np.array(quad["position"], dtype=float)
    scale = float(quad["scale"])
    size = int(draws["size"])
    with np.errstate(divide="ignore", invalid="ignore"):
        t = (centre[2] - scene.camera_position[2]) / directions[..., 2]
    points = scene.camera_position + directions * t[..., None]
    u = (points[..., 0] - centre[0]) / scale
    v = (points[..., 1] - centre[1]) / scale
    inside = (t > 0) & (np.abs(u) < 1.0) & (np.abs(v) < 1.0)
    tx = np.clip(np.floor((u + 1.0) / 2.0 * size), 0, size - 1).astype(int)
    ty = np.clip(np.floor((v + 1.0) / 2.0 * size), 0, size - 1).astype(int)
    return np.where(inside, tx, -1), np.where(inside, ty, -1)
