#!/usr/bin/env python3
"""Writes the window-icon test images with Python's standard library alone (zlib for the
image data, struct and zlib.crc32 for the chunks), so the decoder is checked against PNG
files it did not make.

usage: make_icon_pngs.py <folder>

rgb.png        3 x 2 colour type 2 (no alpha), pixels (10*x, 20*y, 7) per pixel
rgba.png       10 x 2 colour type 6, alpha 0 where (x + y) % 3 == 0, else 17 * x + 1
gray.png       4 x 1 colour type 0, 8 bits, values 0, 85, 170, 255
palette.png    3 x 1 colour type 3 with a tRNS chunk making entry 1 transparent
interlaced.png 9 x 9 colour type 6, Adam7, alpha x % 2 * 255
truncated.png  rgba.png cut in its image data
wide.png       4097 x 1 colour type 0, one pixel wider than an icon may be
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, color_type, rows, extra=b"", interlace=0):
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def adam7_rows(width, height, pixel):
    """The raw scanlines of an Adam7-interlaced image, pass by pass."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    rows = []
    for x0, y0, dx, dy in passes:
        columns = range(x0, width, dx)
        if not columns:
            continue
        for y in range(y0, height, dy):
            rows.append(b"".join(pixel(x, y) for x in columns))
    return rows


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    images = {}
    images["rgb.png"] = png(3, 2, 2, [bytes(v for x in range(3) for v in (10 * x, 20 * y, 7)) for y in range(2)])
    rgba_rows = [bytes(v for x in range(10) for v in (x, y, 100, 0 if (x + y) % 3 == 0 else 17 * x + 1)) for y in range(2)]
    images["rgba.png"] = png(10, 2, 6, rgba_rows)
    images["gray.png"] = png(4, 1, 0, [bytes([0, 85, 170, 255])])
    palette = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])) + chunk(b"tRNS", bytes([255, 0]))
    images["palette.png"] = png(3, 1, 3, [bytes([0, 1, 2])], palette)
    images["interlaced.png"] = png(9, 9, 6, adam7_rows(9, 9, lambda x, y: bytes([x, y, 50, (x % 2) * 255])), interlace=1)
    images["truncated.png"] = images["rgba.png"][:60]
    images["wide.png"] = png(4097, 1, 0, [bytes(4097)])
    for name, data in images.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
