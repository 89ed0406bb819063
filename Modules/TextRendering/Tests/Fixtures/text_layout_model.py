#!/usr/bin/python3
"""A model of the text layout, written from the layout rules alone, over a static font whose
numbers the input gives; rich-text tags come from text_tags_model.py. Arithmetic is in 32-bit
floats, as the engine's.

usage: text_layout_model.py <input file> <output file>

Input lines:
  font <F> <line spacing> <ascent> <descent> <padding> <legacy bounds 0/1> <texture width> <texture height>
      (a texture width of 0: no live texture)
  char <code> <scale> <advance> <vert x y w h> <uv x y w h> <flipped 0/1>
      (the font's size; the render scale it answers for)
  kern <first> <second> <value>
  case <name> <font size> <width limit> <height limit> <scale factor> <line spacing> <pixels per unit>
       <size ratio> <rich 0/1> <style> <alignment> <tab size> <pixel correct 0/1>
       <out of bounds 0/1> <by geometry 0/1> <r> <g> <b> <a>
  text <hexadecimal UTF-16 units>   (follows its case line; may be empty)
For each case the output holds:
  case <name> <fitted> <characters> <vertices> <materials>
  v <k> <x> <y> <z> <r> <g> <b> <a> <u> <v>   per written vertex (colour and uv as the output
      held them before the run where the layout writes positions only: 1 2 3 4 and -7 -7)
  c <k> <x> <y> <advance> <size>              per kept character slot
  line <first> <height> <top> <leading>
  idx <material> <indices...>                 per material list 0..7
  bounds <x> <y> <width> <height>
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import text_tags_model as tags_model  # noqa: E402

f32 = np.float32
FLT_MAX = f32(np.finfo(np.float32).max)
np.seterr(all="ignore")
CLOSING = tags_model.CLOSING
UNWRITTEN_COLOR = (1, 2, 3, 4)
UNWRITTEN_UV = (f32(-7), f32(-7))


def trunc(value):
    return int(math.trunc(float(value)))


class Font:
    def __init__(self):
        self.size = 0
        self.line_spacing = f32(0)
        self.ascent = f32(0)
        self.descent = f32(0)
        self.padding = 0
        self.legacy = False
        self.texture = None
        self.chars = {}
        self.kerning = []

    def entry(self, code, size, scale):
        # A static font answers for its own size (a request of 0 means it) at the scales its
        # entries were made for; any other size is absent.
        size = min(self.size if size == 0 else size, 500)
        if size != self.size:
            return None
        return self.chars.get((code, float(scale)))

    def advance(self, code, size, scale):
        entry = self.entry(code, size, scale)
        return entry["advance"] if entry else f32(0)

    def rects(self, code, size, scale):
        entry = self.entry(code, size, scale)
        if entry is None:
            return [f32(0)] * 4, [f32(0)] * 4, False
        return list(entry["vert"]), list(entry["uv"]), entry["flipped"]

    def kern(self, first, second):
        # Binary search over the pairs sorted by first, then second code.
        lo, hi = 0, len(self.kerning)
        key = (first & 0xFFFF, second & 0xFFFF)
        while lo < hi:
            mid = (lo + hi) // 2
            if (self.kerning[mid][0], self.kerning[mid][1]) < key:
                lo = mid + 1
            else:
                hi = mid
        if lo < len(self.kerning) and (self.kerning[lo][0], self.kerning[lo][1]) == key:
            return self.kerning[lo][2]
        return None


class Layout:
    def __init__(self, font, units, s):
        self.font = font
        self.text = units
        self.s = s
        self.F = font.size
        base = s["font_size"] if s["font_size"] != 0 else self.F
        self.S = int(math.floor(f32(base) * s["size_ratio"] + f32(0.5)))
        self.formats = [(s["style"], s["color"], self.S, 0)]
        self.prev = -1
        self.fitted = True
        self.line_start = self.word_start = self.content_end = self.word_pending = 0
        self.pen = [f32(0), f32(0), f32(0)]
        self.line_width = self.word_width = self.word_start_x = self.widest = f32(0)
        self.smallest = FLT_MAX
        self.largest = f32(0)
        self.prev_descent = f32(0)
        self.lines = []
        self.indices = [[] for _ in range(8)]
        self.material_count = 1

    # ---- helpers
    def snap(self, v):
        v = f32(v)
        if not self.s["pixel_correct"]:
            return v
        p = self.s["ppu"]
        return f32(np.floor(f32(v * p + f32(0.5))) / p)

    def at_size(self, v, m):
        if self.F != 0 and m != 0:
            return f32(f32(v * f32(min(m, 500))) / f32(self.F))
        return f32(v)

    def top(self):
        return self.formats[-1]

    def set_vertex(self, k, corner, x, y, z, color=None, uv=None):
        vertex = self.vertices[4 * k + corner]
        vertex["pos"] = [f32(x), f32(y), f32(z)]
        if color is not None:
            vertex["color"] = color
            vertex["uv"] = (f32(uv[0]), f32(uv[1]))

    def flat_slot(self, k, at):
        for corner in range(4):
            self.set_vertex(k, corner, *at)
        self.write = 4 * (k + 1)

    def add_indices(self, k, material):
        self.indices[material].extend([4 * k + 1, 4 * k + 2, 4 * k, 4 * k + 2, 4 * k + 3, 4 * k])

    def move(self, first, last, dx, dy):
        for k in range(first, last + 1):
            for corner in range(4):
                pos = self.vertices[4 * k + corner]["pos"]
                pos[0] = f32(pos[0] + dx)
                pos[1] = f32(pos[1] + dy)
            self.cursor[k] = (f32(self.cursor[k][0] + dx), f32(self.cursor[k][1] + dy))

    # ---- preparation
    def prepare(self):
        s = self.s
        self.tags = tags_model.parse_tags(self.text) if s["rich"] else []
        for tag in self.tags:
            if tag["flags"] & 8:
                if tag["size"] == 0:
                    tag["size"] = trunc(f32(self.S) * s["scale_factor"])
                else:
                    tag["size"] = trunc(f32(f32(tag["size"]) * s["scale_factor"]) * s["size_ratio"])
            if tag["flags"] & (16 | 32):
                if (tag["material"] & 0xFFFFFFFF) > 7:
                    tag["material"] = 0
                self.material_count = max(self.material_count, tag["material"] + 1)
        space = self.font.advance(32, self.S, 1.0)
        self.space_advance = space if space != 0 else f32(4)
        self.tab_width = trunc(f32(s["tab_size"]) * self.space_advance)
        self.n = len(self.text)
        self.cursor = [None] * (self.n + 1)
        self.advances = [f32(0)] * (self.n + 1)
        self.sizes = [f32(0)] * (self.n + 1)
        self.vertices = [{"pos": [f32(0)] * 3, "color": UNWRITTEN_COLOR, "uv": UNWRITTEN_UV} for _ in range(4 * self.n + 4)]
        self.write = 0
        self.next_tag = 0

    # ---- the run
    def layout(self):
        k = 0
        n = self.n
        while k <= n:
            if self.s["rich"]:
                while self.next_tag < len(self.tags) and self.tags[self.next_tag]["start"] <= k:
                    tag = self.tags[self.next_tag]
                    end = k + tag["length"]
                    if tag["flags"] & CLOSING:
                        if len(self.formats) > 1:
                            self.formats.pop()
                    else:
                        style, colour, size, material = self.top()
                        if tag["flags"] & 1:
                            style |= 1
                        if tag["flags"] & 2:
                            style |= 2
                        if tag["flags"] & 4:
                            colour = tag["color"]
                        if tag["flags"] & 8:
                            size = tag["size"]
                        if tag["flags"] & 16:
                            material = tag["material"]
                        self.formats.append((style, colour, size, material))
                        if tag["flags"] & 32:
                            if not self.image_quad(k, tag):
                                return False
                            k += 1
                    while k < end and k < n:
                        self.flat_slot(k, self.pen)
                        self.cursor[k] = (self.pen[0], self.pen[1])
                        self.advances[k] = f32(0)
                        self.sizes[k] = f32(0)
                        k += 1
                    self.next_tag += 1
            size = self.top()[2]
            self.sizes[k] = f32(size)
            c = self.text[k] if k < n else 10
            self.cursor[k] = (self.pen[0], f32(self.pen[1] - self.snap(self.at_size(self.font.ascent, size))))
            self.k = k
            if c == 10:
                ok = self.new_line()
            elif c == 32:
                self.space()
                ok = True
            elif c == 9:
                ok = self.tab()
            else:
                ok = self.glyph(c)
            if not ok:
                return False
            k += 1
        return self.fitted

    def image_quad(self, k, tag):
        style, colour, size, material = self.top()
        rx, ry, rw, rh = (f32(v) for v in tag["quad"])
        h = self.snap(f32(size))
        if h == 0:
            h = self.snap(f32(self.F) if self.F != 0 else self.font.ascent)
        w = self.snap(f32(rw / rh) * h)
        px, py, pz = self.pen
        self.set_vertex(k, 0, px, py - h, pz, colour, (rx, ry + rh))
        self.set_vertex(k, 1, px + w, py - h, pz, colour, (rx + rw, ry + rh))
        self.set_vertex(k, 2, px + w, py, pz, colour, (rx + rw, ry))
        self.set_vertex(k, 3, px, py, pz, colour, (rx, ry))
        self.write = 4 * (k + 1)
        self.add_indices(k, material)
        self.cursor[k] = (px, py)
        self.advances[k] = w
        self.sizes[k] = h
        if self.word_pending > 0:
            self.word_start_x = self.pen[0]
            self.word_pending = 0
            self.word_start = k
        self.k = k
        limit = self.s["width"]
        if limit > 0 and limit < f32(self.pen[0] + w):
            if not self.wrap():
                return False
        self.prev = 0
        self.word_width = f32(self.word_width + w)
        self.pen[0] = f32(self.pen[0] + w)
        self.line_width = f32(self.line_width + w)
        return True

    def glyph(self, c):
        k = self.k
        style, colour, size, material = self.top()
        v, t, flipped = self.font.rects(c, size, self.s["ppu"])
        a = self.snap(self.font.advance(c, size, self.s["ppu"]))
        self.advances[k] = a
        if v[2] == 0:
            v[2] = a
            v[3] = f32(0)
        left = self.snap(v[0])
        right = self.snap(f32(v[0] + v[2]))
        top = self.snap(-v[1])
        bottom = self.snap(-f32(v[1] + v[3]))
        if self.font.kerning and self.prev != -1:
            g = self.font.kern(self.prev, c)
            if g is not None:
                if self.S != 0:
                    g = f32(g * (f32(f32(size) / f32(self.F)) if size != 0 and self.F != 0 else f32(1)))
                g = self.snap(g)
                self.pen[0] = f32(self.pen[0] + g)
                self.line_width = f32(self.line_width + g)
                self.word_width = f32(self.word_width + g)
        if self.font.padding == 0 and self.font.texture is not None:
            W, H = self.font.texture
            d = f32(f32(0.5) / self.s["ppu"])
            left, right, top, bottom = f32(left - d), f32(right + d), f32(top - d), f32(bottom + d)
            su = f32(f32(1 if t[2] >= 0 else -1) / f32(W))
            t[0] = f32(t[0] - f32(su / f32(2)))
            t[2] = f32(t[2] + su)
            sv = f32(f32(1 if t[3] >= 0 else -1) / f32(H))
            t[1] = f32(t[1] - f32(sv / f32(2)))
            t[3] = f32(t[3] + sv)
        px, py, pz = self.pen
        tx, ty, tw, th = t
        uv1 = (tx + tw, ty + th)
        uv3 = (tx, ty)
        uv0 = (tx + tw, ty) if flipped else (tx, ty + th)
        uv2 = (tx, ty + th) if flipped else (tx + tw, ty)
        self.set_vertex(k, 0, px + left, py + top, pz, colour, uv0)
        self.set_vertex(k, 1, px + right, py + top, pz, colour, uv1)
        self.set_vertex(k, 2, px + right, py + bottom, pz, colour, uv2)
        self.set_vertex(k, 3, px + left, py + bottom, pz, colour, uv3)
        self.write = 4 * (k + 1)
        self.add_indices(k, material)
        if self.word_pending > 0:
            self.word_start_x = self.pen[0]
            self.word_pending = 0
            self.word_start = k
        limit = self.s["width"]
        if limit > 0 and f32(self.pen[0] + a) > limit:
            if not self.wrap():
                return False
        self.prev = c
        self.word_width = f32(self.word_width + a)
        self.pen[0] = f32(self.pen[0] + a)
        self.line_width = f32(self.line_width + a)
        return True

    def space(self):
        k = self.k
        a = self.snap(self.font.advance(32, self.top()[2], self.s["ppu"]))
        self.advances[k] = a
        px, py, pz = self.pen
        self.set_vertex(k, 0, px, py, pz)
        self.set_vertex(k, 3, px, py, pz)
        self.set_vertex(k, 1, px + a, py, pz)
        self.set_vertex(k, 2, px + a, py, pz)
        self.write = 4 * (k + 1)
        if self.word_pending == 0:
            self.content_end = k - 1
        self.word_pending += 1
        self.word_width = f32(0)
        self.line_width = f32(self.line_width + a)
        self.pen[0] = f32(self.pen[0] + a)

    def tab(self):
        k = self.k
        if self.word_pending == 0:
            self.content_end = k
        self.word_pending += 1
        j = int(math.floor(f32(self.pen[0] / f32(self.tab_width)))) + 1
        stop = self.snap(f32(self.tab_width * j))
        self.advances[k] = f32(stop - self.pen[0])
        self.pen[0] = stop
        self.line_width = stop
        self.flat_slot(k, self.pen)
        self.word_width = f32(0)
        limit = self.s["width"]
        if limit > 0 and f32(self.tab_width * j) > limit:
            return self.wrap()
        return True

    def new_line(self):
        k = self.k
        self.flat_slot(k, self.pen)
        self.advances[k] = f32(0)
        if self.line_start <= k - 1:
            self.align(self.line_start, k - 1, k)
        self.widest = max(self.widest, self.line_width)
        ok, _ = self.finish(self.line_start, k + 1)
        if ok:
            self.pen[0] = f32(0)
            self.line_width = f32(0)
            self.word_pending = 0
            self.word_start = self.line_start = self.content_end = k + 1
        return ok

    def wrap(self):
        k = self.k
        if self.word_start == self.line_start:
            self.word_width = f32(0)
            self.word_start_x = self.pen[0]
            self.fitted = False
            self.word_start = k
            self.content_end = k - 1
        if self.line_start <= self.content_end:
            self.align(self.line_start, self.content_end, self.word_start - 1)
        self.widest = max(self.widest, self.word_start_x)
        ok, o = self.finish(self.line_start, self.word_start)
        if not ok:
            return False
        self.move(self.word_start, k, -self.word_start_x, o)
        self.pen[0] = f32(self.pen[0] - self.word_start_x)
        self.word_start_x = f32(0)
        self.line_start = self.content_end = self.word_start
        self.line_width = self.word_width
        return True

    def align(self, first, last_measured, last_moved):
        if self.s["geometry"]:
            left = self.vertices[4 * first]["pos"][0]
            right = self.vertices[4 * last_measured + 1]["pos"][0]
        else:
            left = self.cursor[first][0]
            right = f32(self.cursor[last_measured][0] + self.advances[last_measured])
        alignment = self.s["alignment"]
        if alignment == 0:
            d = self.snap(left)
        elif alignment == 1:
            d = self.snap(f32(f32(left + right) / f32(2)))
        elif alignment == 2:
            d = self.snap(right)
        else:
            return
        self.move(first, last_moved, -d, f32(0))

    def finish(self, first, end):
        m = trunc(max(self.sizes[first:end])) if end > first else 0
        A = self.snap(self.at_size(self.font.ascent, m))
        D = self.snap(self.at_size(self.font.descent, m))
        L = self.at_size(self.font.line_spacing, m)
        G = f32(self.snap(L) - f32(A - D))
        if not self.lines:
            o = self.snap(A)
        else:
            o = self.snap(f32(f32(f32(A - self.prev_descent) + G) * self.s["line_spacing"]))
        self.move(first, end - 1, f32(0), o)
        self.pen[1] = f32(self.pen[1] + o)
        bottom = f32(self.pen[1] - D)
        if bottom > self.s["height"]:
            self.fitted = False
            if not self.s["out_of_bounds"]:
                self.write = 4 * first
                self.cursor = self.cursor[:first]
                self.advances = self.advances[:first]
                self.sizes = self.sizes[:first]
                return False, o
        if not self.s["geometry"]:
            top = f32(self.pen[1] - A)
            if self.font.legacy:
                top = f32(top - G)
            self.smallest = min(self.smallest, top)
            self.largest = max(self.largest, bottom)
        else:
            for k in range(first, end):
                for corner in range(4):
                    y = self.vertices[4 * k + corner]["pos"][1]
                    self.smallest = min(self.smallest, y)
                    self.largest = max(self.largest, y)
        self.prev_descent = D
        self.lines.append((self.line_start, trunc(L), f32(self.pen[1] - A), G))
        return True, o

    def bounds(self):
        y = self.snap(self.smallest)
        height = f32(self.snap(self.largest) - y)
        w = self.widest
        alignment = self.s["alignment"]
        if alignment in (0, 1, 2):
            width = self.snap(w)
            if alignment == 0:
                x = f32(0)
            elif alignment == 1:
                x = -self.snap(f32(w / f32(2)))
            else:
                x = -width
        else:
            x, width = f32(0), f32(0)
        return x, y, abs(width), height


def fmt(value):
    return repr(float(value))


def run_case(font, name, s, units, out):
    layout = Layout(font, units, s)
    layout.prepare()
    fitted = layout.layout()
    kept = len(layout.cursor) if None not in layout.cursor else layout.cursor.index(None)
    out.append("case %s %d %d %d %d" % (name, 1 if fitted else 0, layout.n, layout.write, layout.material_count))
    for index in range(layout.write):
        vertex = layout.vertices[index]
        out.append("v %d %s %s" % (index, " ".join(fmt(v) for v in vertex["pos"]),
                                   " ".join(str(c) for c in vertex["color"]) + " " + " ".join(fmt(v) for v in vertex["uv"])))
    for k in range(kept):
        x, y = layout.cursor[k]
        out.append("c %d %s %s %s %s" % (k, fmt(x), fmt(y), fmt(layout.advances[k]), fmt(layout.sizes[k])))
    for first, height, top, leading in layout.lines:
        out.append("line %d %d %s %s" % (first, height, fmt(top), fmt(leading)))
    for material in range(8):
        out.append("idx %d %s" % (material, " ".join(str(i) for i in layout.indices[material])))
    out.append("bounds %s" % " ".join(fmt(v) for v in layout.bounds()))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    font = Font()
    out = []
    pending = None
    with open(sys.argv[1]) as source:
        for line in source:
            words = line.split()
            if not words:
                continue
            kind = words[0]
            if kind == "font":
                font.size = int(words[1])
                font.line_spacing, font.ascent, font.descent = (f32(float(v)) for v in words[2:5])
                font.padding = int(words[5])
                font.legacy = words[6] == "1"
                width, height = int(words[7]), int(words[8])
                font.texture = (width, height) if width > 0 else None
            elif kind == "char":
                values = [f32(float(v)) for v in words[3:12]]
                font.chars[(int(words[1]), float(f32(float(words[2]))))] = {
                    "advance": values[0], "vert": values[1:5], "uv": values[5:9], "flipped": words[12] == "1"}
            elif kind == "kern":
                font.kerning.append((int(words[1]), int(words[2]), f32(float(words[3]))))
                font.kerning.sort(key=lambda pair: (pair[0], pair[1]))
            elif kind == "case":
                v = words[2:]
                pending = (words[1], {
                    "font_size": int(v[0]), "width": f32(float(v[1])), "height": f32(float(v[2])),
                    "scale_factor": f32(float(v[3])), "line_spacing": f32(float(v[4])), "ppu": f32(float(v[5])),
                    "size_ratio": f32(float(v[6])), "rich": v[7] == "1", "style": int(v[8]), "alignment": int(v[9]),
                    "tab_size": int(v[10]), "pixel_correct": v[11] == "1", "out_of_bounds": v[12] == "1",
                    "geometry": v[13] == "1", "color": tuple(int(c) for c in v[14:18])})
            elif kind == "text":
                name, settings = pending
                run_case(font, name, settings, [int(word, 16) for word in words[1:]], out)
    with open(sys.argv[2], "w") as target:
        target.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
