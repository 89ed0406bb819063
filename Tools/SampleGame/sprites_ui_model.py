#!/usr/bin/python3
"""The 2D and UI scene's picture as the 2D rules place it, from the scene file alone (never from
the game).

    sprites_ui_model.py <SampleScene.json> <scene> <width> <height> <out JSON>
        [--camera-scale S] [--move NAME DX DY] [--ungrouped] [--stretched] [--tile-rows-from-top]
        [--text-size-scale S] [--canvas-text-lines N]

The scene's orthographic camera (identity rotation) maps the world to the picture: a pixel is
2 orthographicSize / height world units, the camera's x and y at the picture's centre, y upward.
Each texture of the "sprites" block is drawn as the builder draws it (size x size texels, the
fill inside a border of borderTexels texels), sampled nearest. A sprite's quad spans the
texture's side over pixelsPerUnit world units about its pivot (sliced: its own size about the
pivot); a sliced sprite keeps its borders (texels / pixelsPerUnit world units) and stretches the
middle of the nine slice over the rest. A pixel shows texel x tint of the topmost sprite over its
centre, the background elsewhere (every colour here is opaque). The "tilemap" (optional) is one
item: cell (x, y) of its grid spans [position + (x, y) cellSize, + cellSize], y upward, its rows
listed top row first; each cell shows its tile's texture over the cell (the tile's sprite,
centred, is one cell wide), at the tilemap renderer's order. The draw order sorts the
ungrouped sprites by their order and the sorting group as one unit by the group's order, the
group's members by theirs inside it.

The JSON holds, per item, its probes ([x, y top first, r, g, b]): the pixels whose 3 x 3
neighbourhood the model gives the same item and colour, so that no probe lies on an edge the
rasteriser may put either way; the background's probes lie 3 pixels or more from every item
(every second pixel). The predicted picture is written beside the JSON (<out stem>.png).

Controls that a check must fail: --camera-scale S scales the camera's size, --move NAME DX DY
moves a sprite by pixels, --ungrouped sorts the group's members singly, --stretched draws the
sliced sprites stretched (their quads at their size, no borders kept), --tile-rows-from-top
counts the tile rows from the top, --text-size-scale S draws the text at S times its size,
--canvas-text-lines N draws the canvas text N lines lower. The "textMesh" (optional; upper-left
anchor) is drawn by Pillow's ImageFont.truetype (FreeType) with the built-in font's file, DejaVu
Sans (text_mesh says how). The "canvas" block (optional; canvas says how) is drawn over the
cameras' picture, its image and its text. The "gui" block (optional) is drawn over everything,
in GUI pixels (the picture's, y downward): the box's background, the built-in skin's box texture
nine-sliced over its rect (gui says how), then the label's text in the skin's label style over
it. A model that cannot run (NumPy or Pillow missing, the scene missing or without the block)
says why and writes nothing.
"""

import argparse
import json
import math
import os
import sys

try:
    import numpy as np
    from PIL import Image
except ImportError as missing:  # the check fails with its own message, comparing nothing
    print("sprites_ui_model: cannot run without NumPy and Pillow: %s" % missing, file=sys.stderr)
    sys.exit(2)


class ModelError(Exception):
    pass


def byte(value):
    return int(round(min(max(value, 0.0), 1.0) * 255.0))


def texture_texels(texture):
    size, border = texture["size"], texture["borderTexels"]
    fill = [byte(c) for c in texture["fill"]]
    edge = [byte(c) for c in texture.get("border", texture["fill"])]
    texels = np.empty((size, size, 4), dtype=np.int32)
    texels[:, :] = fill
    if border > 0:
        texels[:border, :] = edge
        texels[-border:, :] = edge
        texels[:, :border] = edge
        texels[:, -border:] = edge
    return texels  # [row from the bottom, column]


