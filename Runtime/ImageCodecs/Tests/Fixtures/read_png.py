#!/usr/bin/env python3
"""Decodes a PNG with pypng (pure Python, no libpng) as it is stored: prints
"<width> <height> <colour type> <bit depth>" and writes the rows, top first, to the output file.

usage: read_png.py <png> <raw output>
"""
import sys

import png

width, height, rows, info = png.Reader(filename=sys.argv[1]).read()
colour_type = (0 if info["greyscale"] else 2) | (4 if info["alpha"] else 0)
if info.get("palette"):
    colour_type = 3
with open(sys.argv[2], "wb") as f:
    for row in rows:
        f.write(bytes(row))
print(width, height, colour_type, info["bitdepth"])
