#!/usr/bin/python3
"""FreeType's own bitmaps of glyphs, as a dynamic font's atlas should hold them.

Usage: glyph_bitmaps.py FONT CODE:SIZE...

Each glyph is rendered from the font file alone through FreeType (python3-freetype), unhinted,
at SIZE pixels per EM (character size SIZE x 64 at 72 dpi), grey coverage 0-255. Prints one line
per argument: the code, the size, the bitmap's width and rows, then its bytes row by row, the
top row first.
"""
import sys

try:
    import freetype
except ImportError:
    sys.exit("glyph_bitmaps.py: the FreeType binding (python3-freetype) is missing")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    face = freetype.Face(sys.argv[1])
    for argument in sys.argv[2:]:
        code, size = (int(v) for v in argument.split(":"))
        face.set_char_size(0, size * 64, 72, 72)
        face.load_char(chr(code), freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_RENDER)
        bitmap = face.glyph.bitmap
        values = []
        for r in range(bitmap.rows):
            values.extend(bitmap.buffer[r * bitmap.pitch : r * bitmap.pitch + bitmap.width])
        print(code, size, bitmap.width, bitmap.rows, " ".join(str(v) for v in values))


if __name__ == "__main__":
    main()