def slice_axis(local, extent, low, high, side, ppu, keep_borders):
    """Texel coordinates along one axis of a quad of the given extent (world units) for local
    offsets from its low edge."""
    if not keep_borders:
        return local / extent * side
    low_world, high_world = low / ppu, high / ppu
    middle = extent - low_world - high_world
    out = np.where(local < low_world, local * ppu,
                   np.where(local > extent - high_world, side - (extent - local) * ppu,
                            low + (local - low_world) / max(middle, 1e-9) * (side - low - high)))
    return out


def draw_order(sprites, group, ungrouped):
    keyed = []
    for index, sprite in enumerate(sprites):
        if sprite.get("group", False) and not ungrouped:
            keyed.append(((group["order"], sprite["order"]), index))
        else:
            keyed.append(((sprite["order"], -math.inf), index))
    return [index for _, index in sorted(keyed)]


def predict(entry, width, height, camera_scale=1.0, moves=None, ungrouped=False, stretched=False, flipped_rows=False,
            text_scale=1.0, canvas_text_offset=0.0):
    block = entry.get("sprites")
    if block is None:
        raise ModelError("the scene %s has no \"sprites\" block" % entry["name"])
    camera = entry["camera"]
    if "orthographicSize" not in camera:
        raise ModelError("the scene's camera is not orthographic")
    if any(abs(a - b) > 1e-6 for a, b in zip(camera.get("rotation", [0, 0, 0, 1]), [0, 0, 0, 1])):
        raise ModelError("the scene's camera is turned; the model takes an unturned one")
    unit = 2.0 * camera["orthographicSize"] * camera_scale / height
    cx, cy = camera["position"][0], camera["position"][1]
    xs = cx + (np.arange(width) + 0.5 - width / 2.0) * unit
    ys = cy + (height / 2.0 - (np.arange(height) + 0.5)) * unit
    wx, wy = np.meshgrid(xs, ys)
    background = [byte(c) for c in camera["background"][:3]]
    picture = np.empty((height, width, 3), dtype=np.int32)
    picture[:, :] = background
    owner = np.full((height, width), -1, dtype=np.int32)
    textures = {t["name"]: t for t in block["textures"]}
    tiles = tile_sprites(entry.get("tilemap"), textures, flipped_rows)
    for tile in tiles:
        tile["item"] = len(block["sprites"])
    sprites = list(block["sprites"]) + tiles
    for index in draw_order(sprites, block["sortingGroup"], ungrouped):
        sprite = sprites[index]
        texture = textures[sprite["texture"]]
        texels = texture_texels(texture)
        side, ppu = texture["size"], sprite["pixelsPerUnit"]
        sliced = sprite["drawMode"] == "sliced"
        extent = sprite["size"] if sliced else [side / ppu, side / ppu]
        dx, dy = (moves or {}).get(sprite["name"], (0.0, 0.0))
        x0 = sprite["position"][0] - sprite["pivot"][0] * extent[0] + dx * unit
        y0 = sprite["position"][1] - sprite["pivot"][1] * extent[1] - dy * unit
        lx, ly = wx - x0, wy - y0
        inside = (lx >= 0) & (lx < extent[0]) & (ly >= 0) & (ly < extent[1])
        left, bottom, right, top = sprite["border"]
        keep = sliced and not stretched
        tx = slice_axis(lx, extent[0], left, right, side, ppu, keep)
        ty = slice_axis(ly, extent[1], bottom, top, side, ppu, keep)
        column = np.clip(np.floor(tx).astype(np.int64), 0, side - 1)
        row = np.clip(np.floor(ty).astype(np.int64), 0, side - 1)
        texel = texels[row, column]
        tint = np.array([sprite["color"][0], sprite["color"][1], sprite["color"][2]])
        colour = np.rint(texel[..., :3] * tint).astype(np.int32)
        picture[inside] = colour[inside]
        owner[inside] = sprite.get("item", index)
    texts = []
    text = text_mesh(entry, picture, unit, cx, cy, text_scale)
    if text is not None:
        texts.append(text)
    # The screen-space layers over the cameras' picture: the overlay canvas, then the GUI repaint.
    item = len(block["sprites"]) + (1 if entry.get("tilemap") is not None else 0)
    if entry.get("canvas") is not None:
        texts += canvas(entry, picture, owner, item, canvas_text_offset)
        item += 1
    texts += gui(entry, picture, owner, item)
    return picture, owner, background, texts


