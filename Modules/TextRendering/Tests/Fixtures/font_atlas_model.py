#!/usr/bin/env python3
"""A model of a dynamic font's glyph packer, written from the atlas rules alone.

The texture starts at 256 by 256 with a page size of 1. A reset clears the packing (the free
corners hold (0, 0) alone, the search starts there), goes back to page 0 and sets the page size
to min(texture width, max(next power of two of 8 x font size, page size, min(16, width))). A
growth doubles the width when it is below the height, else the height, and sets the page size to
min(texture width, max(next power of two of 4 x glyph size, page size)).

Placing a glyph of w by h pixels: a glyph wider than high is turned (flipped) and its sides
swapped. The block is w + spacing + 2 padding by h + spacing + 2 padding. The free corners are
ordered by x + y, then x. From the search position onward the first corner whose block fits in
the page without overlapping a placed block wins; it slides toward smaller x, then smaller y,
while it still fits; the search moves to the corner after the one used, which is removed; the
corners (x + bw, y) and (x, y + bh) join when inside the page. Nothing fitting from a pass that
began at the first corner moves to the next page (packing cleared) or fails on the last page;
from elsewhere the search starts again at the first corner. The texture position adds the page's
origin (page x page size, laid row by row over the width); the uv is (tx / W, (h + ty + 2p) / H,
(2p + w) / W, -(h + 2p) / H) in 32-bit floats.

usage: font_atlas_model.py <operations file> <output file>
Operations: "config <font size> <padding> <spacing>", "place <w> <h>", "grow <glyph size>",
"reset". Each place writes "placed x y bw bh page flipped uvx uvy uvw uvh W H pagesize" or
"full"; a reset writes "reset <W> <H> <pagesize>".
"""

import sys

import numpy as np

f32 = np.float32


def next_power_of_two(v):
    v = (v - 1) & 0xFFFFFFFF
    for shift in (1, 2, 4, 8, 16):
        v |= v >> shift
    return (v + 1) & 0xFFFFFFFF


class Atlas:
    def __init__(self, font_size, padding, spacing):
        self.font_size = font_size
        self.padding = padding
        self.spacing = spacing
        self.width = 256
        self.height = 256
        self.page_size = 1
        self.page = 0
        self.reset_packing()

    def reset_packing(self):
        self.placed = []
        self.free = [(0, 0)]
        self.search = 0

    def sort_free(self):
        self.free.sort(key=lambda p: (p[0] + p[1], p[0]))

    def insert_free(self, point):
        if point not in self.free:
            self.free.append(point)
            self.sort_free()

    def reset(self):
        self.reset_packing()
        self.page = 0
        floor = min(16, self.width)
        self.page_size = min(self.width, max(next_power_of_two(8 * max(self.font_size, 0)), self.page_size, floor))

    def grow(self, size):
        if self.width < self.height:
            self.width *= 2
        else:
            self.height *= 2
        self.page_size = min(self.width, max(next_power_of_two(4 * max(size, 0)), self.page_size))

    def fits(self, x, y, w, h):
        if x < 0 or y < 0 or x + w > self.page_size or y + h > self.page_size:
            return False
        for px, py, pw, ph in self.placed:
            if x < px + pw and y < py + ph and x + w > px and y + h > py:
                return False
        return True

    def place(self, w, h):
        flipped = h < w
        if flipped:
            w, h = h, w
        bw = w + self.spacing + 2 * self.padding
        bh = h + self.spacing + 2 * self.padding
        while True:
            # The search position is an index into the sorted corners; a corner held by value
            # keeps its place when others join.
            start = self.search
            for index in range(self.search, len(self.free)):
                x, y = self.free[index]
                if not self.fits(x, y, bw, bh):
                    continue
                while self.fits(x - 1, y, bw, bh):
                    x -= 1
                while self.fits(x, y - 1, bw, bh):
                    y -= 1
                self.placed.append((x, y, bw, bh))
                successor = self.free[index + 1] if index + 1 < len(self.free) else None
                del self.free[index]
                if x + bw < self.page_size:
                    self.insert_free((x + bw, y))
                if y + bh < self.page_size:
                    self.insert_free((x, y + bh))
                self.search = self.free.index(successor) if successor is not None else len(self.free)
                origin = (self.page_size * self.page) & 0xFFFFFFFF
                tx = x + origin % self.width
                ty = y + self.page_size * (origin // self.width)
                p2 = f32(2 * self.padding)
                uv = (f32(tx) / f32(self.width), (f32(h) + f32(ty) + p2) / f32(self.height), (p2 + f32(w)) / f32(self.width),
                      -(f32(h) + p2) / f32(self.height))
                return "placed %d %d %d %d %d %d %s %d %d %d" % (
                    x, y, bw, bh, self.page, 1 if flipped else 0, " ".join(repr(float(v)) for v in uv), self.width, self.height,
                    self.page_size)
            if start == 0:
                pages = (self.height // self.page_size) * (self.width // self.page_size)
                if self.page + 1 >= pages:
                    return "full"
                self.page += 1
                self.reset_packing()
            else:
                self.search = 0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out = []
    atlas = None
    with open(sys.argv[1]) as source:
        for line in source:
            words = line.split()
            if not words:
                continue
            if words[0] == "config":
                atlas = Atlas(int(words[1]), int(words[2]), int(words[3]))
            elif words[0] == "place":
                out.append(atlas.place(int(words[1]), int(words[2])))
            elif words[0] == "grow":
                atlas.grow(int(words[1]))
            elif words[0] == "reset":
                atlas.reset()
                out.append("reset %d %d %d" % (atlas.width, atlas.height, atlas.page_size))
    with open(sys.argv[2], "w") as target:
        target.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
