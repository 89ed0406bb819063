#!/usr/bin/python3
"""Checks the sample game's screenshot against the scene it was drawn from.

    check_screenshot.py <screenshot.png> <SampleScene.json> <frame> [--linear]

Independent of the engine: the PNG is decoded here with zlib (every chunk's CRC checked, the
five row filters undone), and the expected picture comes from rays cast with numpy through the
scene's own constants: the camera from its position, rotation, vertical field of view and the
picture's aspect (left-handed, x right, y up, z forward), the cube as slabs in its model space
turned about world y by frame x degrees-per-frame, each face's uv from the scene's face table,
texel = floor(uv x size) in a checker of the two colours, lit as
    colour = texel x material colour x (ambient + max(0, N . L) x light colour x intensity)
with ambient the sky colour linearised per channel and L the direction towards the light.

Where no ray hits the cube or the ground the picture shows what the camera clears to: with a
"sky" in the scene the skybox, a gradient of the ray's direction d worked out here from the
probe's own ray (h = the y of d normalised):
    colour = horizon + (top - horizon) x max(h, 0) + (bottom - horizon) x max(-h, 0)
and without one the camera's background colour.

The ground, when the scene has one, is a square in a horizontal plane with one white texel,
lit the same way with its normal +y and its own colour, and the light's share scaled by
a = 1 - shadow strength where its point is in the cube's shadow, else 1. A ground point is in
shadow when the ray from it towards the light enters the cube's box (a slab test in the cube's
model space at this frame's turn); the cube itself receives no shadow. A light whose shadow
type is 0 casts none.

The picture may be of any size (the game's window is the player's choice): the rays are cast
through the picture's own width and height, so its aspect is the camera's, and the minimum
probe counts below are for the scene's screen size, scaled by the picture's area against it.

Every third pixel is a probe. A probe counts when the rays at -1.5, 0 and +1.5 pixels around it
(3 x 3) all hit the same face and texel, or all miss (the sky or background); a ground probe counts
when all nine hit the ground, their shadow rays agree and none passes within the scene's edge
margin of the box (the ray's answer is the same for the box grown and shrunk by the margin).
Its expected bytes are round(255 x value), compared within +-2. The check fails (the counts
being those of the scene's screen size) with fewer than 300 counted cube probes, with a ground
but fewer than 300 counted ground probes or, with a shadowing light, fewer than 100 of them in
shadow, with a sky fewer than 300 sky probes, or any probe outside the tolerance, and prints
the worst probes with their coordinates. When no ground probe matches its expected value, it
says whether the ground reads lit everywhere (no shadow drawn) or shadowed everywhere (a depth
compare or bias fault), with the fraction of each; with a sky, when most background probes show
the camera's background colour instead, it says the sky was not drawn.
With --linear the picture is of a game in the linear colour space: every colour of the scene
file (texels, material, light, ground, sky, background) is taken into linear values per channel
(the sRGB curve), the lighting above is worked out on those, and the expected bytes are the
result written sRGB-encoded, round(255 x encode(value)); the ambient is the linearised sky colour
as before.
Exit status: 0 passed, 1 failed, 2 unreadable input.
"""

import json
import struct
import sys
import zlib

import numpy as np

TOLERANCE = 2
MINIMUM_CUBE_PROBES = 300
MINIMUM_GROUND_PROBES = 300
MINIMUM_SHADOWED_PROBES = 100
MINIMUM_SKY_PROBES = 300
# The face index of the ground; its texel index is its shadow state (0 lit, 1 shadowed, 2 within
# the edge margin: never counted).
GROUND = 6
LIT, SHADOWED, UNDECIDED = 0, 1, 2
PROBE_STEP = 3
NEIGHBOUR_OFFSETS = (-1.5, 0.0, 1.5)
MAGENTA = np.array([255, 0, 255])


class BadImage(Exception):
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
    previous = np.zeros(stride, dtype=np.int32)
    for row in range(height):
        start = row * (stride + 1)
        kind = raw[start]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=start + 1).astype(np.int32)
        if kind == 0:
            out = line
        elif kind == 2:
            out = (line + previous) & 0xFF
        elif kind in (1, 3, 4):
            # Left-dependent filters run byte by byte.
            out = np.zeros(stride, dtype=np.int32)
            for i in range(stride):
                left = out[i - channels] if i >= channels else 0
                up = previous[i]
                if kind == 1:
                    predictor = left
                elif kind == 3:
                    predictor = (left + up) >> 1
                else:
                    upper_left = previous[i - channels] if i >= channels else 0
                    estimate = left + up - upper_left
                    pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - upper_left)
                    predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left)
                out[i] = (line[i] + predictor) & 0xFF
        else:
            raise BadImage("row %d has filter type %d" % (row, kind))
        pixels[row] = out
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


