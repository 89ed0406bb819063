#!/usr/bin/python3
"""Writes the image bodies the texture download tests serve, with what independent decoders
make of them (raw RGBA rows, top row first), into the folder given.

  rgba.png, rgba.raw     19 x 11 RGBA (pypng; raw: pypng's own rows)
  photo.jpg, photo.raw   32 x 24 RGB at quality 90 (Pillow; raw: Pillow's decode, alpha 255)
  cut.png                rgba.png without its second half
  text.txt               a body of text
  empty.bin              no bytes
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


w, h = 19, 11
rows = [[(x * 13 + y * 7) % 256 if c < 3 else (255 - x * 11) % 256 for x in range(w) for c in range(4)] for y in range(h)]
buffer = io.BytesIO()
png.Writer(w, h, greyscale=False, alpha=True).write(buffer, rows)
data = buffer.getvalue()
write("rgba.png", data)
_, _, decoded, _ = png.Reader(bytes=data).read_flat()
write("rgba.raw", bytes(decoded))
write("cut.png", data[: len(data) // 2])

image = Image.new("RGB", (32, 24))
image.putdata([((x * 8) % 256, (y * 10) % 256, ((x + y) * 5) % 256) for y in range(24) for x in range(32)])
buffer = io.BytesIO()
image.save(buffer, "JPEG", quality=90)
write("photo.jpg", buffer.getvalue())
write("photo.raw", Image.open(io.BytesIO(buffer.getvalue())).convert("RGBA").tobytes())
write("text.txt", b"this body is plain text, not an image\n")
write("empty.bin", b"")
