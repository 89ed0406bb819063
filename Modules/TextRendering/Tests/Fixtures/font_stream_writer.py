#!/usr/bin/env python3
"""Writes Font objects in their stored form (version 5), field by field with struct, from the
font's table of stored fields: the name, the line spacing, the default material, the size as a
float, the texture (aligned), the ASCII start offset, tracking, character spacing and padding,
the convert-case code, the character table (index, uv, vert, advance, flipped, aligned each),
the kerning map (two 16-bit codes and a float each), the pixel scale (aligned), the font data
(aligned twice), ascent, descent, default style, the names (each string aligned), the fallback
fonts (aligned twice), the rendering mode and the legacy-bounds flag (no padding at the end).
Object references are {file ID int32, path ID int64}.

usage: font_stream_writer.py <folder>
Writes into the folder:
  static-le.bin, static-be.bin   a static font of three characters, two kerning pairs, font
                                 data, two names and one fallback font, in both byte orders
  dynamic-table-le.bin           the same as a dynamic font (convert case -2), its table kept
  dynamic-le.bin                 that dynamic font as the engine writes it: no table
  empty-le.bin                   a font with every list empty
"""

import struct
import sys
from pathlib import Path


class Writer:
    def __init__(self, big_endian):
        self.order = ">" if big_endian else "<"
        self.data = bytearray()

    def align(self):
        while len(self.data) % 4:
            self.data.append(0)

    def i32(self, value):
        self.data += struct.pack(self.order + "i", value)

    def u32(self, value):
        self.data += struct.pack(self.order + "I", value)

    def u16(self, value):
        self.data += struct.pack(self.order + "H", value)

    def i64(self, value):
        self.data += struct.pack(self.order + "q", value)

    def f32(self, value):
        self.data += struct.pack(self.order + "f", value)

    def u8(self, value):
        self.data += struct.pack("B", value)

    def text(self, value):
        encoded = value.encode("utf-8")
        self.i32(len(encoded))
        self.data += encoded
        self.align()

    def reference(self, file_id, path_id=0):
        self.i32(file_id)
        self.i64(path_id)


# The static font the tests read: the values the C++ side expects, written out here on their own.
STATIC_FONT = {
    "name": "Stored Font",
    "line_spacing": 14.5,
    "material": 1234,
    "font_size": 16.0,
    "texture": 2468,
    "ascii_start_offset": 32,
    "tracking": 1.25,
    "character_spacing": 2,
    "character_padding": 3,
    "convert_case": 0,
    "characters": [
        # index, uv (x, y, w, h), vert (x, y, w, h), advance, flipped
        (33, (0.0, 0.5, 0.25, 0.25), (0.0, 12.0, 9.0, -12.0), 10.0, 0),
        (34, (0.25, 0.5, 0.25, 0.25), (0.5, 12.0, 8.0, -12.0), 9.0, 1),
        (66, (0.5, 0.5, 0.125, 0.25), (1.0, 9.0, 6.5, -9.5), 7.25, 0),
    ],
    "kerning": [(65, 86, -1.5), (84, 111, -0.75)],
    "pixel_scale": 0.1,
    "font_data": bytes(range(1, 12)),
    "ascent": 12.0,
    "descent": -3.5,
    "default_style": 1,
    "names": ["Stored Sans", "DejaVu Sans"],
    "fallbacks": [3579],
    "rendering_mode": 1,
    "legacy_bounds": 1,
}


def write_font(font, big_endian):
    w = Writer(big_endian)
    w.text(font["name"])
    w.f32(font["line_spacing"])
    w.reference(font["material"])
    w.f32(font["font_size"])
    w.reference(font["texture"])
    w.align()
    w.i32(font["ascii_start_offset"])
    w.f32(font["tracking"])
    w.i32(font["character_spacing"])
    w.i32(font["character_padding"])
    w.i32(font["convert_case"])
    w.i32(len(font["characters"]))
    for index, uv, vert, advance, flipped in font["characters"]:
        w.u32(index)
        for value in uv + vert:
            w.f32(value)
        w.f32(advance)
        w.u8(flipped)
        w.align()
    w.align()
    w.i32(len(font["kerning"]))
    for left, right, value in font["kerning"]:
        w.u16(left)
        w.u16(right)
        w.f32(value)
    w.align()
    w.f32(font["pixel_scale"])
    w.align()
    w.i32(len(font["font_data"]))
    w.data += font["font_data"]
    w.align()
    w.align()
    w.f32(font["ascent"])
    w.f32(font["descent"])
    w.u32(font["default_style"])
    w.i32(len(font["names"]))
    for name in font["names"]:
        w.text(name)
    w.align()
    w.i32(len(font["fallbacks"]))
    for fallback in font["fallbacks"]:
        w.reference(fallback)
    w.align()
    w.align()
    w.i32(font["rendering_mode"])
    w.u8(font["legacy_bounds"])
    return bytes(w.data)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "static-le.bin").write_bytes(write_font(STATIC_FONT, False))
    (folder / "static-be.bin").write_bytes(write_font(STATIC_FONT, True))
    dynamic = dict(STATIC_FONT, convert_case=-2)
    (folder / "dynamic-table-le.bin").write_bytes(write_font(dynamic, False))
    (folder / "dynamic-le.bin").write_bytes(write_font(dict(dynamic, characters=[]), False))
    empty = dict(STATIC_FONT, characters=[], kerning=[], font_data=b"", names=[], fallbacks=[])
    (folder / "empty-le.bin").write_bytes(write_font(empty, False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
