#!/usr/bin/python3
"""Expected coverage of one line of text drawn pixel-exact from its block's top-left pixel.

Usage: glyph_coverage_model.py FONT SIZE TEXT PX PY WIDTH HEIGHT

Works from the font file alone through FreeType (python3-freetype), by the text rules: glyphs are
rendered unhinted at SIZE pixels (character size SIZE x 64 at 72 dpi) and placed one after the
other on the first line of a left-aligned block; the pen advances by each glyph's advance rounded
to whole pixels; the line's baseline lies the ascent (ascender x pixels per EM / units per EM,
rounded to a whole pixel) below the block's top; a bitmap's first row lies bitmap_top above the
baseline and its first column bitmap_left right of the pen. No kerning (the font's pair table
is empty for a dynamic font). The block's top-left corner is the top of pixel row PY (rows count
upward from the bottom of the image) at column PX.

Prints HEIGHT lines, the bottom row first, each WIDTH coverage values 0-255.
"""
import math
import sys

import numpy as np

try:
    import freetype
except ImportError:
    sys.exit("glyph_coverage_model.py: the FreeType binding (python3-freetype) is missing")


def coverage(font_path, size, text, px, py, width, height):
    face = freetype.Face(font_path)
    face.set_pixel_sizes(size, 0)
    ascent = face.ascender * face.size.y_ppem / face.units_per_EM
    baseline = math.floor(ascent + 0.5)
    face.set_char_size(0, size * 64, 72, 72)
    image = np.zeros((height, width), dtype=np.int64)
    pen = 0
    for ch in text:
        face.load_char(ch, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_RENDER)
        glyph = face.glyph
        bitmap = glyph.bitmap
        rows = np.array(bitmap.buffer, dtype=np.int64).reshape(bitmap.rows, bitmap.pitch)[:, : bitmap.width] if bitmap.rows else None
        for r in range(bitmap.rows):
            down = baseline - glyph.bitmap_top + r
            y = py - down - 1
            for c in range(bitmap.width):
                x = px + pen + glyph.bitmap_left + c
                if 0 <= x < width and 0 <= y < height:
                    image[y, x] = rows[r, c]
        pen += math.floor(glyph.advance.x / 64.0 + 0.5)
    return image


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    font_path, size, text = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    px, py, width, height = (int(v) for v in sys.argv[4:8])
    image = coverage(font_path, size, text, px, py, width, height)
    for row in image:
        print(" ".join(str(int(v)) for v in row))


if __name__ == "__main__":
    main()
