#!/usr/bin/env python3
"""A model of a font's character cache and glyph lookups, written from their rules alone.

The cache is a sorted list without equal keys. A key is (index, size, style, scale), ordered by
index ascending as an unsigned 32-bit number, then size ascending (signed), then style
descending, then scale ascending. Rebuilding walks the character table by position: an index
of -1 becomes the position, a size of 0 the font's size (both written into the table), and an
entry is inserted unless an equal key is there already (the first wins).

A request (code, size, style, scale) makes a key: the index is the code after case conversion
minus the start offset (convert case 1 and 2 take the code's low byte, fold a to z up or A to Z
down and read the byte as a signed 8-bit number; any other value uses the whole code); size 0
means the font's size, and every size is limited to 500; a static font (convert case other than
-2) drops a size other than its own to 0 (flag bit 0) and any style to 0 (flag bit 1). The
advance lookup gives the entry's advance times the tracking (0 when absent), the find lookup
stamps the entry with the frame, the rectangle lookup gives the entry's quad, texture rectangle
and flipped flag (zeros and false when absent), and "has" answers code >= 32 for a dynamic font
and a find at (code, 0, 0, 1.0) for a static one.

usage: character_cache_model.py <seed> <cases> <output file>
"""

import bisect
import random
import sys

import numpy as np

f32 = np.float32


def key_order(key):
    index, size, style, scale = key
    return (index & 0xFFFFFFFF, size, -style, scale)


class Font:
    def __init__(self, convert_case, offset, font_size, tracking):
        self.convert_case = convert_case
        self.offset = offset
        self.font_size = font_size
        self.tracking = tracking
        self.table = []
        self.cache = []  # entries (dicts) in key order
        self.cache_keys = []

    def dynamic(self):
        return self.convert_case == -2

    def index_of(self, code):
        if self.convert_case in (1, 2):
            low = code & 0xFF
            if self.convert_case == 1 and ord("a") <= low <= ord("z"):
                low -= 32
            elif self.convert_case == 2 and ord("A") <= low <= ord("Z"):
                low += 32
            if low >= 128:
                low -= 256
            value = low - self.offset
        else:
            value = code - self.offset
        value &= 0xFFFFFFFF
        return value - (1 << 32) if value >= (1 << 31) else value

    def insert(self, entry):
        key = key_order((entry["index"], entry["size"], entry["style"], entry["scale"]))
        at = bisect.bisect_left(self.cache_keys, key)
        if at < len(self.cache_keys) and self.cache_keys[at] == key:
            return
        self.cache_keys.insert(at, key)
        self.cache.insert(at, dict(entry))

    def rebuild(self):
        self.cache = []
        self.cache_keys = []
        for position, entry in enumerate(self.table):
            if entry["index"] == -1:
                entry["index"] = position
            if entry["size"] == 0:
                entry["size"] = self.font_size
            self.insert(entry)

    def make_key(self, code, size, style, scale):
        flags = 0
        size = self.font_size if size == 0 else size
        size = min(size, 500)
        if not self.dynamic():
            if size != self.font_size:
                size = 0
                flags |= 1
            if style != 0:
                style = 0
                flags |= 2
        return (self.index_of(code), size, style, scale), flags

    def find(self, key):
        order = key_order(key)
        at = bisect.bisect_left(self.cache_keys, order)
        if at < len(self.cache_keys) and self.cache_keys[at] == order:
            return self.cache[at]
        return None


def random_scale(rng):
    return rng.choice([0.5, 1.0, 1.5, 2.0])


def write_case(rng, out):
    convert_case = rng.choice([0, 0, 1, 2, -2, -2, 5])
    offset = rng.choice([0, 32, -10])
    font_size = rng.choice([0, 12, 16, 16, 500, 600])
    tracking = rng.choice([1.0, 1.25, 0.5])
    font = Font(convert_case, offset, font_size, tracking)
    out.write(f"case {convert_case} {offset} {font_size} {tracking!r}\n")
    count = rng.choice([1, 2, 5, 40, 200, 500])
    sizes = [0, font_size, 12, 16, 500, 501, 700, -3]
    for _ in range(count):
        entry = {
            "index": -1 if rng.random() < 0.1 else rng.randint(-70, 130),
            # Stored static tables mostly hold the font's own size and the normal style.
            "size": rng.choice(sizes if font.dynamic() or rng.random() < 0.3 else [0, font_size]),
            "style": rng.randint(0, 3) if font.dynamic() or rng.random() < 0.3 else 0,
            "scale": random_scale(rng),
            "advance": rng.randint(0, 80) / 4.0,
            "vert": [rng.randint(-40, 40) / 4.0 for _ in range(4)],
            "uv": [rng.randint(0, 64) / 64.0 for _ in range(4)],
            "flipped": rng.randint(0, 1),
        }
        font.table.append(entry)
        values = " ".join(repr(v) for v in entry["vert"] + entry["uv"])
        out.write(f"entry {entry['index']} {entry['size']} {entry['style']} {entry['scale']!r} {entry['advance']!r} "
                  f"{values} {entry['flipped']}\n")
    font.rebuild()
    for entry in font.table:
        out.write(f"table {entry['index']} {entry['size']}\n")
    for entry in font.cache:
        out.write(f"cache {entry['index']} {entry['size']} {entry['style']} {entry['scale']!r} {entry['advance']!r}\n")

    frame = 0
    codes = [0, 9, 31, 32, 65, 97, 0xE9, 0x161, 0x41 + 256, 200, 255]
    for _ in range(300):
        frame += rng.choice([0, 0, 1, 3])
        op = rng.choice(["advance", "find", "rects", "has"])
        size = rng.choice([0, font_size, 12, 16, 500, 800])
        style = rng.randint(0, 3)
        scale = random_scale(rng)
        if rng.random() < 0.6 and font.table:
            # Mostly the key of a table entry, so that many lookups find one.
            entry = rng.choice(font.table)
            code = (entry["index"] + offset) & 0xFFFF
            if rng.random() < 0.8:
                size = rng.choice([entry["size"], 0]) if entry["size"] == font_size else entry["size"]
                style = entry["style"]
                scale = entry["scale"]
        else:
            code = rng.choice(codes + [rng.randint(0, 0x2FF)])
        key, flags = font.make_key(code, size, style, scale)
        found = font.find(key)
        head = f"lookup {op} {frame} {code} {size} {style} {scale!r}"
        if op == "advance":
            advance = float(f32(found["advance"]) * f32(tracking)) if found else 0.0
            out.write(f"{head} {advance!r} {flags}\n")
        elif op == "find":
            if found:
                found["stamp"] = frame
            out.write(f"{head} {1 if found else 0} {flags}\n")
        elif op == "rects":
            if found:
                values = found["vert"] + found["uv"] + [found["flipped"]]
            else:
                values = [0.0] * 8 + [0]
            out.write(f"{head} {' '.join(repr(v) for v in values)} {flags}\n")
        else:
            if font.dynamic():
                has = code >= 32
            else:
                static_key, _ = font.make_key(code, 0, 0, 1.0)
                hit = font.find(static_key)
                if hit:
                    hit["stamp"] = frame
                has = hit is not None
            out.write(f"{head} {1 if has else 0}\n")
    out.write("stamps " + " ".join(str(entry.get("stamp", 0)) for entry in font.cache) + "\n")
    out.write("end\n")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    rng = random.Random(int(sys.argv[1]))
    with open(sys.argv[3], "w") as out:
        for _ in range(int(sys.argv[2])):
            write_case(rng, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