def canvas(entry, picture, owner, image_item, text_offset=0.0):
    """The overlay canvas: a canvas unit is scaleFactor picture pixels, its rects from the
    picture's lower-left corner. The image stretches its texture (drawn as the sprites' are) over
    its rect, v upward, sampled nearest, times its colour; the text is laid out at the font size
    times the scale factor (whole pixels, floored), its block's top-left corner at its rect's
    upper-left corner (text_offset lines lower: a control). Answers the text's item."""
    block = entry["canvas"]
    height, width = picture.shape[:2]
    scale = block["scaleFactor"]
    image = block["image"]
    x, y, w, h = [v * scale for v in image["rect"]]
    texels = texture_texels(image["texture"])
    side = image["texture"]["size"]
    px = np.arange(width) + 0.5 - x
    py = (height - (np.arange(height) + 0.5)) - y  # upward from the rect's bottom
    column = np.clip(np.floor(px / w * side).astype(np.int64), 0, side - 1)
    row = np.clip(np.floor(py / h * side).astype(np.int64), 0, side - 1)
    inside = ((py >= 0) & (py < h))[:, None] & ((px >= 0) & (px < w))[None, :]
    tint = np.array(image["color"][:3])
    colour = np.rint(texels[row[:, None], column[None, :], :3] * tint).astype(np.int32)
    picture[inside] = colour[inside]
    owner[inside] = image_item
    text = block["text"]
    size = int(math.floor(text["fontSize"] * scale))
    tx, ty, _, th = text["rect"]
    top = height - (ty + th) * scale + text_offset * line_height(size)
    return [text_item("CanvasText", text["text"], size, 1.0, tx * scale, top, text["color"], picture)]


def line_height(font_size):
    """The font's line spacing at the size, in pixels (its ascender minus its descender)."""
    import freetype
    face = freetype.Face(FONT_FILE)
    return (face.ascender - face.descender) / face.units_per_EM * font_size


# The built-in skin's box style: its background, an 8 x 8 texture of the fill inside a one-texel
# border, nine-sliced with borders of two texels, and the label style's padding and text colour.
SKIN_TEXTURE_SIZE = 8
SKIN_BOX_FILL = (58, 64, 74)
SKIN_BOX_BORDER = (150, 160, 175)
SKIN_BOX_BORDERS = 2
SKIN_LABEL_PADDING = (2, 3)  # left, top
SKIN_LABEL_COLOR = (0.9, 0.9, 0.9, 1.0)


def skin_box_texels():
    side = SKIN_TEXTURE_SIZE
    texels = np.empty((side, side, 3), dtype=np.int32)
    texels[:, :] = SKIN_BOX_FILL
    texels[0, :] = texels[-1, :] = texels[:, 0] = texels[:, -1] = SKIN_BOX_BORDER
    return texels


