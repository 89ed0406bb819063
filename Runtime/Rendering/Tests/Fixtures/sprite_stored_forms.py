#!/usr/bin/env python3
"""An independent writer of the own fields of the sprite renderer and the sprite mask in their
binary streams (after the renderer base), little-endian: the sprite reference as a 32-bit file
index and a 64-bit path ID, booleans one byte, 16-bit orders and layers, "align" padding with
zero bytes to a multiple of 4 counted from the start of the whole object's stream.

    sprite_stored_forms.py renderer|mask <offset> [field=value ...]

offset is the length of the base's bytes before the fields; a field given replaces its default.
Prints the fields' bytes as hexadecimal digits.
"""

import struct
import sys

ALIGN = ("align", None, None)

FORMS = {}
FORMS["renderer"] = [
    ("sprite_file", "i", 0),
    ("sprite_path", "q", 0),
    ("color_r", "f", 1.0),
    ("color_g", "f", 1.0),
    ("color_b", "f", 1.0),
    ("color_a", "f", 1.0),
    ALIGN,
    ("flip_x", "?", False),
    ("flip_y", "?", False),
    ALIGN,
    ("draw_mode", "i", 0),
    ("size_x", "f", 1.0),
    ("size_y", "f", 1.0),
    ("adaptive_threshold", "f", 0.5),
    ("tile_mode", "i", 0),
    ("was_sprite_assigned", "?", False),
    ALIGN,
    ("mask_interaction", "i", 0),
]
FORMS["mask"] = [
    ("sprite_file", "i", 0),
    ("sprite_path", "q", 0),
    ("alpha_cutoff", "f", 0.2),
    ("front_layer", "h", 0),
    ("back_layer", "h", 0),
    ("front_order", "h", 0),
    ("back_order", "h", 0),
    ("custom_range", "?", False),
    ALIGN,
]


def parse(code, text):
    if code == "?":
        return text in ("1", "true", "True")
    if code == "f":
        return float(text)  # "nan" and "inf" too
    return int(text, 0)


def main():
    fields = FORMS[sys.argv[1]]
    offset = int(sys.argv[2])
    given = dict(arg.split("=", 1) for arg in sys.argv[3:])
    known = {name for name, _, _ in fields if name != "align"}
    unknown = set(given) - known
    if unknown:
        sys.exit("unknown fields: %s" % ", ".join(sorted(unknown)))
    out = bytearray()
    for name, code, default in fields:
        if name == "align":
            while (offset + len(out)) % 4 != 0:
                out.append(0)
            continue
        value = parse(code, given[name]) if name in given else default
        out += struct.pack("<" + code, value)
    print(out.hex())


if __name__ == "__main__":
    main()