class Scene:
    def __init__(self, description, frame, width, height, linear=False):
        self.linear = linear
        # The scene file's colours as the shaders see them: linearised in a linear-space game.
        def colour(values):
            values = np.array(values[:3], dtype=float)
            return np.array([gamma_to_linear(c) for c in values]) if linear else values
        camera = description["camera"]
        self.width = width
        self.height = height
        self.camera_position = np.array(camera["position"], dtype=float)
        self.camera_axes = rotation_matrix(camera["rotation"])
        self.tan_half = np.tan(np.radians(camera["fieldOfView"]) / 2.0)
        self.near = camera["near"]
        self.far = camera["far"]
        self.background = colour(camera["background"])
        sky = description.get("sky")
        self.has_sky = sky is not None
        if self.has_sky:
            self.sky_top = colour(sky["top"])
            self.sky_horizon = colour(sky["horizon"])
            self.sky_bottom = colour(sky["bottom"])
        cube = description["cube"]
        angle = np.radians(frame * cube["degreesPerFrame"])
        half = angle / 2.0
        # World from model: a turn about world y, then the cube's position.
        self.model = rotation_matrix((0.0, np.sin(half), 0.0, np.cos(half)))
        self.cube_position = np.array(cube["position"], dtype=float)
        self.faces = [(np.array(f["normal"], dtype=float), np.array(f["u"], dtype=float), np.array(f["v"], dtype=float)) for f in cube["faces"]]
        texture = description["texture"]
        self.texture_size = texture["size"]
        self.texture_colors = [colour(c) for c in texture["colors"]]
        self.material = colour(description["materialColor"])
        light = description["light"]
        towards_light = -(rotation_matrix(light["rotation"]) @ np.array([0.0, 0.0, 1.0]))
        self.towards_light = towards_light / np.linalg.norm(towards_light)
        self.light = colour(light["color"]) * light["intensity"]
        self.ambient = np.array([gamma_to_linear(c) for c in description["ambientSkyColor"]])
        self.shadowing = light.get("shadowType", 0) != 0
        self.shadow_attenuation = 1.0 - light.get("shadowStrength", 0.0) if self.shadowing else 1.0
        self.edge_margin = description.get("shadows", {}).get("edgeMargin", 0.0)
        ground = description.get("ground")
        self.has_ground = ground is not None
        if self.has_ground:
            self.ground_height = float(ground["height"])
            self.ground_center = np.array(ground["center"], dtype=float)
            self.ground_half = float(ground["size"]) / 2.0
            self.ground_color = colour(ground["color"])

    def rays(self, px, py):
        """Model-space origins and directions of rays through picture points (x right, y down)."""
        ndc_x = (px / self.width) * 2.0 - 1.0
        ndc_y = 1.0 - (py / self.height) * 2.0
        aspect = self.width / self.height
        local = np.stack([ndc_x * self.tan_half * aspect, ndc_y * self.tan_half, np.ones_like(ndc_x)], axis=-1)
        directions = local @ self.camera_axes.T
        origin = self.camera_position - self.cube_position
        # Into model space: the inverse of the turn is its transpose.
        model_origin = self.model.T @ origin
        model_directions = directions @ self.model
        return model_origin, model_directions, directions

    def trace(self, px, py):
        """Face index (-1 for a miss) and texel index of each ray's first hit of the cube."""
        origin, directions, world_directions = self.rays(px, py)
        with np.errstate(divide="ignore", invalid="ignore"):
            inverse = 1.0 / directions
            t1 = (-1.0 - origin) * inverse
            t2 = (1.0 - origin) * inverse
        t_near = np.max(np.minimum(t1, t2), axis=-1)
        t_far = np.min(np.maximum(t1, t2), axis=-1)
        # The camera's depth range along its forward axis bounds the hit.
        forward_scale = world_directions @ self.camera_axes[:, 2]
        hit = (t_near <= t_far) & (t_near * forward_scale >= self.near) & (t_near * forward_scale <= self.far)
        points = origin + directions * t_near[..., None]
        face = np.full(px.shape, -1, dtype=np.int32)
        texel = np.full(px.shape, -1, dtype=np.int32)
        for index, (normal, u_axis, v_axis) in enumerate(self.faces):
            on_face = hit & (face < 0) & (np.abs(points @ normal - 1.0) < 1e-6)
            u = ((points @ u_axis) + 1.0) / 2.0
            v = ((points @ v_axis) + 1.0) / 2.0
            tx = np.clip(np.floor(u * self.texture_size), 0, self.texture_size - 1).astype(np.int32)
            ty = np.clip(np.floor(v * self.texture_size), 0, self.texture_size - 1).astype(np.int32)
            face = np.where(on_face, index, face)
            texel = np.where(on_face, ty * self.texture_size + tx, texel)
        if self.has_ground:
            self.trace_ground(world_directions, np.where(face >= 0, t_near, np.inf), face, texel)
        return face, texel

    def trace_ground(self, directions, cube_distance, face, texel):
        """Marks the rays whose first hit is the ground, with their shadow state as the texel."""
        with np.errstate(divide="ignore", invalid="ignore"):
            t = (self.ground_height - self.camera_position[1]) / directions[..., 1]
        points = self.camera_position + directions * t[..., None]
        forward_scale = directions @ self.camera_axes[:, 2]
        inside = (np.abs(points[..., 0] - self.ground_center[0]) <= self.ground_half) & (
            np.abs(points[..., 2] - self.ground_center[1]) <= self.ground_half)
        hit = inside & (t > 0) & (t < cube_distance) & (t * forward_scale >= self.near) & (t * forward_scale <= self.far)
        state = np.full(face.shape, LIT, dtype=np.int32)
        if self.shadowing:
            grown = self.shadow_ray_enters_box(points, 1.0 + self.edge_margin)
            shrunk = self.shadow_ray_enters_box(points, 1.0 - self.edge_margin)
            exact = self.shadow_ray_enters_box(points, 1.0)
            state = np.where(grown != shrunk, UNDECIDED, np.where(exact, SHADOWED, LIT))
        face[hit] = GROUND
        texel[hit] = state[hit]

    def shadow_ray_enters_box(self, points, half):
        """Whether the ray from each world point towards the light enters the cube's box of this half-size."""
        origin = (points - self.cube_position) @ self.model
        direction = self.model.T @ self.towards_light
        with np.errstate(divide="ignore", invalid="ignore"):
            inverse = 1.0 / direction
            t1 = (-half - origin) * inverse
            t2 = (half - origin) * inverse
        t_near = np.max(np.minimum(t1, t2), axis=-1)
        t_far = np.min(np.maximum(t1, t2), axis=-1)
        return (t_near <= t_far) & (t_far > 0.0)

    def sky(self, direction):
        """The skybox's colour along a world direction."""
        h = float(direction[1]) / float(np.linalg.norm(direction))
        colour = self.sky_horizon + (self.sky_top - self.sky_horizon) * max(h, 0.0) + (self.sky_bottom - self.sky_horizon) * max(-h, 0.0)
        return self.stored(colour)

    def stored(self, value):
        """The bytes a value is written as: sRGB-encoded in a linear-space game."""
        value = np.clip(value, 0.0, 1.0)
        if self.linear:
            value = np.array([linear_to_gamma(c) for c in value])
        return np.round(255.0 * value).astype(int)

    def expected(self, face, texel, direction):
        """The bytes of a probe whose ray (world direction) first hits face and texel."""
        if face < 0:
            if self.has_sky:
                return self.sky(direction)
            return self.stored(self.background)
        if face == GROUND:
            share = self.shadow_attenuation if texel == SHADOWED else 1.0
            lambert = max(0.0, float(self.towards_light[1]))
            lit = self.ground_color * (self.ambient + share * lambert * self.light)
            return self.stored(lit)
        normal = self.model @ self.faces[face][0]
        tx, ty = texel % self.texture_size, texel // self.texture_size
        colour = self.texture_colors[(tx + ty) % 2] * self.material
        lit = colour * (self.ambient + max(0.0, float(normal @ self.towards_light)) * self.light)
        return self.stored(lit)