def gui(entry, picture, owner, box_item):
    """The GUI block: the box's background, the skin's box texture nine-sliced over the box's
    rect (GUI pixels, y downward, the picture's own), its borders kept at one texel a pixel and
    its middle stretched, sampled nearest; then the label's text in the label style (upper left,
    inside its padding) over it. Answers the label's text item."""
    block = entry.get("gui")
    if block is None:
        return []
    height, width = picture.shape[:2]
    x, y, w, h = block["box"]
    side, edge = SKIN_TEXTURE_SIZE, SKIN_BOX_BORDERS
    texels = skin_box_texels()
    px = np.arange(width) + 0.5 - x
    py = np.arange(height) + 0.5 - y
    # y downward in the rect, the texture's rows from its bottom: the slices are symmetric, so the
    # texel row counted from the top is the same rule.
    tx = slice_axis(px, w, edge, edge, side, 1.0, True)
    ty = slice_axis(py, h, edge, edge, side, 1.0, True)
    column = np.clip(np.floor(tx).astype(np.int64), 0, side - 1)
    row = np.clip(np.floor(ty).astype(np.int64), 0, side - 1)
    inside_x = (px >= 0) & (px < w)
    inside_y = (py >= 0) & (py < h)
    inside = inside_y[:, None] & inside_x[None, :]
    colour = texels[row[:, None], column[None, :]]
    picture[inside] = colour[inside]
    owner[inside] = box_item
    lx, ly, _, _ = block["label"]
    return [text_item("GUILabel", block["text"], block["fontSize"], 1.0, lx + SKIN_LABEL_PADDING[0], ly + SKIN_LABEL_PADDING[1],
                      SKIN_LABEL_COLOR, picture)]


FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MASK = 128
INK = 0.97
SUPERSAMPLE = 8


def text_item(name, string, font_size, scale, x0, y0, colour_floats, picture, size_scale=1.0):
    """A text's item. Its coverage is laid out at font_size in layout pixels: Pillow's FreeType
    text of the font file (size_scale times the size: a control), the baseline the font's rounded
    ascent below the block's top, the pen advanced by each unhinted advance rounded to a whole
    pixel; drawn SUPERSAMPLE times larger and averaged down (the outlines without the hinting
    FreeType applies at small sizes, as the game's unhinted glyphs are). A layout pixel spans
    scale picture pixels from the block's top-left corner at picture pixel (x0, y0); a picture
    pixel's coverage is the layout coverage's bilinear sample at its centre (layout pixel centres
    at half pixels), as the glyph atlas is sampled. The picture gets the text blended over it.
    Ink probes: the coverage (at least half) eroded by one layout pixel, where the coverage is
    full ink (INK; a magnified glyph's soft edge is wider than a pixel), expecting the text's
    colour; outside probes: near the text but outside the mask dilated by two layout pixels,
    expecting what lies under the text."""
    try:
        from PIL import ImageDraw, ImageFont
        import freetype
    except ImportError as missing:
        raise ModelError("cannot draw the text without Pillow's FreeType and python3-freetype: %s" % missing)
    if not os.path.exists(FONT_FILE):
        raise ModelError("the font file %s is missing (fonts-dejavu-core)" % FONT_FILE)
    height, width = picture.shape[:2]
    face = freetype.Face(FONT_FILE)
    ascent = int(round(face.ascender / face.units_per_EM * font_size))
    face.set_pixel_sizes(0, font_size)
    k = SUPERSAMPLE
    font = ImageFont.truetype(FONT_FILE, int(round(font_size * size_scale)) * k, layout_engine=ImageFont.Layout.BASIC)
    layout_width, layout_height = font_size * (len(string) + 2), font_size * 2
    coverage = Image.new("L", (layout_width * k, layout_height * k), 0)
    draw = ImageDraw.Draw(coverage)
    pen = 0
    for character in string:
        draw.text((pen * k, ascent * k), character, font=font, fill=255, anchor="ls")
        face.load_char(character, freetype.FT_LOAD_NO_HINTING)
        pen += int(round(face.glyph.advance.x / 64.0))
    layout = (np.asarray(coverage).astype(np.float64) / 255.0).reshape(layout_height, k, layout_width, k).mean(axis=(1, 3))
    padded = np.pad(layout, 1)
    u = (np.arange(width) + 0.5 - x0) / scale - 0.5
    v = (np.arange(height) + 0.5 - y0) / scale - 0.5
    uu, vv = np.meshgrid(u, v)
    iu, iv = np.floor(uu).astype(np.int64), np.floor(vv).astype(np.int64)
    fu, fv = uu - iu, vv - iv
    valid = (iu >= -1) & (iu < layout_width) & (iv >= -1) & (iv < layout_height)
    iu, iv = np.clip(iu + 1, 0, layout_width), np.clip(iv + 1, 0, layout_height)
    sample = (padded[iv, iu] * (1 - fu) * (1 - fv) + padded[iv, iu + 1] * fu * (1 - fv) + padded[iv + 1, iu] * (1 - fu) * fv +
              padded[iv + 1, iu + 1] * fu * fv)
    alpha = np.where(valid, sample, 0.0)
    colour = np.array([byte(c) for c in colour_floats[:3]], dtype=np.float64)
    under = picture.copy()
    picture[:, :] = np.rint(picture * (1.0 - alpha[..., None]) + colour * alpha[..., None]).astype(np.int32)
    # One and two of the glyphs' own pixels, in picture pixels.
    inner, outer = max(1, int(round(scale))), max(2, int(round(2 * scale)))
    mask = alpha >= MASK / 255.0
    eroded = mask.copy()
    dilated = mask.copy()
    for oy in range(-outer, outer + 1):
        for ox in range(-outer, outer + 1):
            moved = np.roll(np.roll(mask, oy, axis=0), ox, axis=1)
            if abs(oy) <= inner and abs(ox) <= inner:
                eroded &= moved
            dilated |= moved
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        raise ModelError("the %s's text draws no pixel" % name)
    box = (xs.min() - 5, ys.min() - 5, xs.max() + 5, ys.max() + 5)
    yy, xx = np.mgrid[0:height, 0:width]
    outside = ~dilated & (xx >= box[0]) & (xx <= box[2]) & (yy >= box[1]) & (yy <= box[3])
    iy, ix = np.nonzero(eroded & (alpha >= INK))
    oy_, ox_ = np.nonzero(outside)
    return {"name": name, "kind": "text", "text": string,
            "probes": [[int(x), int(y)] + [int(v) for v in colour] for x, y in zip(ix, iy)],
            "outside": [[int(x), int(y)] + [int(v) for v in under[y, x]] for x, y in zip(ox_, oy_)],
            "near": [[int(x), int(y)] for x, y in zip(*np.nonzero(dilated.T))]}


