#!/usr/bin/python3
"""The text scene's two texts as FreeType renders and the text rules place them, from the scene
file and the DejaVu Sans file alone (never from the game).

    text_model.py <SampleScene.json> <scene> <width> <height> <out JSON> [--shift N]

Both texts (the overlay is optional) are in the built-in dynamic font (DejaVu Sans, its size 16
unless the text gives its own). Glyphs are laid out by the text rules the text module's fixture
model follows (Modules/TextRendering/Tests/Fixtures/glyph_coverage_model.py: unhinted glyphs, the pen advanced
by each rounded advance, the baseline the rounded ascent below the block's top, bitmaps placed by
their left and top bearings); rich-text tags are not drawn, a colour tag's colour replaces the
text's for its characters
and a bold tag draws them from the family's installed bold face (DejaVu Sans Bold; were it
missing, the regular face through the synthesis matrix, x scaled by 1.25).
- The overlay (a pixel-exact GUIText, upper-left anchor): its block's top-left corner on pixel
  (floor(x W + 0.5) + offset x, floor(y H + 0.5) + offset y), y counted upward; each pixel shows
  the background blended with the character's colour by the glyph's coverage.
- The label (a TextMesh, upper-left anchor at its position): a layout pixel is s = character
  size x 0.1 (the font's pixel scale) world units, x along the world's x and y downward along
  -y, in the plane z of its position; each picture pixel's centre is cast through the scene's
  camera onto that plane, and its coverage is the glyph bitmap's bilinear sample there (texel
  centres at half pixels, zero outside the bitmap). Only pixels whose four samples are all full
  ink, and whose four neighbours' are too, are kept as ink: there any filter gives the text's
  colour.

The JSON holds, per text, its name, its ink pixels ([x, y top first, r, g, b]), the pixels
within NEAR pixels of any of its predicted ink (which a check of the rest of the picture leaves
out) and the character records a script's TextGenerator of the text's settings gives (the
game's log is held to them). --shift N lays the texts out from their N-th visible character on (a control that must
fail). A model that cannot run says why and writes nothing.
"""

import argparse
import json
import math
import os
import re
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.abspath(os.path.join(HERE, "..", "..", "..", "..", "Modules", "TextRendering", "Tests", "Fixtures")))

sys.path.insert(0, os.path.abspath(os.path.join(HERE, "..", "..")))
from screenshot_rays import rotation_matrix  # noqa: E402

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEFAULT_FONT_SIZE = 16
PIXEL_SCALE = 0.1
NEAR = 2
INK = 0.9
# The family's bold face, installed beside the regular one (fonts-dejavu-core); without it a bold
# character is synthesised by the matrix's x scale (16.16 fixed point: 1.25).
BOLD_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
BOLD_SYNTHESIS = 0x14000
TAG = re.compile(r"<(/?)(b|color)(?:=#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?)?>")


class ModelError(Exception):
    pass


def visible_characters(text, colour):
    """The characters the text draws with each one's colour (0..1) and whether it is bold: the
    bold and colour tags applied (a colour tag's colour replaces the text's) (a closing tag ends the innermost open one, as the layout's
    format stack does), the tags themselves not drawn."""
    out = []
    formats = [(list(colour), False)]
    at = 0
    for match in TAG.finditer(text):
        out += [(ch, *formats[-1]) for ch in text[at:match.start()]]
        closing, kind = match.group(1) == "/", match.group(2)
        if closing:
            if len(formats) > 1:
                formats.pop()
        elif kind == "b":
            formats.append((formats[-1][0], True))
        else:
            tagged = [int(match.group(3)[i:i + 2], 16) / 255.0 for i in (0, 2, 4)]
            formats.append((tagged, formats[-1][1]))
        at = match.end()
    return out + [(ch, *formats[-1]) for ch in text[at:]]


