#!/usr/bin/python3
"""Checks the sample game's screenshots against the scenes they were drawn from.

    check_screenshot.py <SampleScene.json> <screenshot.png> <frame> [<png> <scene> <frame> ...] [--linear] [--bodies2d <scene>=<poses>] [--animation <scene>=<poses>]
    check_screenshot.py <SampleScene.json> <png> <scene> <frame> [<png> <scene> <frame> ...] [--linear] [--bodies2d <scene>=<poses>] [--animation <scene>=<poses>]

The first picture is of scene 0 (the file's top-level constants) at its frame; each further
triple is the screenshot of a scene of the file's "scenes" list, named as the list names it, at
its frame counted from the scene's load. The second form checks listed scenes alone (a game that
played one from its first frame, "-sample-scene"). (The older order, <screenshot.png>
<SampleScene.json> <frame>, checks scene 0 alone.) Every picture is checked, each with its own
report; the status is that of the worst.

A listed scene with "bodies2d" (2D physics) draws each of its boxes but the trigger as a cube of
its half size and depth, white times its colour, in the xy plane at the pose the Box2D peer
computed for the scene's last frame (Tools/SampleGame/Box2DScenePeer's JSON, given as
"--bodies2d <scene>=<file>"); without that file, or with one of another scene or step or lacking
a box, the scene fails: its poses never come from the player.

A listed scene with "legacyAnimation" draws its marker cube (its scale, texture and colour,
casting and receiving no shadows) at the pose check_animation.py worked out from the scene's
clips for the picture's frame ("--animation <scene>=<file>", the file check_animation.py's
--poses wrote); without that file, or with one of another scene or without the frame, the scene
fails.

Independent of the engine: the PNG is decoded here with zlib (every chunk's CRC checked, the
five row filters undone), and the expected picture comes from rays cast with numpy through the
scene's own constants: the camera from its position, rotation, vertical field of view and the
picture's aspect (left-handed, x right, y up, z forward); each cube a box of half-size 1 in its
model space, placed in the world by its turn (scene 0's turns about world y by frame x
degrees-per-frame), scale and position, or by its row-major matrix (the instanced cubes); each
face's uv from the scene's face table, texel = floor(uv x size) in a checker of the two colours,
or the one white texel, or (a cube with "texture" "custom") a texel of the scene's custom render
texture ("customTexture": the colour of the zone, a rectangle of its "center" and "size" in uv,
that holds the texel's centre, the first such zone, else its "initColor"), times the object's colour; each script mesh ("scriptMeshes") its planar
faces placed by its turn, scale and position, each face's normal the one pointing away from the
centre of the (convex) mesh's corners, whatever the face's winding, and its uv interpolated
linearly between its corners' (the triangles of a fan from its first corner); the ground a
rectangle in a horizontal plane, one white texel times its colour, its normal +y. A point is lit as
    colour = texel x colour x (ambient + sum over lights i of a_i x max(0, N . L_i) x colour_i x atten_i)
with ambient the sky colour linearised per channel, L_i the direction towards light i,
colour_i its colour times its intensity, and atten_i:
    directional   1
    point         max(0, 1 - d^2 / r^2)   (d the distance to the light, r its range)
    spot          the point's value x smoothstep(cos(outer / 2), cos(inner / 2), cos(theta))
                  (theta the angle between the spot's forward axis and the way from the light
                  to the point; outer its spot angle, inner its innerSpotAngle;
                  smoothstep(e0, e1, x) = t^2 (3 - 2t), t = clamp((x - e0) / (e1 - e0), 0, 1))
The first directional light is drawn in the base pass with the ambient, every other light in a
pass of its own that is added to it: in a game of the gamma colour space each pass is written
as bytes of its own and the bytes are summed (at most 255).

A listed scene's "skinnedRibbon" is skinned here with numpy: each vertex of the ribbon's grid
moves by the blend of its two bones' matrices, rig x the bone's place x its turn about z (degrees
+ degreesPerFrame x min(frame, turnFrames)) x the inverse of its bind pose (a translation by the
bind point), with bone 1's weight rising linearly across the blend range; the rays hit its
triangles (from either side) and it is lit as a cube face of its colour (one white texel), with
the normal of the triangle hit (its skinned vertex normals averaged), casting and receiving no
shadow. In a scene with an "animator" the bones' turns are instead the local rotations its
controller gives at the picture's frame, worked out here from the scene file by
animator_model.py (the clips' Hermite keys, the transition's and the blend tree's weights).

In a listed scene with baked "lightProbes" a cube's ambient is the probes' lighting instead: a
cube that blends them ("lightProbeUsage" "blendProbes", the default) takes it at its centre, one
with a proxy volume ("proxyVolume") at each point from the volume's grid: the grid's resolution
per axis from the cube's world size by the component's default density (0.25 per unit, rounded
to the nearer power of two, ties up, 1 to 32), its outer points on the cube's faces (one point:
the centre), each point's value interpolated linearly along each axis between the points and
held at the outer ones, as the texture's filtering reads it between texel centres. The probes'
lighting at a point is the blend of the colours of the tetrahedron's probes that holds it, by the
point's barycentric weights solved for here ("off": the ambient as before).

A listed scene's overlays are laid over that picture: a "projector" (orthographic, looking
straight down from its position, half-size "orthographicSize" times "aspect" across x and
"orthographicSize" across z) paints its colour on the ground inside its square; a "flare" of a
light adds its colour (clamped at 255) over a square centred on the light's picture point, of
half-size size x 0.01 / tan(fov / 2) x height / 2 pixels; a "guiTexture" covers its pixel inset
(x, y from the bottom left) with its colour's bytes doubled (the GUI shader's texel x colour x
2 over a white texel), drawn last; a "commandBuffer" covers its "rect" (x0, y0, x1, y1 as
fractions of the picture from its bottom left) with its "clearColor" times its "tint" (the tint
taken as given, in either colour space). Probes within 2 pixels of a flare's, GUI or command-buffer rectangle's edge,
or within OVERLAY_MARGIN world units of the projector square's, are left out; a scene with an
overlay fails unless MINIMUM_OVERLAY_PROBES probes of it are counted.
"billboards" (of the "billboardAsset", a quad of its width from -0.5 to 0.5 across and its height
above its bottom) stand in front of what lies behind them, turned toward the camera: each corner
(x, y) is at position + t x (x width sx) + up x ((y height + bottom) sy) with t the camera's
billboard tangent (its view axis crossed with up, normalised) and (sx, sy) the billboard's
"scale"; the quad's picture shows its "color" (unlit, opaque). A point light with "drawHalo"
glows with the halo of the scene's halo strength 0.5: size s = 0.5 x range, colour the light's
colour x intensity x (1.055 x 0.5^(1 / 2.4) - 0.055) as bytes, added (clamped at 255) over what
lies behind it, times the falloff 1 - r^2 of the texture coordinate (u, v) where the pixel's
ray meets the halo's eight triangles (the ring the square of side 2s about the light at its
view depth, the centre a third of s nearer), r^2 = (2u - 1)^2 + (2v - 1)^2; probes with r
between 0.85 and 1.1 (where the filtered falloff texture leaves the curve) are left out, and
in linear colour space every halo probe.

Where no ray hits an object the picture shows what the camera clears to: with a "sky" in the
scene the skybox, a gradient of the ray's direction d worked out here from the probe's own ray
(h = the y of d normalised):
    colour = horizon + (top - horizon) x max(h, 0) + (bottom - horizon) x max(-h, 0)
and without one the camera's background colour.

A cube's "scale" may be one number per axis; one with an odd number of negative axes is
mirrored (its model's faces and their uv land mirrored in the world, its normals the inverse
transposed, still outward), and the engine, which winds its triangles the other way, must turn the
front face with it: the picture shows its outside as of any cube. A listed scene fails unless each
mirrored cube shows at least MINIMUM_MIRRORED_FACES of its faces in MINIMUM_DRAWN_PROBES counted
probes each (scaled by the picture's area); its probes are named "(mirrored)".

Shadows: a_i = 1 - the strength of light i's shadow where the ray from the point towards the
light (towards a point or spot light: up to the light) enters the box of any cube that casts
(the instanced cubes too) other than a receiving cube's own (a face towards the light sees past its
convex box, one turned away takes none of the light), else 1; only objects that receive shadows have them (scene 0's cube
receives none), and a light whose shadow type is 0 casts none. A listed scene's deferred camera
("renderingPath" 2 or 3) lights its G-buffer, which keeps no receive flag: there every cube (the
instanced ones too) receives the shadows, whatever its renderer says, as the deferred light passes
shade every pixel the G-buffer holds; a reflection probe's forward camera keeps the flags.

The picture may be of any size (the game's window is the player's choice): the rays are cast
through the picture's own width and height, so its aspect is the camera's, and the minimum
probe counts below are for the scene's screen size, scaled by the picture's area against it.

Every third pixel is a probe. A probe counts when the rays at -1.5, 0 and +1.5 pixels around it
(3 x 3) all hit the same face and texel, or all miss (the sky or background); a probe on a
shadow receiver counts when all nine hit it, their shadow rays agree for every light and none
passes within the scene's edge margin of a box (the ray's answer is the same for every box grown
and shrunk by the margin). Its expected bytes are round(255 x value), compared within +-2.

Scene 0 fails with fewer than 300 counted cube probes, with a ground but fewer than 300 counted
ground probes or, with a shadowing light, fewer than 100 of them in shadow, with a sky fewer
than 300 sky probes, or any probe outside the tolerance, and prints the worst probes with their
coordinates. When no ground probe matches its expected value, it says whether the ground reads
lit everywhere (no shadow drawn) or shadowed everywhere (a depth compare or bias fault), with
the fraction of each; with a sky, when most background probes show the camera's background
colour instead, it says the sky was not drawn. A listed scene fails with fewer than 300 counted
ground probes (when it has a ground), fewer than 100 cube probes (a script mesh's probes count
as cube probes; a scene of a skinned ribbon and no cubes or script meshes asks for 100 ribbon
probes instead, one of overlays alone none), with a custom texture fewer than 20 counted probes in any of its zones or in
none of them (what it was initialised to), fewer than 100 ground probes in the shadow of each
shadowing light, or any probe outside the tolerance; its lines begin with its name, and for each
shadowing light it prints the fraction of the light's candidate probes (those whose bytes differ
by more than twice the tolerance between the light's lit and shadowed values) that read lit and
that read shadowed, and says when a light that should cast a shadow casts none.

With --linear the pictures are of a game in the linear colour space: every colour of the scene
file (texels, materials, lights, ground, sky, background) is taken into linear values per
channel (the sRGB curve), the lighting above is worked out on those, the passes are summed
before they are written, and the expected bytes are the result written sRGB-encoded,
round(255 x encode(value)); the ambient is the linearised sky colour as before.
A scene with "occlusion" is drawn with baked occlusion culling: its door's portal closes at the
scene's frame "closeAtFrame" (in that frame's updates, before it renders), and in a picture of
that frame or a later one no cube that lies wholly in the door's second cell is drawn (it is
left out of the rays), though the camera would see it through the wall's gap; what the
occluders hide is hidden from the rays anyway. A picture of an earlier frame (the scene's
earlier screenshot) shows those cubes; either fails unless MINIMUM_DRAWN_PROBES probes fall
where the open door shows them.
A scene with "lightChanges" has its lighting changed by a script at the scene's frame "atFrame":
in a picture of that frame or later the ambient is its "ambientLight" (linearised as the sky
colour is), or, when it gives an "ambientProbe", that linear colour (the custom ambient probe
the script sets after the flat colour, lighting every direction alike), the first point light has
the changed "color", "intensity" and "range" and the first spot light the changed "spotAngle"
(the lighting above with those values).
A scene with a "cubemap" room is checked by its own rule instead: its camera sees none of the
room and clears to the cube its capture camera rendered of it, so each probe expects the colour
of the wall through which the ray of the probe's direction, cast from the capture point, leaves
the room (the box from -1 to 1 about the origin); a probe counts when all nine of its rays leave
through the same wall, and so do, for each, the directions the room's "edgeTexels" texels of the
cube (of "size" texels a face) away along both axes of its face, each that far from a face's
edge too: the cube's texels blur the walls' edges, and the sampler its seams, by so many texels
whatever the picture's size. It fails with fewer than 3 walls of at least 100 counted probes each or
any probe outside the tolerance.
A cube with "texture" "movie" shows the scene's "movie": a picture of flat blocks ("blocks",
each a Y'CbCr triple, "columns" across, rows top first) of "width" x "height" texels, the
picture's top row at the top of the texture (v = 1). Each block's RGB is worked out here from its
Y'CbCr by the integer BT.601 studio-range formula (luma = (298 Y - 4768) >> 8, red = clamp(luma +
((409 Cr - 52224) >> 8)), green = clamp(luma - ((208 Cr - 26496) >> 8) - ((100 Cb - 12672) >> 8)),
blue = clamp(luma + ((516 Cb - 65920) >> 8)), each term rounded down on its own), the bytes taken
as the texture's texels, and lit as any cube face. The texture is filtered: texels within the
movie's "edgeTexels" of an edge between two blocks are left out. Such a scene fails with fewer
than MINIMUM_ZONE_PROBES counted probes in any block (a picture upside down, mirrored or in
the wrong place fails on the blocks' colours).
A scene with "scriptDraws" is checked by its own rule too: its camera script's quad (corners
(+-1, +-1, 0) scaled by the quad's "scale" about its "position", facing the camera) shows the
script's render texture of "size" texels point-sampled, uv 0 to 1 across the quad; each probe
expects, for the texel its rays meet (texel = floor(uv x size)), the checker's colour when the
texel lies in the checker copied to "copyAt" (colour index (x // cell + y // cell) mod 2 of the
texel's place in the checker), else the triangle's colour when the texel's centre lies inside the
triangle of clip-space corners (-1, -1), (corner, -1), (-1, corner) (centre x + y below
(corner + 1) / 2 x size, in texels), else the clear colour; where the rays miss the quad, the
camera's background. A probe counts when all nine rays meet the same texel or all miss. It fails
with fewer than MINIMUM_DRAWN_PROBES counted probes of either checker colour, of the triangle or
of the clear colour, fewer than MINIMUM_LISTED_CUBE_PROBES background probes, or any probe
outside the tolerance.
A scene with "texturePlayables" is checked by its own rule too: its camera script's quad (as the
"scriptDraws" quad) shows the target of a texture output fed by a texture mixer of two camera
playables, each camera clearing to its colour: every texel firstWeight x the first colour's bytes
+ secondWeight x the second's, rounded, at most 255 per channel; where the rays miss the quad, the
camera's background. It fails with fewer than MINIMUM_DRAWN_PROBES counted quad probes, fewer
than MINIMUM_LISTED_CUBE_PROBES background probes, or any probe outside the tolerance. With
"effect" true the two camera playables feed a material effect playable in place of the mixer: every
texel firstWeight x the first colour's bytes + secondWeight x the second's with its red and blue
swapped, so that inputs taken in the wrong order, or the effect's pass not run, fail.
A scene with "indirectDraws" is checked by its own rule too: its camera script's row of "count"
quads (the "scriptDraws" quad, instance i moved by i x "step") shows the row's colour, unlit;
everywhere else, also where the draw from the buffer released at once would have put its row
(moved by "releasedOffset"), the camera's background. A probe counts when its nine rays agree.
It fails with fewer than MINIMUM_DRAWN_PROBES counted probes of any one quad or of the released
row's place, fewer than MINIMUM_LISTED_CUBE_PROBES background probes, or any probe outside the
tolerance.
A scene with "reflections" is checked by its own rule too: a mirror sphere inside a room of
six walls (the box of the room's "halfSize" about the origin, walls as the cube room's), which
one or two realtime probes captured when the scene woke, each from its position. A probe's ray
that misses the sphere sees the wall it leaves the room through from the camera; one that hits
it is reflected about the sphere's true normal there, and each reflection probe shows the wall
that reflected direction leaves the room through from the probe's position (a cube is looked up
by direction alone). Two probes are mixed by the blend worked out here from the boxes: the
overlap volume of each probe's box (its position, "boxSize") with the sphere's box, and with
equal importance and neither box inside the other, w = v0 / (v0 + v1) for the larger overlap
(the sphere shows w x that probe's wall + (1 - w) x the other's, mixed before the bytes are
written). A probe counts when its nine rays agree: all miss the sphere and leave through one
wall, or all hit it and each reflection probe sees one wall, every exit at least "edgeMargin"
from a wall's edges (and its direction that far, over the half-size, from a seam of the cube).
Such a scene's "commandBuffer" covers its rectangle as in a listed scene (before the image
effects, which map every probe's bytes), and its reflections' "tolerance" (bytes, 2 by default)
widens the sphere's: a deferred camera reflects about the G-buffer's quantised normals.
It fails with fewer than 100 counted sphere probes, fewer than 100 wall probes, fewer than 3
distinct walls in the sphere, with a command buffer fewer than MINIMUM_OVERLAY_PROBES probes of
its rectangle, or any probe outside the tolerance.
A scene with "reflections" that also has a ground, cubes or lights is a lit mirror scene,
drawn by an HDR camera: the room's walls are lit boxes (one white texel times the wall's colour)
that neither cast nor receive shadows, and the scene's one probe ("seesScene") captured every
layer but the sphere's. A probe off the sphere expects the lighting above at what its rays first
hit, summed in floats (no pass clamped: the HDR image) and then mapped by the image effects,
each (c x scale + offset) / (1 + c x divisor) per channel ("divisor" 0 when not given), only the
last written as bytes. A probe on the sphere expects the bytes the probe's own camera (forward,
low dynamic range: the lighting above with its passes summed as bytes) drew of what the
reflected direction first meets from the probe's position, as HDR values, then the same map.
Such a probe counts when its nine rays agree as above, and the reflection's centre direction
turned each way by a texel and a half of the cube plus twice MIRROR_NORMAL_ERROR (the mesh's
interpolated, quantised normals) meets the same; none of its nine reflections passes within
"highlightAngle" degrees (10) of a light (the mirror's own highlights), none meets the sphere
less steeply than RIM_COSINE or straddles a face of the cube; a shadow the probe saw more than
half its "shadowDistance" away (faded there) is left out, and the probe's shadow edges take the
margin "probeShadowMargin". The command buffer's rectangle shows its colour, unlit, then the
map. It fails with fewer than 100 sphere, wall or cube probes, 300 ground probes, 100 of them in
shadow, fewer than MINIMUM_DRAWN_PROBES sphere probes reflecting the ground, a cube or a shadow,
fewer than MINIMUM_OVERLAY_PROBES of the command buffer's, or any probe outside the tolerance.
A scene with "cameraViews" is checked as two scenes, one per camera, each in the picture's part
that its viewport covers (its whole pixels): the main view through the scene's camera with every
cube, the second through the "second" camera of its "fieldOfView" with the cubes on the layers of
its "cullingMask" (a cube's "layer", 0 by default), each clearing to its camera's background, the
swapped cube in its "swap" colour; rays go through each viewport's own width and height (its
aspect). Each view is reported and must pass as a listed scene would, its minimum probe counts
scaled by the viewport's area.
Exit status: 0 passed, 1 failed, 2 unreadable input or a scene the file does not list.
"""