def scaled_minimum(count, width, height, screen):
    """A minimum probe count of the scene's screen size, for a picture of this size."""
    return max(1, int(round(count * (width * height) / float(screen["width"] * screen["height"]))))


def check(image, scene):
    height, width = image.shape[:2]
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    centre_x = xs + 0.5
    centre_y = ys + 0.5
    faces, texels = [], []
    for dy in NEIGHBOUR_OFFSETS:
        for dx in NEIGHBOUR_OFFSETS:
            face, texel = scene.trace(centre_x + dx, centre_y + dy)
            faces.append(face)
            texels.append(texel)
    faces = np.stack(faces)
    texels = np.stack(texels)
    agree = np.all(faces == faces[0], axis=0) & np.all(texels == texels[0], axis=0)
    agree &= ~((faces[0] == GROUND) & (texels[0] == UNDECIDED))
    _, _, directions = scene.rays(centre_x, centre_y)
    background = scene.stored(scene.background)
    result = Counts()
    for (row, column), counted in np.ndenumerate(agree):
        if not counted:
            continue
        face = int(faces[0][row, column])
        texel = int(texels[0][row, column])
        x, y = int(xs[row, column]), int(ys[row, column])
        direction = directions[row, column]
        want = scene.expected(face, texel, direction)
        got = image[y, x]
        difference = int(np.max(np.abs(got - want)))
        if face == GROUND:
            result.ground += 1
            result.shadowed += texel == SHADOWED
            result.reads_lit += int(np.max(np.abs(got - scene.expected(GROUND, LIT, direction)))) <= TOLERANCE
            result.reads_shadowed += int(np.max(np.abs(got - scene.expected(GROUND, SHADOWED, direction)))) <= TOLERANCE
            what = "ground, %s" % ("in shadow" if texel == SHADOWED else "lit")
        elif face >= 0:
            result.cube += 1
            if np.max(np.abs(got - MAGENTA)) <= TOLERANCE:
                result.magenta += 1
            what = "cube face %d" % face
        else:
            result.background += 1
            result.reads_background_colour += int(np.max(np.abs(got - background))) <= TOLERANCE
            what = "sky" if scene.has_sky else "background"
        if difference > TOLERANCE:
            result.worst.append((difference, x, y, what, list(want), list(got)))
    result.worst.sort(reverse=True)
    result.whole_background = bool(np.all(np.max(np.abs(image - background), axis=2) <= TOLERANCE))
    return result