class Glyphs:
    """The glyphs of a line at a size as the layout places them: (bitmap, x, y of its top-left
    texel in layout pixels from the block's top-left, y downward)."""

    def __init__(self, freetype, size, characters):
        face = freetype.Face(FONT_FILE)
        face.set_pixel_sizes(size, 0)
        ascent = face.ascender * face.size.y_ppem / face.units_per_EM
        baseline = math.floor(ascent + 0.5)
        face.set_char_size(0, size * 64, 72, 72)
        # A bold character comes from the family's installed bold face; without one it is the
        # regular outline widened by the synthesis matrix.
        bold_face = face
        synthesis = BOLD_SYNTHESIS
        if os.path.exists(BOLD_FONT_FILE):
            bold_face = freetype.Face(BOLD_FONT_FILE)
            bold_face.set_char_size(0, size * 64, 72, 72)
            synthesis = 0x10000
        self.baseline = baseline
        self.placed = []
        self.advances = []
        pen = 0
        for ch, bold in characters:
            drawn = bold_face if bold else face
            drawn.set_transform(freetype.Matrix(synthesis if bold else 0x10000, 0, 0, 0x10000), freetype.Vector(0, 0))
            drawn.load_char(ch, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_RENDER)
            glyph = drawn.glyph
            bitmap = glyph.bitmap
            rows = np.zeros((0, 0))
            if bitmap.rows:
                rows = np.array(bitmap.buffer, dtype=np.float64).reshape(bitmap.rows, bitmap.pitch)[:, : bitmap.width] / 255.0
            self.placed.append((rows, pen + glyph.bitmap_left, baseline - glyph.bitmap_top))
            self.advances.append(math.floor(glyph.advance.x / 64.0 + 0.5))
            pen += self.advances[-1]


def overlay_ink(entry, width, height, freetype, shift):
    overlay = entry["text"]["overlay"]
    characters = visible_characters(overlay["text"], overlay["color"][:3])[shift:]
    glyphs = Glyphs(freetype, overlay.get("fontSize", 0) or DEFAULT_FONT_SIZE, [(ch, bold) for ch, _, bold in characters])
    px = math.floor(overlay["position"][0] * width + 0.5) + overlay["pixelOffset"][0]
    py = math.floor(overlay["position"][1] * height + 0.5) + overlay["pixelOffset"][1]
    # The block's top is the top of pixel row py counted upward: picture row height - py.
    top = height - int(py)
    background = np.array(entry["camera"]["background"][:3])
    ink, covered = [], set()
    for (rows, gx, gy), (_, colour, _) in zip(glyphs.placed, characters):
        for r in range(rows.shape[0]):
            for c in range(rows.shape[1]):
                x, y = int(px) + gx + c, top + gy + r
                if not (0 <= x < width and 0 <= y < height) or rows[r, c] <= 0:
                    continue
                covered.add((x, y))
                if rows[r, c] >= INK:
                    value = background + (np.array(colour) - background) * rows[r, c]
                    ink.append([x, y] + [round(255 * v) for v in value])
    return ink, covered


def sample(rows, u, v):
    """The four bilinear taps of the bitmap at (u, v) in texel units (centres at whole numbers)."""
    x0, y0 = math.floor(u), math.floor(v)
    taps = []
    for dy in (0, 1):
        for dx in (0, 1):
            x, y = x0 + dx, y0 + dy
            taps.append(rows[y, x] if 0 <= y < rows.shape[0] and 0 <= x < rows.shape[1] else 0.0)
    return taps