import contextlib
import io
import json
import math
import multiprocessing
import os
import struct
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import animator_model  # noqa: E402

TOLERANCE = 2
MINIMUM_CUBE_PROBES = 300
MINIMUM_GROUND_PROBES = 300
MINIMUM_SHADOWED_PROBES = 100
MINIMUM_SKY_PROBES = 300
# A listed scene's cubes may stand far off: fewer of their probes are asked for.
MINIMUM_ZONE_PROBES = 20
MINIMUM_LISTED_CUBE_PROBES = 100
# A cube room's sky shows at least this many walls with at least this many probes each.
MINIMUM_ROOM_WALLS = 3
MINIMUM_ROOM_WALL_PROBES = 100
# How near (texels) a region's edge an atlas's bilinear filter mixes in the next region's texels.
ATLAS_EDGE_TEXELS = 1.0
# A script-drawn quad shows each of its four colours in at least this many probes.
MINIMUM_DRAWN_PROBES = 20
# A mirrored cube shows at least this many of its faces in MINIMUM_DRAWN_PROBES probes each.
MINIMUM_MIRRORED_FACES = 2
# A mirror sphere's scene: probes on the sphere and on the walls, and the walls its reflection shows.
MINIMUM_MIRROR_PROBES = 100
MINIMUM_MIRROR_WALL_PROBES = 100
MINIMUM_MIRRORED_WALLS = 3
# A lit mirror scene's sphere probes where the view meets the sphere at least this steeply (the
# cosine between the ray and the normal).
RIM_COSINE = 0.3
# How far (radians) the sphere mesh's normals, interpolated over its facets and quantised in the
# G-buffer, may lie from the true sphere's.
MIRROR_NORMAL_ERROR = 0.01
# What a probe's rays hit: no object, or the ground; a cube's face is 6 x its index + the face,
# from 0 up to below the ground's number (scene 0's one cube: 0 to 5).
BACKGROUND = -1
GROUND = 1 << 30
# The skinned ribbon's triangles.
RIBBON = GROUND + 1
MINIMUM_RIBBON_PROBES = 100
# A script mesh's face is MESH_SURFACES + MESH_FACES x the mesh's index + the face, below the
# ground's number and above every cube's.
MESH_SURFACES = 1 << 20
MESH_FACES = 64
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
        # The renderer's light-probe usage, the engine's default unless the entry says.
        self.probe_usage = "blendProbes"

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