def text_mesh(entry, picture, unit, cx, cy, size_scale=1.0):
    """The text mesh (upper-left anchor): a layout pixel is characterSize x 0.1 world units, its
    block's top-left corner at its position."""
    text = entry.get("textMesh")
    if text is None:
        return None
    height, width = picture.shape[:2]
    x0 = (text["position"][0] - cx) / unit + width / 2.0
    y0 = height / 2.0 - (text["position"][1] - cy) / unit
    return text_item("TextMesh", text["text"], text["fontSize"], text["characterSize"] * 0.1 / unit, x0, y0, text["color"], picture,
                     size_scale)


def tile_sprites(tilemap, textures, flipped_rows=False):
    """The tilemap's cells as sprites of one item (numbered past the scene's sprites): cell (x, y)
    spans [origin + (x, y) cell size, + one cell], y counted upward from the grid's origin while
    the scene file lists the rows top first; each tile's sprite is centred on its cell."""
    if tilemap is None:
        return []
    made = []
    rows = tilemap["cells"]
    width, height = tilemap["cellSize"]
    for r, row in enumerate(rows):
        y = r if flipped_rows else len(rows) - 1 - r
        for x, number in enumerate(row):
            if number == 0:
                continue
            tile = tilemap["tiles"][number - 1]
            made.append({"name": "Tilemap", "tile": True, "texture": tile["texture"], "pixelsPerUnit": tile["pixelsPerUnit"],
                         "pivot": [0.5, 0.5], "border": [0, 0, 0, 0], "drawMode": "simple", "order": tilemap["order"],
                         "position": [tilemap["position"][0] + (x + 0.5) * width, tilemap["position"][1] + (y + 0.5) * height, 0.0],
                         "color": [1.0, 1.0, 1.0, 1.0]})
    return made