def label_ink(entry, width, height, freetype, shift):
    label = entry["text"]["label"]
    characters = visible_characters(label["text"], label["color"][:3])[shift:]
    glyphs = Glyphs(freetype, label.get("fontSize", 0) or DEFAULT_FONT_SIZE, [(ch, bold) for ch, _, bold in characters])
    camera = entry["camera"]
    axes = rotation_matrix(camera["rotation"])
    eye = np.array(camera["position"], dtype=float)
    tan_half = math.tan(math.radians(camera["fieldOfView"]) / 2.0)
    aspect = width / height
    origin = np.array(label["position"], dtype=float)
    s = label["characterSize"] * PIXEL_SCALE
    full, covered = {}, set()
    for y in range(height):
        for x in range(width):
            local = np.array([((x + 0.5) / width * 2.0 - 1.0) * tan_half * aspect, (1.0 - (y + 0.5) / height * 2.0) * tan_half, 1.0])
            direction = axes @ local
            if abs(direction[2]) < 1e-9:
                continue
            t = (origin[2] - eye[2]) / direction[2]
            point = eye + direction * t
            lx, ly = (point[0] - origin[0]) / s, -(point[1] - origin[1]) / s
            for (rows, gx, gy), (_, colour, _) in zip(glyphs.placed, characters):
                taps = sample(rows, lx - gx - 0.5, ly - gy - 0.5)
                if max(taps) > 0:
                    covered.add((x, y))
                if min(taps) >= 1.0:
                    full[(x, y)] = [round(255 * c) for c in colour]
    # Ink only where the pixel's four neighbours are full ink too: a pixel at a stem's edge may
    # take a sample past it under the device's rounding of the interpolated coordinates.
    ink = [[x, y] + colour for (x, y), colour in sorted(full.items())
           if all((x + dx, y + dy) in full for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))]
    return ink, covered


def cursor_positions(freetype, size, text):
    """The character records a TextGenerator of the text's font, size and rich-text setting
    gives (upper-left anchor, the pivot at the block's top left, no extents): one per character
    of the string, tags included, and one for the end, each [x, y, advance] with y upward from
    the line's top. A tag's characters sit at the pen, on the baseline, with no advance."""
    visible = visible_characters(text, [1.0, 1.0, 1.0])
    glyphs = Glyphs(freetype, size, [(ch, bold) for ch, _, bold in visible])
    advances = iter(glyphs.advances)
    tags = {match.start(): match.end() for match in TAG.finditer(text)}
    out, pen, at = [], 0, 0
    while at < len(text):
        if at in tags:
            out += [[float(pen), float(-glyphs.baseline), 0.0] for _ in range(tags[at] - at)]
            at = tags[at]
            continue
        advance = next(advances)
        out.append([float(pen), 0.0, float(advance)])
        pen += advance
        at += 1
    return out + [[float(pen), 0.0, 0.0]]


def near(covered, width, height):
    out = set()
    for x, y in covered:
        for dy in range(-NEAR, NEAR + 1):
            for dx in range(-NEAR, NEAR + 1):
                if 0 <= x + dx < width and 0 <= y + dy < height:
                    out.add((x + dx, y + dy))
    return sorted([list(p) for p in out])


def model(description, name, width, height, shift=0):
    try:
        import freetype
    except ImportError:
        raise ModelError("the FreeType binding (python3-freetype) is missing")
    if not os.path.exists(FONT_FILE):
        raise ModelError("the font %s is missing (fonts-dejavu-core)" % FONT_FILE)
    entry = next((e for e in description.get("scenes", []) if e.get("name") == name), None)
    if entry is None:
        raise ModelError("the scene file lists no scene %s" % name)
    if "text" not in entry:
        raise ModelError("the scene %s holds no \"text\"" % name)
    texts = []
    for text_name, make in (("overlay", overlay_ink), ("label", label_ink)):
        if text_name not in entry["text"]:
            continue
        ink, covered = make(entry, width, height, freetype, shift)
        given = entry["text"][text_name]
        characters = cursor_positions(freetype, given.get("fontSize", 0) or DEFAULT_FONT_SIZE, given["text"])
        texts.append({"name": text_name, "text": given["text"], "ink": ink, "near": near(covered, width, height), "characters": characters})
    return {"scene": name, "width": width, "height": height, "shift": shift, "texts": texts}


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scene_file")
    parser.add_argument("scene")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("out")
    parser.add_argument("--shift", type=int, default=0)
    options = parser.parse_args(arguments)
    try:
        with open(options.scene_file) as handle:
            description = json.load(handle)
        predicted = model(description, options.scene, options.width, options.height, options.shift)
    except (OSError, ValueError, KeyError, TypeError, ModelError) as error:
        print("text_model: %s: the model cannot run: %s" % (options.scene, error), file=sys.stderr)
        return 1
    with open(options.out, "w") as handle:
        json.dump(predicted, handle)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