def pack_atlas(sizes, max_size=1024):
    """Where Texture2D.PackTextures puts textures of the given (width, height) texel sizes, none
    larger than max_size and none of a block format: the atlas's width and height and each
    texture's corner, worked out here from the packing rule (a binary tree of free leaves per
    attempt; the orders by area, width and height, equal entries in input order; the atlas grown
    from its start size until one order places them all)."""

    class Node:
        def __init__(self, x, y, w, h, edges):
            self.x, self.y, self.w, self.h, self.edges = x, y, w, h, edges
            self.children = None
            self.used = False

    def insert(node, w, h):
        if node.children is not None:
            return insert(node.children[0], w, h) or insert(node.children[1], w, h)
        if node.used:
            return None
        pad_x = pad_y = 0.0
        too_wide = w > node.w - pad_x + 0.5
        too_tall = h > node.h - pad_y + 0.5
        if too_wide and node.edges & 2 and node.w >= w:
            pad_x, too_wide = node.w - w, False
        if too_tall:
            if node.edges & 8 and node.h >= h:
                pad_y = node.h - h
            else:
                return None
        if too_wide:
            return None
        rem_w, rem_h = node.w - w, node.h - h
        if rem_w <= max(2 * pad_x, 1e-5) and rem_h <= max(2 * pad_y, 1e-5):
            node.used = True
            return node
        if rem_w > rem_h:
            c = w + pad_x
            node.children = (Node(node.x, node.y, c, node.h, (node.edges & 12) | (node.edges & 1)),
                             Node(node.x + c, node.y, node.w - c, node.h, (node.edges & 12) | (node.edges & 2)))
        else:
            c = h + pad_y
            node.children = (Node(node.x, node.y, node.w, c, (node.edges & 3) | (node.edges & 4)),
                             Node(node.x, node.y + c, node.w, node.h - c, (node.edges & 3) | (node.edges & 8)))
        return insert(node.children[0], w, h)

    def power(v):
        p = 1
        while p < v:
            p *= 2
        return p

    top = power(max(max_size, 8))
    total = sum(w * h for w, h in sizes)
    width = min(power(max(int(math.isqrt(total)), max(w for w, _ in sizes))), top)
    height = min(power(max(total // width, max(h for _, h in sizes))), top)
    orders = [lambda s: -s[0] * s[1], lambda s: (-s[0], -s[1]), lambda s: (-s[1], -s[0])]
    while True:
        for order in orders:
            root = Node(0.0, 0.0, float(width), float(height), 15)
            corners = [None] * len(sizes)
            for index in sorted(range(len(sizes)), key=lambda i: order(sizes[i])):
                node = insert(root, float(sizes[index][0]), float(sizes[index][1]))
                if node is None:
                    break
                corners[index] = (node.x, node.y)
            else:
                return width, height, corners
        if width != top:
            if height == top or width < height:
                width *= 2
            else:
                height *= 2
        elif height != width:
            height *= 2
        else:
            raise ValueError("the atlas's inputs do not fit without shrinking")


class Atlas:
    """A script's atlas: square textures of one colour each, the last read back from a render
    texture cleared to its colour, packed by pack_atlas; region i is input i, and uv outside
    every region reads the zeros the atlas starts as (region count). The atlas is sampled
    bilinearly and wraps: within ATLAS_EDGE_TEXELS of a region's edge or of the atlas's own the
    filter mixes two regions (across the border, those of the opposite edge), and the region
    there is -1, a probe that does not count."""

    def __init__(self, entry, colour):
        size = int(entry["size"])
        self.colours = [colour(c) for c in entry["textures"]] + [colour(entry["renderTexture"])]
        width, height, corners = pack_atlas([(size, size)] * len(self.colours))
        self.width, self.height = width, height
        self.regions = [(x / width, y / height, (x + size) / width, (y + size) / height) for x, y in corners]
        self.colours.append(np.zeros(3))

    def region_at(self, u, v):
        found = np.full(np.shape(u), len(self.regions), dtype=np.int64)
        for index, (u0, v0, u1, v1) in enumerate(self.regions):
            found = np.where((u >= u0) & (u < u1) & (v >= v0) & (v < v1), index, found)
        return found

    def region(self, u, v):
        found = self.region_at(u, v)
        du, dv = ATLAS_EDGE_TEXELS / self.width, ATLAS_EDGE_TEXELS / self.height
        for su, sv in ((-du, 0.0), (du, 0.0), (0.0, -dv), (0.0, dv)):
            found = np.where(self.region_at(np.mod(u + su, 1.0), np.mod(v + sv, 1.0)) == found, found, -1)
        return found


class ScriptMesh:
    """A convex mesh of planar faces, each its world corners, their uv and its outward normal."""

    def __init__(self, entry, colour):
        turn = rotation_matrix(entry.get("rotation", (0.0, 0.0, 0.0, 1.0)))
        scale = float(entry.get("scale", 1.0))
        corners = np.array(entry["corners"], dtype=float) @ (turn * scale).T + np.array(entry["position"], dtype=float)
        centre = corners.mean(axis=0)
        self.texture = entry.get("texture", "checker")
        self.colour = colour(entry["color"])
        self.atlas = Atlas(entry["atlas"], colour) if self.texture == "atlas" else None
        self.faces = []
        for face in entry["faces"]:
            points = corners[[int(corner[0]) for corner in face]]
            uvs = np.array([corner[1:3] for corner in face], dtype=float)
            normal = np.cross(points[1] - points[0], points[2] - points[0])
            normal /= np.linalg.norm(normal)
            if normal @ (points[0] - centre) < 0.0:
                normal = -normal
            self.faces.append((points, uvs, normal))

    def intersect(self, origin, directions, face):
        """Per ray origin + t x direction: the t where it meets the face (inf where it misses) and
        the uv there (Moller-Trumbore over the face's fan of triangles)."""
        points, uvs, _ = self.faces[face]
        nearest = np.full(directions.shape[:-1], np.inf)
        uv = np.zeros(directions.shape[:-1] + (2,))
        for i in range(1, len(points) - 1):
            edge1 = points[i] - points[0]
            edge2 = points[i + 1] - points[0]
            p = np.cross(directions, edge2)
            determinant = p @ edge1
            offset = origin - points[0]
            q = np.cross(offset, edge1)
            with np.errstate(divide="ignore", invalid="ignore"):
                inverse = 1.0 / determinant
                b = (p @ offset) * inverse
                c = (directions @ q) * inverse
                t = (q @ edge2) * inverse
            hit = (np.abs(determinant) > 1e-12) & (b >= 0.0) & (c >= 0.0) & (b + c <= 1.0) & (t > 0.0) & (t < nearest)
            here = (1.0 - b - c)[..., None] * uvs[0] + b[..., None] * uvs[i] + c[..., None] * uvs[i + 1]
            nearest = np.where(hit, t, nearest)
            uv = np.where(hit[..., None], here, uv)
        return nearest, uv


def behind_closed_door(listed, entry, axes, frame):
    """Whether the cube lies wholly in the second cell of the scene's occlusion portal once its
    script has closed it (in the updates of frame closeAtFrame, so that frame's picture is
    already culled): the culling then draws none of it, whatever the camera sees."""
    occlusion = listed.get("occlusion")
    if occlusion is None or frame < occlusion["portal"]["closeAtFrame"]:
        return False
    cell = occlusion["cells"][occlusion["portal"]["cells"][1]]
    half = np.abs(np.asarray(axes, dtype=float)).sum(axis=1)
    centre = np.asarray(entry["position"], dtype=float)
    return bool(np.all(centre - half >= np.asarray(cell["min"])) and np.all(centre + half <= np.asarray(cell["max"])))


def ambient_at_frame(source, frame):
    """The ambient light at the frame, linear: the scene's flat colour linearised, or from its
    "lightChanges" script's "atFrame" on the colour it sets, or its ambient probe's colour."""
    changes = source.get("lightChanges")
    if changes is None or frame < changes["atFrame"]:
        flat = source["ambientSkyColor"]
    elif "ambientProbe" in changes:
        return np.array(changes["ambientProbe"][:3], dtype=float)
    else:
        flat = changes["ambientLight"]
    return np.array([gamma_to_linear(c) for c in flat])


def lights_at_frame(listed, frame):
    """The scene's lights as its "lightChanges" script leaves them at the frame: from its
    "atFrame" on, the first point light has the changed colour, intensity and range and the
    first spot light the changed cone."""
    lights = [dict(light) for light in listed["lights"]]
    changes = listed.get("lightChanges")
    if changes is None or frame < changes["atFrame"]:
        return lights
    point = next((light for light in lights if light.get("type") == "point"), None)
    spot = next((light for light in lights if light.get("type") == "spot"), None)
    if point is not None:
        point["color"] = list(changes["point"]["color"])
        point["intensity"] = changes["point"]["intensity"]
        point["range"] = changes["point"]["range"]
    if spot is not None:
        spot["spotAngle"] = changes["spot"]["spotAngle"]
    return lights


def door_cube_probes(description, listed, width, height, linear):
    """The probe centres at which the rays of a picture of the open door meet a cube that lies
    wholly behind it."""
    closed = listed["occlusion"]["portal"]["closeAtFrame"]
    scene = Scene(description, 0, width, height, linear, listed)
    behind = []
    for index, entry in enumerate(listed.get("cubes", [])):
        turn = rotation_matrix(entry.get("rotation", (0.0, 0.0, 0.0, 1.0)))
        scale = np.array(entry["scale"], dtype=float) if isinstance(entry.get("scale"), list) else float(entry.get("scale", 1.0))
        if behind_closed_door(listed, entry, turn * scale, closed):
            behind.append(index)
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    surface, _, _ = scene.hits(xs + 0.5, ys + 0.5)
    return int(sum(np.count_nonzero((surface >= 6 * i) & (surface < 6 * i + 6)) for i in behind))


def report_door(description, listed, frame, width, height, linear):
    """For a scene with "occlusion": whether enough probes fall where the cubes behind the door
    are, drawn while it is open (the picture's probes expect them there) and not once it is
    closed (they expect what lies behind them); true when there are."""
    count = door_cube_probes(description, listed, width, height, linear)
    open_door = frame < listed["occlusion"]["portal"]["closeAtFrame"]
    prefix = "check_screenshot: %s: " % listed["name"]
    print("%s%d probes where the cubes behind the door are, %s at frame %d" % (prefix, count, "drawn" if open_door else "not drawn", frame))
    if count < MINIMUM_DRAWN_PROBES:
        print("%sfewer than %d probes behind the door" % (prefix, MINIMUM_DRAWN_PROBES))
        return False
    return True


def translation(offset):
    m = np.identity(4)
    m[0:3, 3] = offset
    return m


class Ribbon:
    """The skinned ribbon of a listed scene, skinned here from its bones' poses: each vertex moves
    by the blend of its bones' matrices (rig x bone's place x its turn about z, times the inverse
    of its bind pose, a translation by the bind point), weighted as the scene file says; the
    rays hit its triangles from either side."""

    def __init__(self, entry, frame, colour, rotations=None):
        """rotations: the bones' local rotations (x, y, z, w) where an Animator turns them, else
        each bone's script turns it about z."""
        self.colour = colour(entry["color"])
        rig = translation(np.array(entry["rig"], dtype=float))
        matrices = []
        for index, bone in enumerate(entry["bones"]):
            turn = np.identity(4)
            if rotations is not None:
                turn[0:3, 0:3] = rotation_matrix(rotations[index])
            else:
                angle = np.radians(bone["degrees"] + bone["degreesPerFrame"] * min(frame, bone["turnFrames"]))
                turn[0, 0], turn[0, 1], turn[1, 0], turn[1, 1] = np.cos(angle), -np.sin(angle), np.sin(angle), np.cos(angle)
            matrices.append(rig @ translation(np.array(bone["position"], dtype=float)) @ turn @
                            translation(-np.array(bone["bind"], dtype=float)))
        blend_from, blend_to = entry["blend"]
        positions, normals = [], []
        for i in range(entry["columns"] + 1):
            for y in (entry["bottom"], entry["top"]):
                x = entry["left"] + entry["columnWidth"] * i
                w1 = min(max((x - blend_from) / (blend_to - blend_from), 0.0), 1.0)
                blend = (1.0 - w1) * matrices[0] + w1 * matrices[1]
                positions.append((blend @ np.array([x, y, 0.0, 1.0]))[:3])
                normals.append(blend[:3, :3] @ np.array([0.0, 0.0, -1.0]))
        self.triangles = []
        for i in range(entry["columns"]):
            a, b, c, d = 2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3
            self.triangles += [(a, b, c), (b, d, c)]
        self.corners = np.array([[positions[k] for k in triangle] for triangle in self.triangles])
        # The lighting's normal of each triangle: its vertices' skinned normals, averaged.
        self.normals = np.array([sum(normals[k] for k in triangle) for triangle in self.triangles])
        self.normals /= np.linalg.norm(self.normals, axis=1)[:, None]

    def intersect(self, origin, directions):
        """Per ray (origin + t x direction) the nearest t at which it crosses a triangle (inf for
        none) and that triangle's index (-1)."""
        nearest = np.full(directions.shape[:-1], np.inf)
        which = np.full(directions.shape[:-1], -1, dtype=np.int32)
        for index, (p0, p1, p2) in enumerate(self.corners):
            e1, e2 = p1 - p0, p2 - p0
            h = np.cross(directions, e2)
            a = h @ e1
            with np.errstate(divide="ignore", invalid="ignore"):
                f = 1.0 / a
                s = origin - p0
                u = f * (h @ s)
                q = np.cross(s, e1)
                v = f * (directions @ q)
                t = f * (e2 @ q)
            hit = (np.abs(a) > 1e-12) & (u >= 0.0) & (v >= 0.0) & (u + v <= 1.0) & (t > 0.0) & (t < nearest)
            nearest = np.where(hit, t, nearest)
            which = np.where(hit, index, which)
        return nearest, which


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


def studio_range_rgb(y, cb, cr):
    """The bytes a movie's Y'CbCr sample shows: integer BT.601 studio range, each term shifted
    down (rounded towards minus infinity) on its own, the sums clamped to 0..255."""
    luma = (298 * y - 4768) >> 8
    red = luma + ((409 * cr - 52224) >> 8)
    green = luma - ((208 * cr - 26496) >> 8) - ((100 * cb - 12672) >> 8)
    blue = luma + ((516 * cb - 65920) >> 8)
    return [min(255, max(0, value)) for value in (red, green, blue)]


class MovieTexels:
    """A movie texture of flat blocks: the block at each uv (-1 within the filter's reach of an
    edge between two blocks) and each block's colour."""

    def __init__(self, entry, colour):
        self.width, self.height = int(entry["width"]), int(entry["height"])
        self.columns = int(entry["columns"])
        self.rows = len(entry["blocks"]) // self.columns
        self.margin = float(entry.get("edgeTexels", 1.0))
        self.colours = np.array([colour(np.array(studio_range_rgb(*block), dtype=float) / 255.0) for block in entry["blocks"]])

    def block(self, u, v):
        # In texels from the picture's left and top edges (v = 1 is the picture's top row).
        x = np.clip(np.asarray(u, dtype=float), 0.0, 1.0) * self.width
        y = (1.0 - np.clip(np.asarray(v, dtype=float), 0.0, 1.0)) * self.height
        block_width, block_height = self.width / self.columns, self.height / self.rows
        column = np.clip(np.floor(x / block_width), 0, self.columns - 1).astype(np.int64)
        row = np.clip(np.floor(y / block_height), 0, self.rows - 1).astype(np.int64)
        # The distance to the nearest edge between two blocks (the picture's own edges clamp).
        near_x = self.inner_edge_distance(x, block_width, self.columns)
        near_y = self.inner_edge_distance(y, block_height, self.rows)
        blocks = row * self.columns + column
        return np.where((near_x < self.margin) | (near_y < self.margin), -1, blocks)

    @staticmethod
    def inner_edge_distance(position, size, count):
        if count < 2:
            return np.full(np.shape(position), np.inf)
        nearest = np.clip(np.round(position / size), 1, count - 1)
        return np.abs(position - nearest * size)


class Scene:
    """Scene 0 from the file's top level, or a scene of its list (listed, that entry)."""

    def __init__(self, description, frame, width, height, linear=False, listed=None):
        self.linear = linear
        self.name = listed["name"] if listed is not None else None
        # The camera's image effects in their order: each pixel becomes texel * scale + offset.
        self.effects = [(np.array(e["scale"][:3], dtype=float), np.array(e["offset"][:3], dtype=float),
                         np.array(e.get("divisor", [0.0, 0.0, 0.0])[:3], dtype=float))
                        for e in (listed.get("imageEffects", []) if listed is not None else [])]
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
        self.boxes = []
        if listed is None:
            # World from model: a turn about world y, then the cube's position.
            angle = np.radians(frame * cube["degreesPerFrame"])
            half = angle / 2.0
            turn = rotation_matrix((0.0, np.sin(half), 0.0, np.cos(half)))
            self.boxes.append(Box(turn, cube["position"], "checker", colour(description["materialColor"]), False, True, turn.T))
            self.lights = [Light(description["light"], colour)]
        else:
            for entry in listed.get("cubes", []):
                turn = rotation_matrix(entry.get("rotation", (0.0, 0.0, 0.0, 1.0)))
                # One scale, or one per axis (the model's columns scaled).
                scale = np.array(entry["scale"], dtype=float) if isinstance(entry.get("scale"), list) else float(entry.get("scale", 1.0))
                unit = not isinstance(scale, np.ndarray) and scale == 1.0
                if behind_closed_door(listed, entry, turn * scale, frame):
                    continue
                box = Box(turn * scale, entry["position"], entry.get("texture", "checker"), colour(entry["color"]),
                          entry.get("receiveShadows", False), entry.get("castShadows", True), turn.T if unit else None)
                box.probe_usage = entry.get("lightProbeUsage", "blendProbes")
                self.boxes.append(box)
            instanced = listed.get("instancedCubes")
            if instanced is not None:
                for values in instanced["matrices"]:
                    matrix = np.array(values, dtype=float).reshape(4, 4)
                    self.boxes.append(Box(matrix[:3, :3], matrix[:3, 3], instanced.get("texture", "white"), colour(instanced["color"]),
                                          instanced.get("receiveShadows", False), instanced.get("castShadows", True)))
            self.lights = [Light(light, colour) for light in lights_at_frame(listed, frame)]
        # A deferred camera's G-buffer keeps no receive flag: its lights' shadows fall on every
        # cube it draws, whatever the renderer says (each box keeps the renderer's flag for the
        # forward cameras of its reflection probes).
        self.deferred = listed is not None and listed["camera"].get("renderingPath", 1) in (2, 3)
        for box in self.boxes:
            box.receives = box.receives or self.deferred
        self.meshes = [ScriptMesh(entry, colour) for entry in (listed.get("scriptMeshes", []) if listed is not None else [])]
        self.ribbon = None
        if listed is not None and "skinnedRibbon" in listed:
            # A rig with an Animator: the bones' pose the scene's controller gives at the frame,
            # worked out from the scene file (animator_model.py), never read from the player.
            rotations = animator_model.Model(listed).pose(int(frame)) if "animator" in listed else None
            self.ribbon = Ribbon(listed["skinnedRibbon"], frame, colour, rotations)
        custom = listed.get("customTexture") if listed is not None else None
        self.custom_size = int(custom["size"]) if custom is not None else 1
        if custom is not None:
            # Each texel's colour: the first zone holding its centre, else the initialisation colour.
            centres = (np.arange(self.custom_size) + 0.5) / self.custom_size
            texels = np.tile(colour(custom["initColor"]), (self.custom_size, self.custom_size, 1))
            zone_of = np.full((self.custom_size, self.custom_size), -1, dtype=np.int64)
            for index in reversed(range(len(custom["zones"]))):
                zone = custom["zones"][index]
                (cx, cy), (sx, sy) = zone["center"], zone["size"]
                inside_x = np.abs(centres - cx) < sx / 2.0
                inside_y = np.abs(centres - cy) < sy / 2.0
                texels[np.ix_(inside_y, inside_x)] = colour(zone["color"])
                zone_of[np.ix_(inside_y, inside_x)] = index
            self.custom_texels = texels.reshape(-1, 3)
            self.custom_zone_of = zone_of.reshape(-1)
        self.custom_zone_count = len(custom["zones"]) if custom is not None else 0
        movie = listed.get("movie") if listed is not None else None
        self.movie = MovieTexels(movie, colour) if movie is not None else None
        self.ambient = ambient_at_frame(source, frame)
        # With baked probes, a cube that blends them is lit by them at its centre in place of the
        # ambient, and one with a proxy volume by its volume at each point.
        self.probes = LightProbeField(listed["lightProbes"]) if listed is not None and "lightProbes" in listed else None
        for box in self.boxes:
            box.volume = None
            if self.probes is not None and box.probe_usage == "proxyVolume":
                box.volume = ProxyVolume(box, self.probes)
        self.edge_margin = source.get("shadows", {}).get("edgeMargin", 0.0)
        # The first directional light is the base pass's; every other light is added.
        self.base_light = next((i for i, light in enumerate(self.lights) if light.kind == "directional"), None)
        self.projector = listed.get("projector") if listed is not None else None
        self.gui = listed.get("guiTexture") if listed is not None else None
        self.command_buffer = listed.get("commandBuffer") if listed is not None else None
        flare = listed.get("flare") if listed is not None else None
        self.flare = None
        if flare is not None:
            light = listed["lights"][flare["light"]]
            centre = self.picture_point(np.array(light["position"], dtype=float))
            half = flare["size"] * 0.01 / self.tan_half * height / 2.0
            self.flare = (centre, half, np.round(255.0 * np.clip(np.array(flare["color"][:3], dtype=float), 0.0, 1.0)))
        self.billboards = []
        for entry in (listed.get("billboards", []) if listed is not None else []):
            asset = listed["billboardAsset"]
            forward = self.camera_axes[:, 2]
            up = np.array([0.0, 1.0, 0.0])
            tangent = np.cross(-forward, up)
            tangent = tangent / np.linalg.norm(tangent)
            sx, sy = entry.get("scale", [1.0, 1.0])
            position = np.array(entry["position"], dtype=float)
            corners = [position + tangent * (x * asset["width"] * sx) + up * ((y * asset["height"] + asset.get("bottom", 0.0)) * sy)
                       for x, y in ((-0.5, 0.0), (0.5, 0.0), (0.5, 1.0), (-0.5, 1.0))]
            points = [self.picture_point(c) for c in corners]
            xs = [float(q[0]) for q in points]
            ys = [float(q[1]) for q in points]
            # The picture rectangle around the quad and its margin, to pass over the other probes quickly.
            bounds = (min(xs) - OVERLAY_PIXEL_MARGIN, max(xs) + OVERLAY_PIXEL_MARGIN, min(ys) - OVERLAY_PIXEL_MARGIN, max(ys) + OVERLAY_PIXEL_MARGIN)
            self.billboards.append((points, self.stored(self.colour_of(entry["color"])), bounds))
        self.halos = []
        for light in (listed.get("lights", []) if listed is not None else []):
            if not light.get("drawHalo", False):
                continue
            strength = 0.5
            size = strength * light["range"]
            scale = 1.055 * strength ** (1.0 / 2.4) - 0.055
            colour_bytes = np.floor(np.clip(np.array(light["color"][:3], dtype=float) * light["intensity"] * scale, 0.0, 1.0) * 255.0 + 0.5)
            local = self.camera_axes.T @ (np.array(light["position"], dtype=float) - self.camera_position)
            # The picture rectangle of the ring's square, outside which no probe meets the halo.
            corners = [self.picture_point(self.camera_position + self.camera_axes @ (local + np.array([dx * size, dy * size, 0.0])))
                       for dx in (-1, 1) for dy in (-1, 1)]
            bounds = (min(float(q[0]) for q in corners), max(float(q[0]) for q in corners),
                      min(float(q[1]) for q in corners), max(float(q[1]) for q in corners))
            self.halos.append((local, size, colour_bytes, bounds))
        ground = source.get("ground")
        self.has_ground = ground is not None
        if self.has_ground:
            self.ground_height = float(ground["height"])
            self.ground_center = np.array(ground["center"], dtype=float)
            size = ground["size"]
            self.ground_half = np.array(size if isinstance(size, list) else [size, size], dtype=float) / 2.0
            self.ground_color = colour(ground["color"])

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
        """The bytes of a probe at picture point (px, py) with its overlays laid over want, and
        the overlay that decided them (None for none), or SKIP near an overlay's edge."""
        kind = None
        if self.projector is not None and surface == GROUND:
            half_x = self.projector["orthographicSize"] * self.projector.get("aspect", 1.0)
            half_z = self.projector["orthographicSize"]
            offset = np.abs(point[[0, 2]] - np.array(self.projector["position"], dtype=float)[[0, 2]])
            if np.all(offset < [half_x + OVERLAY_MARGIN, half_z + OVERLAY_MARGIN]):
                if not np.all(offset < [half_x - OVERLAY_MARGIN, half_z - OVERLAY_MARGIN]):
                    return SKIP, None
                want = self.stored(self.colour_of(self.projector["color"]))
                kind = "projected"
        if self.flare is not None:
            centre, half, add = self.flare
            distance = np.abs(np.array([px, py]) - centre)
            if np.all(distance < half + OVERLAY_PIXEL_MARGIN):
                if not np.all(distance < half - OVERLAY_PIXEL_MARGIN):
                    return SKIP, None
                want = np.minimum(255, np.asarray(want) + add)
                kind = "flare"
        for corners, colour, (x0, x1, y0, y1) in self.billboards:
            if not (x0 < px < x1 and y0 < py < y1):
                continue
            inside, distance = convex_inside(corners, px, py)
            if distance < OVERLAY_PIXEL_MARGIN:
                return SKIP, None
            if inside:
                want = colour
                kind = "billboard"
        for local, size, colour, (x0, x1, y0, y1) in self.halos:
            if not (x0 <= px <= x1 and y0 <= py <= y1):
                continue
            uv = self.halo_texcoord(local, size, px, py)
            if uv is None:
                continue
            r2 = (2.0 * uv[0] - 1.0) ** 2 + (2.0 * uv[1] - 1.0) ** 2
            if self.linear or 0.85 ** 2 < r2 < 1.1 ** 2:
                return SKIP, None
            if r2 < 1.0:
                want = np.minimum(255, np.asarray(want) + np.round(colour * (1.0 - r2)))
                kind = "halo"
        if self.gui is not None:
            x, y, w, h = self.gui["pixelInset"]
            top, bottom = self.height - (y + h), self.height - y
            m = OVERLAY_PIXEL_MARGIN
            if x - m < px < x + w + m and top - m < py < bottom + m:
                if not (x + m < px < x + w - m and top + m < py < bottom - m):
                    return SKIP, None
                colour = np.array(self.gui["color"][:3], dtype=float)
                shown = np.floor(np.clip(colour, 0.0, 1.0) * 255.0 + 0.5)
                want = np.minimum(255, np.round(shown * 2.0))
                kind = "gui"
        if self.command_buffer is not None:
            # The temporary's clear colour times the tint (a vector, taken as given) over the
            # rectangle's pixels, whatever the scene drew there, then the camera's image effects.
            x0, y0, x1, y1 = self.command_buffer["rect"]
            left, right = x0 * self.width, x1 * self.width
            top, bottom = self.height * (1.0 - y1), self.height * (1.0 - y0)
            m = OVERLAY_PIXEL_MARGIN
            if left - m < px < right + m and top - m < py < bottom + m:
                if not (left + m < px < right - m and top + m < py < bottom - m):
                    return SKIP, None
                tint = np.array(self.command_buffer["tint"][:3], dtype=float)
                want = self.after_effects(self.stored(self.colour_of(self.command_buffer["clearColor"]) * tint))
                kind = "command buffer"
        return want, kind

    def halo_texcoord(self, local, size, px, py):
        """The halo's texture coordinate where the ray of picture point (px, py) meets its eight
        triangles around the centre, or None where it meets none."""
        aspect = self.width / self.height
        d = np.array([((px / self.width) * 2.0 - 1.0) * self.tan_half * aspect, (1.0 - (py / self.height) * 2.0) * self.tan_half, 1.0])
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

    def trace(self, px, py):
        """What each ray first hits (a cube face, GROUND or BACKGROUND) and the code of its texel
        and shadow states."""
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
            face = np.full(shape, -1, dtype=np.int32)
            texel = np.full(shape, -1, dtype=np.int64)
            for face_index, (normal, u_axis, v_axis) in enumerate(self.faces):
                on_face = hit & (face < 0) & (np.abs(points @ normal - 1.0) < 1e-6)
                value = self.texel(box.texture, ((points @ u_axis) + 1.0) / 2.0, ((points @ v_axis) + 1.0) / 2.0)
                face = np.where(on_face, face_index, face)
                texel = np.where(on_face, value, texel)
            hit &= face >= 0
            surface = np.where(hit, 6 * index + face, surface)
            code = np.where(hit, texel, code)
            nearest = np.where(hit, t_near, nearest)
        for index, mesh in enumerate(self.meshes):
            for face_index in range(len(mesh.faces)):
                t, uv = mesh.intersect(eye, directions, face_index)
                hit = np.isfinite(t) & (t * forward_scale >= near) & (t * forward_scale <= far) & (t < nearest)
                surface = np.where(hit, MESH_SURFACES + MESH_FACES * index + face_index, surface)
                texels = mesh.atlas.region(uv[..., 0], uv[..., 1]) if mesh.atlas is not None else self.texel(mesh.texture, uv[..., 0], uv[..., 1])
                code = np.where(hit, texels, code)
                nearest = np.where(hit, t, nearest)
        if self.ribbon is not None:
            t, _ = self.ribbon.intersect(eye, directions)
            hit = np.isfinite(t) & (t * forward_scale >= near) & (t * forward_scale <= far) & (t < nearest)
            surface = np.where(hit, RIBBON, surface)
            code = np.where(hit, 0, code)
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

    def texel(self, texture, u, v):
        """The texel index at each uv: floor(uv x size) in the checker and the custom texture, the
        block of the movie (-1 where the filter mixes two), 0 for the white texel."""
        if texture == "movie" and self.movie is not None:
            return self.movie.block(u, v)
        if texture not in ("checker", "custom"):
            return np.zeros(np.shape(u), dtype=np.int64)
        size = self.texture_size if texture == "checker" else self.custom_size
        tx = np.clip(np.floor(u * size), 0, size - 1).astype(np.int64)
        ty = np.clip(np.floor(v * size), 0, size - 1).astype(np.int64)
        return ty * size + tx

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
        ribbon = surface == RIBBON
        if np.any(ribbon):
            # One white texel times its colour, lit by the normal of the triangle the ray hits.
            _, which = self.ribbon.intersect(self.camera_position, directions[ribbon])
            albedo[ribbon] = self.ribbon.colour
            normal[ribbon] = self.ribbon.normals[which]
            receives[ribbon] = False
        for kind in np.unique(surface[(surface >= 0) & (surface < GROUND)]):
            on = surface == kind
            if kind >= MESH_SURFACES:
                mesh = self.meshes[(kind - MESH_SURFACES) // MESH_FACES]
                receives[on] = False
                texel = code[on]
                normal[on] = mesh.faces[(kind - MESH_SURFACES) % MESH_FACES][2]
                texture, tint = mesh.texture, mesh.colour
            else:
                box = self.boxes[kind // 6]
                receives[on] = box.receives
                if box.receives:
                    states[on] = self.state_table(code[on] % 3 ** lights)
                texel = code[on] // 3 ** lights if box.receives else code[on]
                normal[on] = box.normal(self.faces[kind % 6][0])
                texture, tint = box.texture, box.colour
                if self.probes is not None and box.probe_usage != "off":
                    ambient[on] = box.volume.at(points[on]) if box.volume is not None else self.probes.at(box.position)
            if texture == "checker":
                tx, ty = texel % self.texture_size, texel // self.texture_size
                albedo[on] = np.array(self.texture_colors)[(tx + ty) % 2] * tint
            elif texture == "atlas":
                albedo[on] = np.array(mesh.atlas.colours)[texel][:, :3] * tint
            elif texture == "custom":
                albedo[on] = self.custom_texels[texel] * tint
            elif texture == "movie":
                albedo[on] = self.movie.colours[texel] * tint
            else:
                albedo[on] = tint
        if flipped is not None:
            states[:, flipped[0]] = flipped[1]
        passes = []
        for index, light in enumerate(self.lights):
            share = np.where(receives & (states[:, index] == SHADOWED), light.shadow_attenuation, 1.0)
            term = light.term(points, normal)
            if light.kind == "directional":
                term = np.where(ground, max(0.0, float(light.towards[1])), term)
            passes.append((index, (share * term)[:, None] * light.colour))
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


def scaled_minimum(count, width, height, screen):
    """A minimum probe count of the scene's screen size, for a picture of this size."""
    return max(1, int(round(count * (width * height) / float(screen["width"] * screen["height"]))))


class LightCounts:
    def __init__(self):
        self.shadowed = self.candidates = self.reads_lit = self.reads_shadowed = 0


class Counts:
    def __init__(self, lights):
        self.cube = self.ribbon = self.background = self.magenta = 0
        self.ground = self.shadowed = self.reads_lit = self.reads_shadowed = 0
        self.reads_background_colour = 0
        self.lights = [LightCounts() for _ in range(lights)]
        self.worst = []
        self.whole_background = False
        self.overlays = {"projected": 0, "flare": 0, "gui": 0, "billboard": 0, "halo": 0, "command buffer": 0}
        # Counted probes on the custom texture, per zone (the last entry: outside every zone).
        self.zones = []
        # Counted probes on the movie texture, per block.
        self.movie_blocks = []
        # Counted probes per face of each mirrored cube, by the cube's index.
        self.mirrored = {}


def check(image, scene):
    height, width = image.shape[:2]
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    centre_x = xs + 0.5
    centre_y = ys + 0.5
    surfaces, codes = [], []
    world = None
    for dy in NEIGHBOUR_OFFSETS:
        for dx in NEIGHBOUR_OFFSETS:
            surface, code, points = scene.hits(centre_x + dx, centre_y + dy)
            surfaces.append(surface)
            codes.append(code)
            if dx == 0.0 and dy == 0.0:
                world = points
    surfaces = np.stack(surfaces)
    codes = np.stack(codes)
    agree = np.all(surfaces == surfaces[0], axis=0) & np.all(codes == codes[0], axis=0)
    agree &= ~((surfaces[0] == GROUND) & (codes[0] == UNDECIDED))
    # A script mesh's texel that the filter mixes with another (the atlas's region edges).
    agree &= ~((surfaces[0] >= MESH_SURFACES) & (surfaces[0] < GROUND) & (codes[0] < 0))
    for index, box in enumerate(scene.boxes):
        if box.receives:
            on_box = (surfaces[0] >= 6 * index) & (surfaces[0] < 6 * index + 6)
            agree &= ~(on_box & (codes[0] % 3 ** len(scene.lights) == UNDECIDED))
        elif box.texture == "movie":
            # A movie texel the filter mixes with the next block's.
            on_box = (surfaces[0] >= 6 * index) & (surfaces[0] < 6 * index + 6)
            agree &= ~(on_box & (codes[0] < 0))
    background = scene.after_effects(scene.stored(scene.background))
    result = Counts(len(scene.lights))
    result.zones = [0] * (scene.custom_zone_count + 1)
    result.movie_blocks = [0] * (len(scene.movie.colours) if scene.movie is not None else 0)
    result.mirrored = {index: [0] * 6 for index, box in enumerate(scene.boxes) if box.mirrored}
    # The counted probes, in rows from the top, each with what its rays hit and its expected bytes.
    rows, columns = np.nonzero(agree)
    surface = surfaces[0][rows, columns]
    code = codes[0][rows, columns]
    x, y = xs[rows, columns], ys[rows, columns]
    direction = scene.rays(centre_x, centre_y)[rows, columns]
    point = world[rows, columns]
    want = list(scene.expected(surface, code, direction, point))
    # The overlays laid over those bytes; a probe near an overlay's edge is left out.
    overlaid = [None] * len(want)
    if (scene.projector is not None or scene.flare is not None or scene.billboards or scene.halos or scene.gui is not None
            or scene.command_buffer is not None):
        for i in range(len(want)):
            want[i], overlaid[i] = scene.overlay(x[i] + 0.5, y[i] + 0.5, surface[i], point[i], want[i])
    kept = np.array([not (kind is None and isinstance(value, str)) for value, kind in zip(want, overlaid)], dtype=bool)
    want = [value for value, keep in zip(want, kept) if keep]
    overlaid = [kind for kind, keep in zip(overlaid, kept) if keep]
    surface, code, x, y, direction, point = surface[kept], code[kept], x[kept], y[kept], direction[kept], point[kept]
    got = image[y, x]
    difference = np.array([int(np.max(np.abs(g - w))) for g, w in zip(got, want)] if any(overlaid) else
                          np.max(np.abs(got - np.array(want, dtype=int).reshape(-1, 3)), axis=-1), dtype=int)

    def reads(expected):
        return np.max(np.abs(got[ground] - expected), axis=-1) <= TOLERANCE

    # The ground's probes against their lit and shadowed values, per shadowing light.
    ground = surface == GROUND
    ground_states = scene.state_table(code[ground])
    result.ground = int(np.sum(ground))
    result.shadowed = int(np.sum(np.any(ground_states == SHADOWED, axis=-1)))
    if scene.name is None:
        everywhere = np.ones(result.ground, dtype=np.int64)
        result.reads_lit = int(np.sum(reads(scene.expected(GROUND * everywhere, LIT * everywhere, direction[ground], point[ground]))))
        result.reads_shadowed = int(np.sum(reads(scene.expected(GROUND * everywhere, SHADOWED * everywhere, direction[ground], point[ground]))))
    for index, light in enumerate(scene.lights):
        if not light.shadowing:
            continue
        counts = result.lights[index]
        counts.shadowed = int(np.sum(ground_states[:, index] == SHADOWED))
        lit = scene.expected(surface[ground], code[ground], direction[ground], point[ground], (index, LIT))
        shadowed = scene.expected(surface[ground], code[ground], direction[ground], point[ground], (index, SHADOWED))
        candidate = np.max(np.abs(lit - shadowed), axis=-1) > 2 * TOLERANCE
        counts.candidates = int(np.sum(candidate))
        counts.reads_lit = int(np.sum(candidate & reads(lit)))
        counts.reads_shadowed = int(np.sum(candidate & reads(shadowed)))
    magenta = np.max(np.abs(got - MAGENTA), axis=-1) <= TOLERANCE
    reads_background = np.max(np.abs(got - background), axis=-1) <= TOLERANCE
    shadowed_ground = np.zeros(len(surface), dtype=bool)
    shadowed_ground[ground] = np.any(ground_states == SHADOWED, axis=-1)
    for i, (kind, value) in enumerate(zip(surface.tolist(), code.tolist())):
        if overlaid[i] is not None:
            result.overlays[overlaid[i]] += 1
        if kind == GROUND:
            what = "ground, %s" % ("in shadow" if shadowed_ground[i] else "lit")
        elif kind == RIBBON:
            result.ribbon += 1
            result.magenta += bool(magenta[i])
            what = "ribbon"
        elif kind >= 0:
            result.cube += 1
            result.magenta += bool(magenta[i])
            if kind >= MESH_SURFACES:
                what = "script mesh %d face %d" % divmod(kind - MESH_SURFACES, MESH_FACES)
            else:
                box, face = kind // 6, kind % 6
                what = "cube face %d" % face if box == 0 else "cube %d face %d" % (box, face)
                if box in result.mirrored:
                    result.mirrored[box][face] += 1
                    what += " (mirrored)"
                if scene.boxes[box].texture == "custom" and not scene.boxes[box].receives:
                    zone = int(scene.custom_zone_of[value])
                    result.zones[zone] += 1
                    what += ", custom texture %s" % ("zone %d" % zone if zone >= 0 else "outside the zones")
                if scene.boxes[box].texture == "movie" and not scene.boxes[box].receives:
                    result.movie_blocks[value] += 1
                    what += ", movie block %d" % value
        else:
            result.background += 1
            result.reads_background_colour += bool(reads_background[i])
            what = "sky" if scene.has_sky else "background"
        if difference[i] > TOLERANCE:
            result.worst.append((int(difference[i]), int(x[i]), int(y[i]), what, list(want[i]), list(got[i])))
    result.worst.sort(reverse=True)
    result.whole_background = bool(np.all(np.max(np.abs(image - background), axis=2) <= TOLERANCE))
    return result


def report(image, scene, screen):
    """Prints the picture's report (a listed scene's lines begin with its name); true when it passed."""
    height, width = image.shape[:2]
    minimum_cube = scaled_minimum(MINIMUM_CUBE_PROBES if scene.name is None else MINIMUM_LISTED_CUBE_PROBES, width, height, screen)
    minimum_ground = scaled_minimum(MINIMUM_GROUND_PROBES, width, height, screen)
    minimum_shadowed = scaled_minimum(MINIMUM_SHADOWED_PROBES, width, height, screen)
    minimum_sky = scaled_minimum(MINIMUM_SKY_PROBES, width, height, screen)
    prefix = "check_screenshot: " if scene.name is None else "check_screenshot: %s: " % scene.name
    counts = check(image, scene)
    worst = counts.worst
    ribbon = ", %d ribbon probes" % counts.ribbon if scene.ribbon is not None else ""
    print("%s%d cube probes%s, %d ground probes (%d in shadow), %d %s probes, %d outside +-%d" %
          (prefix, counts.cube, ribbon, counts.ground, counts.shadowed, counts.background, "sky" if scene.has_sky else "background",
           len(worst), TOLERANCE))
    failed = False
    objects = counts.cube + counts.ribbon
    if counts.whole_background:
        print("%snothing drawn: the whole picture is the background colour" % prefix)
        failed = True
    elif objects > 0 and counts.magenta * 2 > objects:
        print("%serror-shader colour: %d of %d object probes are magenta" % (prefix, counts.magenta, objects))
        failed = True
    if scene.has_sky:
        if counts.background < minimum_sky:
            print("%sfewer than %d sky probes" % (prefix, minimum_sky))
            failed = True
        elif counts.reads_background_colour * 2 > counts.background:
            print("%sno sky: %d of %d sky probes show the camera's background colour" % (prefix, counts.reads_background_colour, counts.background))
            failed = True
    # A scene of the skinned ribbon alone asks for ribbon probes instead of cube probes.
    overlays_alone = not scene.boxes and not scene.meshes and scene.ribbon is None and \
        (scene.projector is not None or scene.flare is not None or scene.gui is not None or bool(scene.billboards) or bool(scene.halos))
    if (scene.boxes or scene.meshes or scene.ribbon is None) and not overlays_alone and counts.cube < minimum_cube:
        print("%sfewer than %d cube probes" % (prefix, minimum_cube))
        failed = True
    # A mirrored cube shows its outside: the faces the device keeps once it has turned the front
    # face for the mirroring world matrix (the inside of the far faces is lit another way).
    minimum_mirrored = scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen)
    for box, faces in sorted(counts.mirrored.items()):
        print("%smirrored cube %d: probes per face %s" % (prefix, box, faces))
        if sum(1 for count in faces if count >= minimum_mirrored) < MINIMUM_MIRRORED_FACES:
            print("%sfewer than %d faces of the mirrored cube %d with %d probes each" % (prefix, MINIMUM_MIRRORED_FACES, box, minimum_mirrored))
            failed = True
    if scene.ribbon is not None:
        minimum_ribbon = scaled_minimum(MINIMUM_RIBBON_PROBES, width, height, screen)
        if counts.ribbon < minimum_ribbon:
            print("%sfewer than %d ribbon probes" % (prefix, minimum_ribbon))
            failed = True
    if scene.custom_zone_count > 0:
        # Each zone must show where the face's projection puts it, and so must the colour around them.
        minimum_zone = scaled_minimum(MINIMUM_ZONE_PROBES, width, height, screen)
        print("%scustom texture probes per zone %s, outside them %d" % (prefix, counts.zones[:-1], counts.zones[-1]))
        for index, count in enumerate(counts.zones):
            if count < minimum_zone:
                print("%sfewer than %d probes %s" % (prefix, minimum_zone, "in zone %d" % index if index < scene.custom_zone_count
                                                      else "outside the zones"))
                failed = True
    if scene.movie is not None:
        # Every block must show where the face's projection puts it, upright.
        minimum_block = scaled_minimum(MINIMUM_ZONE_PROBES, width, height, screen)
        print("%smovie probes per block %s" % (prefix, counts.movie_blocks))
        for index, count in enumerate(counts.movie_blocks):
            if count < minimum_block:
                print("%sfewer than %d probes in movie block %d" % (prefix, minimum_block, index))
                failed = True
    if scene.has_ground:
        if counts.ground < minimum_ground:
            print("%sfewer than %d ground probes" % (prefix, minimum_ground))
            failed = True
        if scene.name is None:
            failed |= report_scene_zero_shadow(counts, scene, minimum_shadowed)
        else:
            failed |= report_light_shadows(counts, scene, minimum_shadowed, prefix)
    for overlay, present in (("projected", scene.projector), ("flare", scene.flare), ("gui", scene.gui),
                             ("billboard", scene.billboards or None), ("halo", (scene.halos and not scene.linear) or None),
                             ("command buffer", scene.command_buffer)):
        if present is None:
            continue
        print("%s%d %s probes" % (prefix, counts.overlays[overlay], overlay))
        if counts.overlays[overlay] < MINIMUM_OVERLAY_PROBES:
            print("%sfewer than %d %s probes" % (prefix, MINIMUM_OVERLAY_PROBES, overlay))
            failed = True
    return finish_report(prefix, worst, failed)


def finish_report(prefix, worst, failed):
    """Prints the ten worst probes (difference, x, y, what, expected, got) and the outcome; true
    when the picture passed (no probe outside the tolerance and nothing else failed)."""
    if worst:
        failed = True
        for difference, x, y, what, want, got in worst[:10]:
            print("%s(%d, %d) %s: expected %s, got %s (off by %d)" % (prefix, x, y, what, want, got, difference))
    print("%s%s" % (prefix, "failed" if failed else "passed"))
    return not failed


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


def cube_room_walls(capture, directions, texels, size):
    """room_walls for directions looked up in a cube of size texels a face: -1 also where a
    direction lies within the texels of its face's edge (a seam), or where the directions moved by
    that many texels along the face's two axes leave through another wall (the cube's texels blur
    each wall's edge over a texel and a half to either side, at any picture size)."""
    magnitudes = np.abs(directions)
    axis = np.argmax(magnitudes, axis=-1)
    # Each direction scaled onto its face (the major component +-1), and that face's two axes.
    on_face = directions / np.take_along_axis(magnitudes, axis[..., None], axis=-1)
    step = 2.0 * texels / size
    walls = room_walls(capture, on_face, 0.0)
    inside = np.ones(axis.shape, dtype=bool)
    for other in range(3):
        inside &= (axis == other) | (np.abs(on_face[..., other]) <= 1.0 - step)
    for du in (-step, 0.0, step):
        for dv in (-step, 0.0, step):
            moved = on_face.copy()
            for major, (first, second) in enumerate(((1, 2), (0, 2), (0, 1))):
                here = axis == major
                moved[here, first] += du
                moved[here, second] += dv
            inside &= room_walls(capture, moved, 0.0) == walls
    return np.where(inside, walls, -1)


def report_cube_room(image, scene, room, screen):
    """A scene whose sky is the cube its capture camera rendered of the room around it: each probe
    expects the colour of the wall its ray leaves the room through, seen from the capture point
    (the cube is at infinity: the camera's own position plays no part). True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    capture = np.array(room["capture"], dtype=float)
    walls = [scene.after_effects(scene.stored(scene.colour_of(c))) for c in room["walls"]]
    texels, size = float(room["edgeTexels"]), int(room["size"])
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    found = [cube_room_walls(capture, scene.rays(xs + 0.5 + dx, ys + 0.5 + dy), texels, size)
             for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS]
    found = np.stack(found)
    agree = np.all(found == found[0], axis=0) & (found[0] >= 0)
    per_wall = [0] * 6
    worst = []
    for (row, column), counted in np.ndenumerate(agree):
        if not counted:
            continue
        wall = int(found[0][row, column])
        x, y = int(xs[row, column]), int(ys[row, column])
        per_wall[wall] += 1
        difference = int(np.max(np.abs(image[y, x] - walls[wall])))
        if difference > TOLERANCE:
            worst.append((difference, x, y, "wall %d" % wall, list(walls[wall]), list(image[y, x])))
    worst.sort(reverse=True)
    minimum = scaled_minimum(MINIMUM_ROOM_WALL_PROBES, width, height, screen)
    seen = [wall for wall in range(6) if per_wall[wall] >= minimum]
    print("%scube sky probes per wall %s, %d outside +-%d" % (prefix, per_wall, len(worst), TOLERANCE))
    failed = False
    if len(seen) < MINIMUM_ROOM_WALLS:
        print("%sfewer than %d walls with %d probes each" % (prefix, MINIMUM_ROOM_WALLS, minimum))
        failed = True
    return finish_report(prefix, worst, failed)


def script_draws_texels(scene, draws, px, py):
    """The texel (x, y) of the script's render texture that the ray of each picture point meets
    on the quad, or (-1, -1) where it misses the quad."""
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


def script_draws_texel(draws, x, y):
    """What the script drew at texel (x, y): ("checker 0" or "checker 1", "triangle" or "clear",
    and the colour)."""
    checker = draws["checker"]
    cx, cy = x - int(draws["copyAt"][0]), y - int(draws["copyAt"][1])
    if 0 <= cx < int(checker["size"]) and 0 <= cy < int(checker["size"]):
        index = (cx // int(checker["cell"]) + cy // int(checker["cell"])) % 2
        return "checker %d" % index, checker["colors"][index]
    triangle = draws["triangle"]
    if (x + 0.5) + (y + 0.5) < (float(triangle["corner"]) + 1.0) / 2.0 * int(draws["size"]):
        return "triangle", triangle["color"]
    return "clear", draws["clearColor"]


def report_script_draws(image, scene, draws, screen):
    """A scene whose camera script draws into a render texture of its own (a clear, a procedural
    triangle, a checker copied in) and shows it on a quad after the camera renders. True when it
    passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    found = [script_draws_texels(scene, draws, xs + 0.5 + dx, ys + 0.5 + dy) for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS]
    texel_x = np.stack([f[0] for f in found])
    texel_y = np.stack([f[1] for f in found])
    agree = np.all(texel_x == texel_x[0], axis=0) & np.all(texel_y == texel_y[0], axis=0)
    background = scene.stored(scene.background)
    counts = {"checker 0": 0, "checker 1": 0, "triangle": 0, "clear": 0, "background": 0}
    worst = []
    for (row, column), counted in np.ndenumerate(agree):
        if not counted:
            continue
        tx, ty = int(texel_x[0][row, column]), int(texel_y[0][row, column])
        if tx < 0:
            what, want = "background", background
        else:
            what, colour = script_draws_texel(draws, tx, ty)
            want = scene.stored(scene.colour_of(colour))
            what_texel = "%s, texel (%d, %d)" % (what, tx, ty)
        counts[what] += 1
        x, y = int(xs[row, column]), int(ys[row, column])
        difference = int(np.max(np.abs(image[y, x] - want)))
        if difference > TOLERANCE:
            worst.append((difference, x, y, what if tx < 0 else what_texel, list(want), list(image[y, x])))
    worst.sort(reverse=True)
    print("%sdrawn quad probes %s, %d outside +-%d" % (prefix, ", ".join("%s %d" % item for item in counts.items()), len(worst), TOLERANCE))
    failed = False
    minimum = scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen)
    for what in ("checker 0", "checker 1", "triangle", "clear"):
        if counts[what] < minimum:
            print("%sfewer than %d probes of the quad's %s" % (prefix, minimum, what))
            failed = True
    if counts["background"] < scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen):
        print("%sfewer than %d background probes" % (prefix, scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen)))
        failed = True
    return finish_report(prefix, worst, failed)


def report_texture_playables(image, scene, playables, screen):
    """A scene whose camera script shows on a quad the output of a texture mixer (or a material
    effect) of two camera playables. True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    found = [script_draws_texels(scene, playables, xs + 0.5 + dx, ys + 0.5 + dy) for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS]
    texel_x = np.stack([f[0] for f in found])
    inside = np.all(texel_x >= 0, axis=0)
    outside = np.all(texel_x < 0, axis=0)
    first = scene.stored(scene.colour_of(playables["firstColor"])).astype(float)
    second = scene.stored(scene.colour_of(playables["secondColor"])).astype(float)
    if playables.get("effect", False):
        # The effect's pass reads its second input blue, green, red.
        second = second[::-1]
    mixed = np.clip(np.round(float(playables["firstWeight"]) * first + float(playables["secondWeight"]) * second), 0, 255)
    background = scene.stored(scene.background)
    counts = {"quad": 0, "background": 0}
    worst = []
    for (row, column), _ in np.ndenumerate(inside):
        if inside[row, column]:
            what, want = "quad", mixed
        elif outside[row, column]:
            what, want = "background", background
        else:
            continue
        counts[what] += 1
        x, y = int(xs[row, column]), int(ys[row, column])
        difference = int(np.max(np.abs(image[y, x] - want)))
        if difference > TOLERANCE:
            worst.append((difference, x, y, what, list(want), list(image[y, x])))
    worst.sort(reverse=True)
    print("%smixed quad probes %d, background %d, %d outside +-%d" % (prefix, counts["quad"], counts["background"], len(worst), TOLERANCE))
    failed = False
    if counts["quad"] < scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen):
        print("%sfewer than %d probes of the quad" % (prefix, scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen)))
        failed = True
    if counts["background"] < scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen):
        print("%sfewer than %d background probes" % (prefix, scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen)))
        failed = True
    return finish_report(prefix, worst, failed)


def indirect_quads(scene, draws, px, py, offset):
    """The index of the row's quad that the ray of each picture point meets (the row moved by
    offset), or -1 where it meets none."""
    directions = scene.rays(px, py)
    quad = draws["quad"]
    centre = np.array(quad["position"], dtype=float) + np.array(offset, dtype=float)
    step = np.array(draws["step"], dtype=float)
    scale = float(quad["scale"])
    found = np.full(np.shape(px), -1)
    for i in reversed(range(int(draws["count"]))):
        placed = centre + i * step
        with np.errstate(divide="ignore", invalid="ignore"):
            t = (placed[2] - scene.camera_position[2]) / directions[..., 2]
        points = scene.camera_position + directions * t[..., None]
        inside = (t > 0) & (np.abs(points[..., 0] - placed[0]) < scale) & (np.abs(points[..., 1] - placed[1]) < scale)
        found = np.where(inside, i, found)
    return found


def report_indirect_draws(image, scene, draws, screen):
    """A scene whose camera script draws a row of quads with counts from a compute buffer, and
    the same row, moved aside, from a buffer released right after the call. True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    drawn = np.stack([indirect_quads(scene, draws, xs + 0.5 + dx, ys + 0.5 + dy, (0.0, 0.0, 0.0))
                      for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS])
    released = np.stack([indirect_quads(scene, draws, xs + 0.5 + dx, ys + 0.5 + dy, draws["releasedOffset"])
                         for dy in NEIGHBOUR_OFFSETS for dx in NEIGHBOUR_OFFSETS])
    agree = np.all(drawn == drawn[0], axis=0) & np.all(released == released[0], axis=0)
    colour = scene.stored(scene.colour_of(draws["color"]))
    background = scene.stored(scene.background)
    counts = {"quad %d" % i: 0 for i in range(int(draws["count"]))}
    counts.update({"released row": 0, "background": 0})
    worst = []
    for (row, column), counted in np.ndenumerate(agree):
        if not counted:
            continue
        index = int(drawn[0][row, column])
        if index >= 0:
            what, want = "quad %d" % index, colour
        elif released[0][row, column] >= 0:
            what, want = "released row", background
        else:
            what, want = "background", background
        counts[what] += 1
        x, y = int(xs[row, column]), int(ys[row, column])
        difference = int(np.max(np.abs(image[y, x] - want)))
        if difference > TOLERANCE:
            worst.append((difference, x, y, what, list(want), list(image[y, x])))
    worst.sort(reverse=True)
    print("%sindirect row probes %s, %d outside +-%d" % (prefix, ", ".join("%s %d" % item for item in counts.items()), len(worst), TOLERANCE))
    failed = False
    minimum = scaled_minimum(MINIMUM_DRAWN_PROBES, width, height, screen)
    for what, counted in counts.items():
        if what != "background" and counted < minimum:
            print("%sfewer than %d probes of the %s" % (prefix, minimum, what))
            failed = True
    if counts["background"] < scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen):
        print("%sfewer than %d background probes" % (prefix, scaled_minimum(MINIMUM_LISTED_CUBE_PROBES, width, height, screen)))
        failed = True
    return finish_report(prefix, worst, failed)