class Counts:
    def __init__(self):
        self.cube = self.background = self.magenta = 0
        self.ground = self.shadowed = self.reads_lit = self.reads_shadowed = 0
        self.reads_background_colour = 0
        self.worst = []
        self.whole_background = False


def main(arguments):
    linear = len(arguments) == 5 and arguments[4] == "--linear"
    if len(arguments) != 4 and not linear:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    path, scene_path, frame_text = arguments[1:4]
    try:
        image = read_png(path)
    except (OSError, BadImage) as error:
        print("check_screenshot: %s: %s" % (path, error), file=sys.stderr)
        return 2
    with open(scene_path) as handle:
        description = json.load(handle)
    height, width = image.shape[:2]
    screen = description["screen"]
    minimum_cube = scaled_minimum(MINIMUM_CUBE_PROBES, width, height, screen)
    minimum_ground = scaled_minimum(MINIMUM_GROUND_PROBES, width, height, screen)
    minimum_shadowed = scaled_minimum(MINIMUM_SHADOWED_PROBES, width, height, screen)
    minimum_sky = scaled_minimum(MINIMUM_SKY_PROBES, width, height, screen)
    scene = Scene(description, int(frame_text), width, height, linear)
    counts = check(image, scene)
    worst = counts.worst
    print("check_screenshot: %d cube probes, %d ground probes (%d in shadow), %d %s probes, %d outside +-%d" %
          (counts.cube, counts.ground, counts.shadowed, counts.background, "sky" if scene.has_sky else "background", len(worst), TOLERANCE))
    failed = False
    if counts.whole_background:
        print("check_screenshot: nothing drawn: the whole picture is the background colour")
        failed = True
    elif counts.cube > 0 and counts.magenta * 2 > counts.cube:
        print("check_screenshot: error-shader colour: %d of %d cube probes are magenta" % (counts.magenta, counts.cube))
        failed = True
    if scene.has_sky:
        if counts.background < minimum_sky:
            print("check_screenshot: fewer than %d sky probes" % minimum_sky)
            failed = True
        elif counts.reads_background_colour * 2 > counts.background:
            print("check_screenshot: no sky: %d of %d sky probes show the camera's background colour" %
                  (counts.reads_background_colour, counts.background))
            failed = True
    if counts.cube < minimum_cube:
        print("check_screenshot: fewer than %d cube probes" % minimum_cube)
        failed = True
    if scene.has_ground:
        if counts.ground < minimum_ground:
            print("check_screenshot: fewer than %d ground probes" % minimum_ground)
            failed = True
        if scene.shadowing and counts.shadowed < minimum_shadowed:
            print("check_screenshot: fewer than %d ground probes in shadow" % minimum_shadowed)
            failed = True
        if scene.shadowing and counts.ground > 0:
            lit_fraction = counts.reads_lit / counts.ground
            shadowed_fraction = counts.reads_shadowed / counts.ground
            print("check_screenshot: ground probes reading lit %.3f, reading shadowed %.3f (expected in shadow %.3f)" %
                  (lit_fraction, shadowed_fraction, counts.shadowed / counts.ground))
            if counts.shadowed > 0 and counts.reads_lit == counts.ground:
                print("check_screenshot: no shadow: every ground probe reads the lit value")
                failed = True
            elif counts.shadowed < counts.ground and counts.reads_shadowed == counts.ground:
                print("check_screenshot: shadow everywhere: every ground probe reads the shadowed value (a depth compare or bias fault)")
                failed = True
    if worst:
        failed = True
        for difference, x, y, what, want, got in worst[:10]:
            print("check_screenshot: (%d, %d) %s: expected %s, got %s (off by %d)" % (x, y, what, want, got, difference))
    print("check_screenshot: %s" % ("failed" if failed else "passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