def probes(picture, owner, names, texts=()):
    height, width = owner.shape
    items = []
    padded_owner = np.pad(owner, 1, constant_values=-2)
    padded = np.pad(picture, ((1, 1), (1, 1), (0, 0)), constant_values=-1)
    same = np.ones((height, width), dtype=bool)
    for oy in (-1, 0, 1):
        for ox in (-1, 0, 1):
            same &= padded_owner[1 + oy:1 + oy + height, 1 + ox:1 + ox + width] == owner
            same &= np.all(padded[1 + oy:1 + oy + height, 1 + ox:1 + ox + width] == picture, axis=2)
    for index, (name, kind) in enumerate(names):
        ys, xs = np.nonzero(same & (owner == index))
        items.append({"name": name, "kind": kind,
                      "probes": [[int(x), int(y)] + [int(v) for v in picture[y, x]] for x, y in zip(xs, ys)]})
    near = np.zeros((height, width), dtype=bool)
    covered = owner >= 0
    if texts:
        # A text's pixels belong to it alone: no other item's probe lies under it.
        text_near = np.zeros((height, width), dtype=bool)
        for text in texts:
            for x, y in text["near"]:
                text_near[y, x] = True
        for item in items:
            item["probes"] = [p for p in item["probes"] if not text_near[p[1], p[0]]]
        covered = covered | text_near
    for oy in range(-3, 4):
        for ox in range(-3, 4):
            near |= np.roll(np.roll(covered, oy, axis=0), ox, axis=1)
    ys, xs = np.nonzero(~near)
    keep = (xs % 2 == 0) & (ys % 2 == 0) & (xs >= 3) & (ys >= 3) & (xs < width - 3) & (ys < height - 3)
    background = [[int(x), int(y)] + [int(v) for v in picture[y, x]] for x, y in zip(xs[keep], ys[keep])]
    for text in texts:
        items.append({key: value for key, value in text.items() if key != "near"})
    return items, background


def main(arguments):
    parser = argparse.ArgumentParser()
    parser.add_argument("scene_file")
    parser.add_argument("scene")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("out")
    parser.add_argument("--camera-scale", type=float, default=1.0)
    parser.add_argument("--move", nargs=3, action="append", default=[], metavar=("NAME", "DX", "DY"))
    parser.add_argument("--ungrouped", action="store_true")
    parser.add_argument("--stretched", action="store_true")
    parser.add_argument("--tile-rows-from-top", action="store_true")
    parser.add_argument("--text-size-scale", type=float, default=1.0)
    parser.add_argument("--canvas-text-lines", type=float, default=0.0)
    options = parser.parse_args(arguments)
    try:
        with open(options.scene_file) as handle:
            description = json.load(handle)
        entries = [e for e in description.get("scenes", []) if e.get("name") == options.scene]
        if not entries:
            raise ModelError("the scene file lists no scene %s" % options.scene)
        entry = entries[0]
        moves = {name: (float(dx), float(dy)) for name, dx, dy in options.move}
        picture, owner, _, texts = predict(entry, options.width, options.height, options.camera_scale, moves, options.ungrouped,
                                          options.stretched, options.tile_rows_from_top, options.text_size_scale, options.canvas_text_lines)
        names = [(sprite["name"], "sprite") for sprite in entry["sprites"]["sprites"]]
        if "tilemap" in entry:
            names.append(("Tilemap", "tiles"))
        if "canvas" in entry:
            names.append(("CanvasImage", "image"))
        if "gui" in entry:
            names.append(("GUIBox", "box"))
        items, background = probes(picture, owner, names, texts)
    except (OSError, ValueError, KeyError, ModelError) as error:
        print("sprites_ui_model: %s" % error, file=sys.stderr)
        return 1
    Image.fromarray(picture.astype(np.uint8), "RGB").save(os.path.splitext(options.out)[0] + ".png")
    with open(options.out, "w") as handle:
        json.dump({"scene": options.scene, "width": options.width, "height": options.height, "items": items,
                   "background": background}, handle)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