def box_overlap(centre_a, half_a, centre_b, half_b):
    """The overlap volume of two boxes given by centre and half size, -1 when apart (touching
    boxes overlap by at least 1e-5)."""
    low = np.maximum(centre_a - half_a, centre_b - half_b)
    high = np.minimum(centre_a + half_a, centre_b + half_b)
    if np.any(high < low):
        return -1.0
    return max(float(np.prod(high - low)), 1e-5)


def mirror_weights(sphere_centre, radius, probes):
    """The first probe's share of the sphere's blend, worked out from the boxes: [1.0] for one
    probe; for two of equal importance the larger overlap first, by its share of the two, or all
    of it when its box lies inside the other's."""
    node_half = np.full(3, radius)
    overlaps = [box_overlap(np.array(p["position"], dtype=float), np.abs(np.array(p["boxSize"], dtype=float)) / 2.0, sphere_centre, node_half)
                for p in probes]
    if len(probes) == 1 or overlaps[1] <= 0.0:
        return [1.0, 0.0]
    if overlaps[0] <= 0.0:
        return [0.0, 1.0]
    first = 0 if overlaps[0] >= overlaps[1] else 1
    boxes = [(np.array(p["position"], dtype=float), np.abs(np.array(p["boxSize"], dtype=float)) / 2.0) for p in probes]
    def inside(inner, outer):
        return bool(np.all(inner[0] - inner[1] >= outer[0] - outer[1]) and np.all(inner[0] + inner[1] <= outer[0] + outer[1]))
    volume = 8.0 * radius ** 3
    if inside(boxes[first], boxes[1 - first]):
        share = overlaps[first] / volume
    elif inside(boxes[1 - first], boxes[first]):
        share = 1.0 - overlaps[1 - first] / volume
    else:
        share = overlaps[first] / (overlaps[0] + overlaps[1])
    weights = [0.0, 0.0]
    weights[first] = share
    weights[1 - first] = 1.0 - share
    return weights


