#!/usr/bin/python3
"""Writes the image files the texture loading tests read, with what an independent decoder
(pypng, Pillow) makes of them, into the folder given.

  rgba.png, rgba.raw    13 x 7 RGBA, 8-bit (pypng); raw: RGBA rows top first
  rgb.png, rgb.raw      6 x 5 RGB, 8-bit, no alpha (pypng); raw: RGB rows top first
  dxt.png               16 x 8 RGBA (pypng), for the compressed load
  photo.jpg, photo.raw  24 x 16 RGB at quality 100, 4:4:4 (Pillow); raw: Pillow's own decode
  cmyk.jpg              the same picture as CMYK (Pillow)
  wide.png              20,000 x 1 grey (pypng)
"""
import io
import os
import sys

import png
from PIL import Image

folder = sys.argv[1]


def write(name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def png_bytes(width, height, rows, **options):
    buffer = io.BytesIO()
    png.Writer(width, height, **options).write(buffer, rows)
    return buffer.getvalue()


def pattern(width, height, planes, seed):
    return [[(x * 37 + y * 91 + p * 53 + seed * 17 + x * y * 7) % 256 for x in range(width) for p in range(planes)]
            for y in range(height)]


rgba = pattern(13, 7, 4, 1)
write("rgba.png", png_bytes(13, 7, rgba, greyscale=False, alpha=True, bitdepth=8))
_, _, rows, _ = png.Reader(filename=os.path.join(folder, "rgba.png")).asRGBA8()
write("rgba.raw", b"".join(bytes(row) for row in rows))

rgb = pattern(6, 5, 3, 2)
write("rgb.png", png_bytes(6, 5, rgb, greyscale=False, alpha=False, bitdepth=8))
_, _, rows, _ = png.Reader(filename=os.path.join(folder, "rgb.png")).asRGB8()
write("rgb.raw", b"".join(bytes(row) for row in rows))

write("dxt.png", png_bytes(16, 8, pattern(16, 8, 4, 3), greyscale=False, alpha=True, bitdepth=8))

photo = Image.new("RGB", (24, 16))
photo.putdata([((x * 10) % 256, (y * 15) % 256, ((x + y) * 5) % 256) for y in range(16) for x in range(24)])
photo.save(os.path.join(folder, "photo.jpg"), quality=100, subsampling=0)
write("photo.raw", Image.open(os.path.join(folder, "photo.jpg")).convert("RGB").tobytes())
photo.convert("CMYK").save(os.path.join(folder, "cmyk.jpg"), quality=95)

write("wide.png", png_bytes(20000, 1, [[7] * 20000], greyscale=True, bitdepth=8))