def report_reflections(image, scene, reflections, camera, screen):
    """A mirror sphere among coloured walls, reflecting them through the realtime probes' cubes.
    True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    room = reflections["room"]
    half = float(room["halfSize"])
    margin = float(reflections["edgeMargin"]) / half
    walls = [scene.colour_of(c) for c in room["walls"]]
    centre = np.array(reflections["sphere"]["position"], dtype=float)
    radius = float(reflections["sphere"]["radius"])
    probes = reflections["probes"]
    weights = mirror_weights(centre, radius, probes)
    eye = np.array(camera["position"], dtype=float)
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    hits, direct, mirrored = [], [], []
    for dy in NEIGHBOUR_OFFSETS:
        for dx in NEIGHBOUR_OFFSETS:
            d = scene.rays(xs + 0.5 + dx, ys + 0.5 + dy)
            d = d / np.linalg.norm(d, axis=-1, keepdims=True)
            # The nearer root of |eye + t d - centre| = radius.
            oc = eye - centre
            b = np.sum(d * oc, axis=-1)
            disc = b * b - (np.dot(oc, oc) - radius * radius)
            t = -b - np.sqrt(np.maximum(disc, 0.0))
            hit = (disc > 0.0) & (t > 0.0)
            normal = (eye + d * t[..., None] - centre) / radius
            reflected = d - 2.0 * np.sum(d * normal, axis=-1, keepdims=True) * normal
            hits.append(hit)
            direct.append(room_walls(eye / half, d, margin))
            mirrored.append([room_walls(np.array(p["position"], dtype=float) / half, reflected, margin) for p in probes])
    hits = np.stack(hits)
    direct = np.stack(direct)
    mirrored = np.stack([np.stack(m) for m in mirrored])  # (9, probes, rows, columns)
    all_hit = np.all(hits, axis=0)
    all_miss = np.all(~hits, axis=0)
    direct_agree = np.all(direct == direct[0], axis=0) & (direct[0] >= 0)
    mirror_agree = np.all(mirrored == mirrored[0], axis=0).all(axis=0) & np.all(mirrored[0] >= 0, axis=0)
    # The G-buffer's quantised normals of a deferred camera move the reflected direction a little.
    sphere_tolerance = int(reflections.get("tolerance", TOLERANCE))
    sphere_probes = wall_probes = overlay_probes = 0
    seen = set()
    worst = []
    for (row, column), _ in np.ndenumerate(all_hit):
        x, y = int(xs[row, column]), int(ys[row, column])
        tolerance = TOLERANCE
        overlaid = kind = None
        if scene.command_buffer is not None:
            overlaid, kind = scene.overlay(x + 0.5, y + 0.5, None, None, None)
            if isinstance(overlaid, str):
                continue
        if kind is not None and overlaid is not None:
            want = overlaid
            overlay_probes += 1
            what = kind
        elif all_miss[row, column] and direct_agree[row, column]:
            wall = int(direct[0][row, column])
            want = scene.after_effects(scene.stored(walls[wall]))
            wall_probes += 1
            what = "wall %d" % wall
        elif all_hit[row, column] and mirror_agree[row, column]:
            seen_walls = [int(mirrored[0][k][row, column]) for k in range(len(probes))]
            value = sum(weights[k] * walls[seen_walls[k]] for k in range(len(probes)))
            want = scene.after_effects(scene.stored(value))
            sphere_probes += 1
            seen.update(seen_walls)
            what = "sphere reflecting walls %s" % seen_walls
            tolerance = sphere_tolerance
        else:
            continue
        difference = int(np.max(np.abs(image[y, x] - want)))
        if difference > tolerance:
            worst.append((difference, x, y, what, list(want), list(image[y, x])))
    worst.sort(reverse=True)
    minimum_sphere = scaled_minimum(MINIMUM_MIRROR_PROBES, width, height, screen)
    minimum_walls = scaled_minimum(MINIMUM_MIRROR_WALL_PROBES, width, height, screen)
    print("%sblend weights %s; %d sphere probes reflecting walls %s, %d wall probes, %d outside +-%d" %
          (prefix, ["%.4f" % w for w in weights[:len(probes)]], sphere_probes, sorted(seen), wall_probes, len(worst), TOLERANCE))
    failed = False
    if sphere_probes < minimum_sphere:
        print("%sfewer than %d sphere probes" % (prefix, minimum_sphere))
        failed = True
    if wall_probes < minimum_walls:
        print("%sfewer than %d wall probes" % (prefix, minimum_walls))
        failed = True
    if len(seen) < MINIMUM_MIRRORED_WALLS:
        print("%sfewer than %d walls in the sphere" % (prefix, MINIMUM_MIRRORED_WALLS))
        failed = True
    if scene.command_buffer is not None:
        print("%s%d command buffer probes" % (prefix, overlay_probes))
        if overlay_probes < MINIMUM_OVERLAY_PROBES:
            print("%sfewer than %d command buffer probes" % (prefix, MINIMUM_OVERLAY_PROBES))
            failed = True
    if worst:
        failed = True
        for difference, x, y, what, want, got in worst[:10]:
            print("%s(%d, %d) %s: expected %s, got %s (off by %d)" % (prefix, x, y, what, want, got, difference))
    print("%s%s" % (prefix, "failed" if failed else "passed"))
    return not failed


def cube_face_of(directions):
    """The cube face (0 to 5: +x, -x, +y, -y, +z, -z) a cube is looked up on along each direction."""
    major = np.argmax(np.abs(directions), axis=-1)
    sign = np.take_along_axis(directions, major[..., None], axis=-1)[..., 0] < 0.0
    return 2 * major + sign


def report_mirror_scene(image, scene, entry, reflections, screen):
    """The mirror sphere among lit objects, seen by an HDR camera whose image effects map its
    values into bytes. The room's walls are lit boxes that neither cast nor receive shadows; a
    pixel off the sphere shows the lit surface its rays first hit; one on the sphere shows what
    the one realtime probe rendered (a forward, low-dynamic-range camera at the probe's position
    seeing all but the sphere's layer) along the reflected direction. True when it passed."""
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    room = reflections["room"]
    half = float(room["halfSize"])
    normals = ((1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1))
    first_wall = len(scene.boxes)
    for normal, colour in zip(normals, room["walls"]):
        scene.boxes.append(Box(np.identity(3) * half, np.array(normal, dtype=float) * 2.0 * half, "white", scene.colour_of(colour), False, False))
    probes = reflections["probes"]
    if len(probes) != 1:
        raise ValueError("a mirror scene of lit objects takes one reflection probe")
    probe_position = np.array(probes[0]["position"], dtype=float)
    probe_margin = float(reflections.get("probeShadowMargin", scene.edge_margin))
    # The probe's renders draw shadows out to its shadow distance, fading them over the far part:
    # a shadow it saw beyond half that distance is left out.
    probe_shadow_reach = 0.5 * float(probes[0].get("shadowDistance", 100.0))
    centre = np.array(reflections["sphere"]["position"], dtype=float)
    radius = float(reflections["sphere"]["radius"])
    # The mirror's own highlights of the lights (no albedo, but a white specular colour) are left
    # out: reflected rays passing within this angle of a light.
    highlight_cos = np.cos(np.radians(float(reflections.get("highlightAngle", 10.0))))
    eye = scene.camera_position
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    lights = len(scene.lights)
    # Per ray of the nine: on the sphere, what it or its reflection hits, and the shadow codes.
    on_sphere, surfaces, codes, faces = [], [], [], []
    centre_ray = None
    for dy in NEIGHBOUR_OFFSETS:
        for dx in NEIGHBOUR_OFFSETS:
            d = scene.rays(xs + 0.5 + dx, ys + 0.5 + dy)
            d = d / np.linalg.norm(d, axis=-1, keepdims=True)
            surface, code, world = scene.cast(eye, d, d, 0.0, np.inf)
            oc = eye - centre
            b = np.sum(d * oc, axis=-1)
            disc = b * b - (np.dot(oc, oc) - radius * radius)
            t = -b - np.sqrt(np.maximum(disc, 0.0))
            hit = (disc > 0.0) & (t > 0.0) & (t < np.linalg.norm(world - eye, axis=-1))
            point = eye + d * t[..., None]
            normal = (point - centre) / radius
            # Near the rim the reflection sweeps across the cube so fast that the sampler reads
            # its blurred levels: those probes are left out.
            grazing = hit & (-np.sum(d * normal, axis=-1) < RIM_COSINE)
            reflected = d - 2.0 * np.sum(d * normal, axis=-1, keepdims=True) * normal
            # The probe's own shadow maps are coarser than the camera's: their edges get a margin of their own.
            camera_margin = scene.edge_margin
            scene.edge_margin = probe_margin
            with scene.forward_receivers():
                seen_surface, seen_code, seen_world = scene.cast(probe_position, reflected, reflected, 0.0, np.inf)
            scene.edge_margin = camera_margin
            near_light = np.zeros(hit.shape, dtype=bool)
            for light in scene.lights:
                towards = light.towards if light.kind == "directional" else light.position - point
                towards = towards / np.linalg.norm(towards, axis=-1, keepdims=True)
                near_light |= np.sum(reflected * towards, axis=-1) > highlight_cos
            on_sphere.append(hit)
            surfaces.append(np.where(hit, seen_surface, surface))
            codes.append(np.where(hit, seen_code, code))
            faces.append(np.where(hit & ~near_light & ~grazing, cube_face_of(reflected), -1))
            if dx == 0.0 and dy == 0.0:
                centre_ray = (d, world, reflected, seen_world)
    on_sphere, surfaces, codes, faces = np.stack(on_sphere), np.stack(surfaces), np.stack(codes), np.stack(faces)
    all_sphere = np.all(on_sphere, axis=0)
    agree = (all_sphere | np.all(~on_sphere, axis=0)) & np.all(surfaces == surfaces[0], axis=0) & np.all(codes == codes[0], axis=0)
    agree &= surfaces[0] != BACKGROUND
    # A sphere probe's nine reflections read one face of the probe's cube, none near a highlight.
    agree &= ~all_sphere | (np.all(faces == faces[0], axis=0) & (faces[0] >= 0))
    states = np.where(surfaces[0] == GROUND, codes[0], -1)
    for index, box in enumerate(scene.boxes):
        if box.receives:
            on_box = (surfaces[0] >= 6 * index) & (surfaces[0] < 6 * index + 6)
            states = np.where(on_box, codes[0] % 3 ** lights, states)
    receiver = states >= 0
    undecided = np.zeros(states.shape, dtype=bool)
    shadowed = np.zeros(states.shape, dtype=bool)
    for index in range(lights):
        digit = (states // 3 ** index) % 3
        undecided |= receiver & (digit == UNDECIDED)
        shadowed |= receiver & (digit == SHADOWED)
    agree &= ~undecided
    d, world, reflected, seen_world = centre_ray
    # The cube's texels are filtered, and the mesh's interpolated normals (stored quantised in
    # the G-buffer) turn the reflection a little: a sphere probe's reflection must also see the
    # same through directions a texel and a half, and twice that turn, to each side of it.
    spread = 1.5 * 2.0 / float(probes[0].get("resolution", 128)) + 2.0 * MIRROR_NORMAL_ERROR
    helper = np.where(np.abs(reflected[..., :1]) < 0.9, np.array([1.0, 0.0, 0.0]), np.array([0.0, 1.0, 0.0]))
    first_side = np.cross(reflected, helper)
    first_side /= np.linalg.norm(first_side, axis=-1, keepdims=True)
    second_side = np.cross(reflected, first_side)
    camera_margin = scene.edge_margin
    scene.edge_margin = probe_margin
    for side in (first_side, -first_side, second_side, -second_side):
        turned = reflected + spread * side
        turned /= np.linalg.norm(turned, axis=-1, keepdims=True)
        near_surface, near_code, _ = scene.cast(probe_position, turned, turned, 0.0, np.inf)
        agree &= ~all_sphere | ((near_surface == surfaces[0]) & (near_code == codes[0]))
    scene.edge_margin = camera_margin
    agree &= ~(all_sphere & shadowed & (np.linalg.norm(seen_world - probe_position, axis=-1) > probe_shadow_reach))
    rows, columns = np.nonzero(agree)
    sphere = all_sphere[rows, columns]
    surface, code = surfaces[0][rows, columns], codes[0][rows, columns]
    # The probe's bytes along the reflection (its forward passes summed as bytes), as the HDR
    # values the deferred reflections give the sphere; every other probe's lit HDR value.
    want = np.zeros((len(rows), 3), dtype=int)
    if np.any(sphere):
        captured = scene.drawn(surface[sphere], code[sphere], reflected[rows, columns][sphere], seen_world[rows, columns][sphere])
        want[sphere] = scene.after_effects_hdr(captured / 255.0)
    if np.any(~sphere):
        values = scene.drawn(surface[~sphere], code[~sphere], d[rows, columns][~sphere], world[rows, columns][~sphere], hdr=True)
        want[~sphere] = scene.after_effects_hdr(values)
    sphere_tolerance = int(reflections.get("tolerance", TOLERANCE))
    counts = {"sphere": 0, "wall": 0, "ground": 0, "shadowed ground": 0, "cube": 0, "command buffer": 0,
              "reflected ground": 0, "reflected cube": 0, "reflected shadow": 0}
    worst = []
    for i, (row, column) in enumerate(zip(rows, columns)):
        x, y = int(xs[row, column]), int(ys[row, column])
        kind = int(surface[i])
        if kind == GROUND:
            what = "ground" + (", in shadow" if shadowed[row, column] else "")
        elif kind >= 6 * first_wall:
            what = "wall %d" % ((kind - 6 * first_wall) // 6)
        else:
            what = "cube %d face %d" % divmod(kind, 6)
        expected, tolerance = want[i], TOLERANCE
        if sphere[i]:
            counts["sphere"] += 1
            if kind == GROUND:
                counts["reflected ground"] += 1
            elif kind < 6 * first_wall:
                counts["reflected cube"] += 1
            counts["reflected shadow"] += bool(shadowed[row, column])
            what = "sphere reflecting " + what
            tolerance = sphere_tolerance
        if scene.command_buffer is not None:
            overlaid, overlay_kind = scene.overlay(x + 0.5, y + 0.5, None, None, None)
            if isinstance(overlaid, str):
                continue
            if overlay_kind is not None:
                # The buffer's quad is unlit and drawn into the HDR image after the lighting.
                tint = np.array(scene.command_buffer["tint"][:3], dtype=float)
                expected = scene.after_effects_hdr(scene.stored(scene.colour_of(scene.command_buffer["clearColor"])) / 255.0 * tint)
                what, tolerance = "command buffer", TOLERANCE
                counts["command buffer"] += 1
        if what != "command buffer" and not sphere[i]:
            key = "ground" if kind == GROUND else "wall" if kind >= 6 * first_wall else "cube"
            counts[key] += 1
            if kind == GROUND and shadowed[row, column]:
                counts["shadowed ground"] += 1
        difference = int(np.max(np.abs(image[y, x] - expected)))
        if difference > tolerance:
            worst.append((difference, x, y, what, list(expected), list(image[y, x])))
    worst.sort(reverse=True)
    print("%s%d sphere probes (reflecting %d of ground, %d of cubes, %d of shadow), %d wall, %d ground (%d in shadow), %d cube, "
          "%d command buffer probes, %d outside +-%d" %
          (prefix, counts["sphere"], counts["reflected ground"], counts["reflected cube"], counts["reflected shadow"], counts["wall"],
           counts["ground"], counts["shadowed ground"], counts["cube"], counts["command buffer"], len(worst), TOLERANCE))
    failed = False
    # The probe must be seen to have captured the lit scene, its shadows included.
    minimums = (("sphere", MINIMUM_MIRROR_PROBES), ("wall", MINIMUM_MIRROR_WALL_PROBES), ("ground", MINIMUM_GROUND_PROBES),
                ("shadowed ground", MINIMUM_SHADOWED_PROBES), ("cube", MINIMUM_LISTED_CUBE_PROBES),
                ("reflected ground", MINIMUM_DRAWN_PROBES), ("reflected cube", MINIMUM_DRAWN_PROBES), ("reflected shadow", MINIMUM_DRAWN_PROBES))
    for key, minimum in minimums:
        scaled = scaled_minimum(minimum, width, height, screen)
        if counts[key] < scaled:
            print("%sfewer than %d %s probes" % (prefix, scaled, key))
            failed = True
    if scene.command_buffer is not None and counts["command buffer"] < MINIMUM_OVERLAY_PROBES:
        print("%sfewer than %d command buffer probes" % (prefix, MINIMUM_OVERLAY_PROBES))
        failed = True
    return finish_report(prefix, worst, failed)


def report_scene_zero_shadow(counts, scene, minimum_shadowed):
    """Scene 0's one light: true when its shadow fails."""
    failed = False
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
    return failed


def report_light_shadows(counts, scene, minimum_shadowed, prefix):
    """Each shadowing light of a listed scene: true when one fails."""
    failed = False
    for index, light in enumerate(scene.lights):
        if not light.shadowing:
            continue
        own = counts.lights[index]
        name = "light %d (%s)" % (index, light.kind)
        if own.shadowed < minimum_shadowed:
            print("%sfewer than %d ground probes in the shadow of %s" % (prefix, minimum_shadowed, name))
            failed = True
        if own.candidates == 0:
            continue
        print("%s%s: %d candidate probes reading lit %.3f, reading shadowed %.3f (expected in its shadow %.3f)" %
              (prefix, name, own.candidates, own.reads_lit / own.candidates, own.reads_shadowed / own.candidates, own.shadowed / counts.ground))
        if own.shadowed > 0 and own.reads_lit == own.candidates:
            print("%sno shadow of %s: every candidate probe reads its lit value" % (prefix, name))
            failed = True
        elif own.reads_shadowed == own.candidates and own.shadowed < counts.ground:
            print("%sshadow of %s everywhere: every candidate probe reads its shadowed value (a depth compare or bias fault)" % (prefix, name))
            failed = True
    return failed


def camera_view_scenes(description, frame, width, height, linear, entry):
    """The two views of a scene with "cameraViews", each (scene, its picture's columns and rows):
    the main camera's of the scene's camera and every cube, the second camera's of its own
    camera and the cubes on the layers of its culling mask; the swapped cube in its colour."""
    views = entry["cameraViews"]
    cubes = [dict(cube) for cube in entry.get("cubes", [])]
    cubes[views["swap"]["cube"]]["color"] = views["swap"]["color"]
    second = views["second"]
    mask = int(second["cullingMask"]) & 0xFFFFFFFF
    made = []
    for label, camera, rect, seen in (("main view", entry["camera"], views["mainRect"], cubes),
                                      ("second view", second, second["rect"], [c for c in cubes if mask >> c.get("layer", 0) & 1])):
        # The viewport in picture pixels (y down), and the whole pixels inside it.
        x0, w = rect[0] * width, rect[2] * width
        y0, h = (1.0 - rect[1] - rect[3]) * height, rect[3] * height
        left, right = int(math.ceil(x0 - 1e-6)), int(math.floor(x0 + w + 1e-6))
        top, bottom = int(math.ceil(y0 - 1e-6)), int(math.floor(y0 + h + 1e-6))
        view = dict(entry, camera=camera, cubes=seen, name="%s %s" % (entry["name"], label))
        scene = Scene(description, frame, w, h, linear, view)
        scene.offset_x, scene.offset_y = left - x0, top - y0
        made.append((scene, slice(left, right), slice(top, bottom)))
    return made


def report_camera_views(image, description, frame, linear, entry, screen):
    """Checks each view of a scene with "cameraViews" in its part of the picture as a scene of
    its own; true when both passed."""
    height, width = image.shape[:2]
    passed = True
    for scene, columns, rows in camera_view_scenes(description, frame, width, height, linear, entry):
        passed &= report(image[rows, columns], scene, screen)
    return passed


def bodies2d_cubes(entry, poses_path, frame=None):
    """The cubes of a scene's "bodies2d" (not its trigger) at the poses the Box2D peer wrote
    (Tools/SampleGame/Box2DScenePeer), or (None, why) when there are none to take: the poses
    never come from the player, whose picture would then be held to itself."""
    if poses_path is None:
        return None, "no Box2D poses were given for the scene (--bodies2d %s=<peer JSON>)" % entry["name"]
    try:
        with open(poses_path) as handle:
            poses = json.load(handle)
        peer_bodies = poses["bodies"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        return None, "the Box2D poses %s cannot be read: %s" % (poses_path, error)
    if poses.get("scene") != entry["name"]:
        return None, "the Box2D poses %s are of the scene %s" % (poses_path, poses.get("scene"))
    steps = int(frame) * entry["bodies2d"]["stepsPerFrame"] if frame is not None else None
    if steps is not None and poses.get("steps") != steps:
        return None, "the Box2D poses %s are of step %s, the picture of frame %s (step %d)" % (poses_path, poses.get("steps"), frame, steps)
    cubes = []
    for body in entry["bodies2d"]["bodies"]:
        if body["type"] == "trigger":
            continue
        pose = peer_bodies.get(body["name"])
        if pose is None:
            return None, "the Box2D poses %s have no body %s" % (poses_path, body["name"])
        (x, y), angle = pose["position"], float(pose["angle"])
        half_x, half_y = body["halfSize"]
        cubes.append({"position": [float(x), float(y), 0.0], "rotation": [0.0, 0.0, np.sin(angle / 2.0), np.cos(angle / 2.0)],
                      "scale": [half_x, half_y, body.get("depth", 0.5)], "texture": "white", "color": body["color"],
                      "castShadows": False})
    return cubes, None


def animation_cubes(entry, poses_path, frame):
    """The marker cube of a scene's "legacyAnimation" at the pose check_animation.py computed
    for the frame, or (None, why): the pose never comes from the player."""
    if poses_path is None:
        return None, "no animation poses were given for the scene (--animation %s=<check_animation.py --poses JSON>)" % entry["name"]
    try:
        with open(poses_path) as handle:
            poses = json.load(handle)
        pose = poses["poses"].get(str(int(frame)))
    except (OSError, ValueError, KeyError, TypeError, AttributeError) as error:
        return None, "the animation poses %s cannot be read: %s" % (poses_path, error)
    if poses.get("scene") != entry["name"]:
        return None, "the animation poses %s are of the scene %s" % (poses_path, poses.get("scene"))
    if pose is None:
        return None, "the animation poses %s have no frame %s" % (poses_path, frame)
    marker = entry["legacyAnimation"]["marker"]
    return [{"position": [float(v) for v in pose["position"]], "rotation": [float(v) for v in pose["rotation"]], "scale": marker["scale"],
             "texture": marker.get("texture", "checker"), "color": marker["color"], "castShadows": False}], None


def parse_arguments(arguments):
    """(scene file, linear, [(png, scene name or None, frame)], {scene: peer poses},
    {scene: animation poses}) of either argument order."""
    linear = "--linear" in arguments[1:]
    rest = [argument for argument in arguments[1:] if argument != "--linear"]
    # "--bodies2d <scene>=<peer JSON>": the Box2D poses of a scene's 2D bodies;
    # "--animation <scene>=<poses JSON>": check_animation.py's poses of a scene's marker.
    found = {"--bodies2d": {}, "--animation": {}}
    for option, poses in found.items():
        while option in rest:
            at = rest.index(option)
            if at + 1 >= len(rest) or "=" not in rest[at + 1]:
                raise BadArguments()
            name, path = rest[at + 1].split("=", 1)
            poses[name] = path
            del rest[at:at + 2]
    return parse_pictures(rest, linear) + (found["--bodies2d"], found["--animation"])


def parse_pictures(rest, linear):
    if len(rest) == 3 and rest[1].endswith(".json") and not rest[0].endswith(".json"):
        return rest[1], linear, [(rest[0], None, rest[2])]
    # The triples of listed scenes come right after the scene file: one more argument than the
    # form with scene 0's pair, so the two cannot be confused.
    if len(rest) >= 4 and (len(rest) - 1) % 3 == 0:
        return rest[0], linear, [(rest[i], rest[i + 1], rest[i + 2]) for i in range(1, len(rest), 3)]
    if len(rest) < 3 or (len(rest) - 3) % 3 != 0:
        raise BadArguments()
    pictures = [(rest[1], None, rest[2])]
    for i in range(3, len(rest), 3):
        pictures.append((rest[i], rest[i + 1], rest[i + 2]))
    return rest[0], linear, pictures


def check_picture(job):
    """Checks one picture: (its report's text, whether it passed), or (why it cannot be read, None)."""
    description, listed, linear, path, name, frame, poses, animation_poses = job
    try:
        image = read_png(path)
    except (OSError, BadImage) as error:
        return str(error), None
    height, width = image.shape[:2]
    entry = listed.get(name) if name is not None else None
    report_text = io.StringIO()
    if entry is not None and "bodies2d" in entry:
        cubes, why = bodies2d_cubes(entry, poses.get(name), frame)
        if cubes is None:
            return "check_screenshot: %s: %s\ncheck_screenshot: %s: failed\n" % (name, why, name), False
        entry = dict(entry)
        entry["cubes"] = list(entry.get("cubes", [])) + cubes
    if entry is not None and "legacyAnimation" in entry:
        cubes, why = animation_cubes(entry, animation_poses.get(name), frame)
        if cubes is None:
            return "check_screenshot: %s: %s\ncheck_screenshot: %s: failed\n" % (name, why, name), False
        entry = dict(entry)
        entry["cubes"] = list(entry.get("cubes", [])) + cubes
    with contextlib.redirect_stdout(report_text):
        scene = Scene(description, frame, width, height, linear, entry)
        room = entry.get("cubemap") if entry is not None else None
        draws = entry.get("scriptDraws") if entry is not None else None
        reflections = entry.get("reflections") if entry is not None else None
        if entry is not None and "cameraViews" in entry:
            passed = report_camera_views(image, description, frame, linear, entry, description["screen"])
        elif room is not None:
            passed = report_cube_room(image, scene, room, description["screen"])
        elif draws is not None:
            passed = report_script_draws(image, scene, draws, description["screen"])
        elif entry is not None and "texturePlayables" in entry:
            passed = report_texture_playables(image, scene, entry["texturePlayables"], description["screen"])
        elif entry is not None and "indirectDraws" in entry:
            passed = report_indirect_draws(image, scene, entry["indirectDraws"], description["screen"])
        elif reflections is not None and ("ground" in entry or entry.get("cubes") or entry.get("lights")):
            passed = report_mirror_scene(image, scene, entry, reflections, description["screen"])
        elif reflections is not None:
            passed = report_reflections(image, scene, reflections, entry["camera"], description["screen"])
        else:
            passed = report(image, scene, description["screen"])
        if entry is not None and "occlusion" in entry:
            passed &= report_door(description, entry, frame, width, height, linear)
    return report_text.getvalue(), passed


def main(arguments):
    try:
        scene_path, linear, pictures, poses, animation_poses = parse_arguments(arguments)
        frames = [int(frame) for _, _, frame in pictures]
    except (BadArguments, ValueError):
        for line in __doc__.strip().splitlines()[2:4]:
            print(line.strip(), file=sys.stderr)
        return 2
    with open(scene_path) as handle:
        description = json.load(handle)
    listed = {entry["name"]: entry for entry in description.get("scenes", [])}
    for _, name, _ in pictures:
        if name is not None and name not in listed:
            print("check_screenshot: %s lists no scene \"%s\" (it lists %s)" % (scene_path, name, ", ".join(listed) or "none"), file=sys.stderr)
            return 2
    jobs = [(description, listed, linear, path, name, frame, poses, animation_poses) for (path, name, _), frame in zip(pictures, frames)]
    failed = []
    # The pictures are checked side by side, one process each on the cores this process may use;
    # their reports are printed in the pictures' order, and an unreadable one ends the run there.
    workers = min(len(jobs), len(os.sched_getaffinity(0)))
    pool = multiprocessing.get_context("fork").Pool(workers) if workers > 1 else None
    try:
        reports = pool.imap(check_picture, jobs) if pool is not None else map(check_picture, jobs)
        for (_, _, _, path, name, _, _, _), (text, passed) in zip(jobs, reports):
            if passed is None:
                print("check_screenshot: %s: %s" % (path, text), file=sys.stderr)
                return 2
            sys.stdout.write(text)
            if not passed:
                failed.append(name if name is not None else "scene 0")
    finally:
        if pool is not None:
            pool.terminate()
    if len(pictures) > 1:
        print("check_screenshot: %s" % ("failed: " + ", ".join(failed) if failed else "all %d screenshots passed" % len(pictures)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
