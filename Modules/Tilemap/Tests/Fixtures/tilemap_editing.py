#!/usr/bin/env python3
"""An independent model of a tilemap's editing operations on tile assets without scripts (every
script call fails, so cells get data only from the setters), written from their rules: placing,
pairwise and block writes, swaps, flood and box fills, the per-cell and whole-map setters, the
bounds growing, resizing and compressing, and clearing, with the messages each sends.

    tilemap_editing.py <input> [xfirst]
        input lines, one operation each (assets are 1, 2, 3; 0 is none):
            set x y z a | sets n x y z .. m a .. | block px py pz sx sy sz n a .. | swap a b |
            flood x y z a | box x y z a sx sy ex ey | matrix x y z m0..m15 | color x y z r g b a |
            flags x y z f | addflags x y z f | removeflags x y z f | collider x y z t |
            origin x y z | size x y z | tcolor r g b a | anchor x y z | orientation o |
            omatrix m0..m15 | resize | compress | clear
        output per operation, one line: "M <messages joined by |>" then " T" and every tile in
            map order "x,y,z:asset,sprite,matrix,colour,flags,collider" (entry indices, -1 for
            none), " A" "count:asset" per asset entry, " X" "count:m0,..,m15" per matrix entry,
            " C" "count:r,g,b,a" per colour entry, " B origin/size" (%.9g floats)
        xfirst orders cells by x, then y, then z (the negative control).
"""
import sys

import numpy as np

F = np.float32
NONE = -1
FRAME = 8


class Model:
    def __init__(self, xfirst):
        self.key = (lambda c: (c[0], c[1], c[2])) if xfirst else (lambda c: (c[1], c[0], c[2]))
        self.tiles = {}
        self.assets = []
        self.matrices = []
        self.colors = []
        self.sprites = []
        self.origin = [0, 0, 0]
        self.size = [0, 0, 1]
        self.color = [F(1)] * 4
        self.anchor = [F(0.5), F(0.5), F(0)]
        self.orientation = 0
        self.omatrix = [F(1), F(0), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(0), F(1)]
        self.heard = []

    def cells(self):
        return sorted(self.tiles, key=self.key)

    # ---- entries
    @staticmethod
    def same(kind, a, b):
        if kind == "asset":
            return a == b
        if kind == "color":
            return all(F(x) == F(y) for x, y in zip(a, b))
        return all(abs(F(x) - F(y)) <= F(0.00001) for x, y in zip(a, b))

    def acquire(self, entries, kind, value):
        chosen = None
        for i, (count, data) in enumerate(entries):
            if self.same(kind, data, value):
                chosen = i
                break
        if chosen is None:
            for i in range(len(entries) - 1, -1, -1):
                if entries[i][0] == 0:
                    chosen = i
                    break
        if chosen is None:
            entries.append([0, None])
            chosen = len(entries) - 1
        entries[chosen][0] += 1
        entries[chosen][1] = value
        return chosen

    @staticmethod
    def cleared(kind):
        return 0 if kind == "asset" else ([F(0)] * (4 if kind == "color" else 16))

    def release(self, entries, kind, index):
        if index == NONE or index >= len(entries) or entries[index][0] == 0:
            return
        entries[index][0] -= 1
        if entries[index][0] == 0:
            entries[index][1] = self.cleared(kind)

    # ---- messages
    def changed(self, code):
        self.heard.append("changed %d" % code)

    def pre(self, c, mask):
        self.heard.append("pre %d %d %d 0x%x" % (c[0], c[1], c[2], mask))

    def post(self, c, mask):
        self.heard.append("post %d %d %d 0x%x" % (c[0], c[1], c[2], mask))

    # ---- storage operations
    def asset_of(self, c):
        t = self.tiles.get(c)
        if t is None or t["ti"] == NONE or t["ti"] >= len(self.assets):
            return 0
        return self.assets[t["ti"]][1]

    def clear_data(self, c):
        t = self.tiles.get(c)
        if t is None:
            return
        self.pre(c, 0x10000)
        self.release(self.sprites, "asset", t["si"])
        self.release(self.matrices, "matrix", t["mi"])
        self.release(self.colors, "color", t["ci"])
        t["si"] = t["mi"] = t["ci"] = NONE
        t["flags"] = 0
        t["coll"] = 0
        self.post(c, 0x10000)

    def remove_animation(self, c):
        # No script gives animation data: the lone pre-change.
        self.pre(c, 0x40000)

    def ensure(self, c):
        o, s = self.origin, self.size
        far = [o[i] + s[i] for i in range(3)]
        grew = False
        for i in range(3):
            if c[i] < o[i]:
                s[i] += o[i] - c[i]
                o[i] = c[i]
                grew = True
        holds = all(far[i] >= c[i] + 1 for i in range(3))
        if holds:
            if grew:
                self.changed(1)
            return
        for i in range(3):
            far[i] = max(far[i], c[i] + 1)
            s[i] = far[i] - o[i]
        self.changed(1)

    def chain(self, c, old, new):
        if new != 0:
            return
        self.clear_data(c)
        self.remove_animation(c)

    def set_tile(self, c, a):
        old = 0
        t = self.tiles.get(c)
        if t is None:
            if a == 0:
                return
            t = {"ti": NONE, "si": NONE, "mi": NONE, "ci": NONE, "flags": 0, "coll": 0}
            self.tiles[c] = t
        else:
            old = self.asset_of(c)
            if old == a:
                return
            self.release(self.assets, "asset", t["ti"])
        if a != 0:
            t["ti"] = self.acquire(self.assets, "asset", a)
        else:
            t["ti"] = NONE
            self.clear_data(c)
            del self.tiles[c]
        self.ensure(c)
        self.chain(c, old, a)

    def block(self, p, size, assets):
        steps = [1 if v > 0 else -1 for v in size]
        counts = [abs(v) for v in size]
        n = counts[0] * counts[1] * counts[2]
        if len(assets) < n:
            return
        if n > 1:
            self.ensure(tuple(p))
            self.ensure(tuple(p[i] + size[i] - steps[i] for i in range(3)))
        i = 0
        for y in range(counts[1]):
            for x in range(counts[0]):
                for z in range(counts[2]):
                    self.set_tile((p[0] + x * steps[0], p[1] + y * steps[1], p[2] + z * steps[2]), assets[i])
                    i += 1

    def swap(self, a, b):
        if a == 0 or a == b:
            return
        fa = fb = None
        for i, (count, data) in enumerate(self.assets):
            if data == a:
                fa = i
            if data == b:
                fb = i
        if fa is None:
            return
        cells = [c for c in self.cells() if self.tiles[c]["ti"] == fa]
        if fb is None:
            self.assets[fa][1] = b
        else:
            moved = self.assets[fa][0]
            self.assets[fa] = [0, 0]
            if b != 0:
                self.assets[fb][0] += moved
                for c in cells:
                    self.tiles[c]["ti"] = fb
        for c in cells:
            if c in self.tiles:
                self.chain(c, a, b)

    def fill(self, start, a, sx, sy, ex, ey):
        if ey < sy or ex < sx:
            return
        self.ensure(start)
        x0, y0 = max(sx, self.origin[0]), max(sy, self.origin[1])
        x1, y1 = min(ex, self.origin[0] + self.size[0] - 1), min(ey, self.origin[1] + self.size[1] - 1)
        if not (x0 <= start[0] <= x1 and y0 <= start[1] <= y1):
            return
        target = self.asset_of(start)
        w = x1 - x0 + 1
        visited = set()
        stack = [(start[1] - y0) * w + (start[0] - x0)]
        while stack:
            index = stack.pop()
            x, y = x0 + index % w, y0 + index // w
            c = (x, y, start[2])
            if index not in visited:
                here = self.asset_of(c)
                if here == target:
                    self.set_tile(c, a)
                    if y - 1 >= y0:
                        stack.append(index - w)
                    if y + 1 <= y1:
                        stack.append(index + w)
                    if x - 1 >= x0:
                        stack.append(index - 1)
                    if x + 1 <= x1:
                        stack.append(index + 1)
            visited.add(index)

    def flood(self, start, a):
        self.ensure(start)
        self.fill(start, a, self.origin[0], self.origin[1], self.origin[0] + self.size[0] - 1, self.origin[1] + self.size[1] - 1)

    def set_matrix(self, c, m):
        t = self.tiles.get(c)
        if t is None or t["flags"] & 2:
            return
        self.pre(c, 0x80000)
        self.release(self.matrices, "matrix", t["mi"])
        t["mi"] = self.acquire(self.matrices, "matrix", m)
        self.post(c, 0x80000)

    def set_color(self, c, v):
        t = self.tiles.get(c)
        if t is None or t["flags"] & 1:
            return
        self.pre(c, 0x100000)
        self.release(self.colors, "color", t["ci"])
        t["ci"] = self.acquire(self.colors, "color", v)
        self.post(c, 0x100000)

    def flag_op(self, c, kind, f):
        t = self.tiles.get(c)
        if t is None:
            return
        if kind == "flags" and t["flags"] == f:
            return
        if kind == "addflags" and (t["flags"] & f) == f:
            return
        if kind == "removeflags" and (t["flags"] & f) == 0:
            return
        self.pre(c, 0x200000)
        if kind == "flags":
            t["flags"] = (f & ~FRAME) | (t["flags"] & FRAME)
        elif kind == "addflags":
            t["flags"] |= f & ~FRAME
        else:
            t["flags"] &= ~(f & ~FRAME)
        self.post(c, 0x200000)

    def set_collider(self, c, v):
        t = self.tiles.get(c)
        if t is None or t["coll"] == v:
            return
        self.pre(c, 0x800000)
        t["coll"] = v
        self.post(c, 0x800000)

    def set_origin(self, v):
        if v != self.origin:
            self.origin = list(v)
            self.changed(1)

    def set_size(self, v):
        if v != self.size:
            self.size = list(v)
            self.changed(1)

    def resize(self):
        lo = self.origin
        hi = [self.origin[i] + self.size[i] - 1 for i in range(3)]
        went = False
        for c in self.cells():
            if any(c[i] < lo[i] or c[i] > hi[i] for i in range(3)):
                t = self.tiles.pop(c)
                self.release(self.assets, "asset", t["ti"])
                self.release(self.sprites, "asset", t["si"])
                self.release(self.matrices, "matrix", t["mi"])
                self.release(self.colors, "color", t["ci"])
                went = True
        if went:
            self.changed(6)

    def compress(self):
        maps = {}
        for name in ("assets", "sprites", "matrices", "colors"):
            entries = getattr(self, name)
            remap = {}
            kept = []
            for i, e in enumerate(entries):
                if e[0] != 0:
                    remap[i] = len(kept)
                    kept.append(e)
            setattr(self, name, kept)
            maps[name] = remap
        for t in self.tiles.values():
            for field, name in (("ti", "assets"), ("si", "sprites"), ("mi", "matrices"), ("ci", "colors")):
                t[field] = maps[name].get(t[field], NONE)
        if not self.tiles:
            self.set_origin([0, 0, 0])
            self.set_size([0, 0, 1])
            return
        lo = [min(c[i] for c in self.tiles) for i in range(3)]
        hi = [max(c[i] for c in self.tiles) for i in range(3)]
        self.set_origin(lo)
        self.set_size([hi[i] - lo[i] + 1 for i in range(3)])

    def clear(self):
        self.origin = [0, 0, 0]
        self.size = [0, 0, 1]
        self.tiles = {}
        self.assets, self.matrices, self.colors, self.sprites = [], [], [], []
        self.changed(7)

    # ---- output
    def state(self):
        g = lambda v: "%.9g" % float(v)
        words = ["M " + "|".join(self.heard), "T"]
        for c in self.cells():
            t = self.tiles[c]
            words.append("%d,%d,%d:%d,%d,%d,%d,%d,%d" % (c[0], c[1], c[2], t["ti"], t["si"], t["mi"], t["ci"], t["flags"], t["coll"]))
        words.append("A")
        words.extend("%d:%d" % (count, data) for count, data in self.assets)
        words.append("X")
        words.extend("%d:%s" % (count, ",".join(g(v) for v in data)) for count, data in self.matrices)
        words.append("C")
        words.extend("%d:%s" % (count, ",".join(g(v) for v in data)) for count, data in self.colors)
        words.append("B %d,%d,%d/%d,%d,%d" % tuple(self.origin + self.size))
        self.heard = []
        return " ".join(words)


def run(path, xfirst):
    model = Model(xfirst)
    out = []
    for line in open(path):
        w = line.split()
        if not w:
            continue
        op, a = w[0], w[1:]
        i = [int(v) for v in a] if op not in ("matrix", "color", "tcolor", "anchor", "omatrix") else None
        if op == "set":
            model.set_tile(tuple(i[0:3]), i[3])
        elif op == "sets":
            n = i[0]
            cells = [tuple(i[1 + 3 * k:4 + 3 * k]) for k in range(n)]
            m = i[1 + 3 * n]
            assets = i[2 + 3 * n:2 + 3 * n + m]
            for k in range(min(n, m)):
                model.set_tile(cells[k], assets[k])
        elif op == "block":
            model.block(i[0:3], i[3:6], i[7:7 + i[6]])
        elif op == "swap":
            model.swap(i[0], i[1])
        elif op == "flood":
            model.flood(tuple(i[0:3]), i[3])
        elif op == "box":
            model.fill(tuple(i[0:3]), i[3], i[4], i[5], i[6], i[7])
        elif op == "matrix":
            model.set_matrix(tuple(int(v) for v in a[0:3]), [F(float(v)) for v in a[3:19]])
        elif op == "color":
            model.set_color(tuple(int(v) for v in a[0:3]), [F(float(v)) for v in a[3:7]])
        elif op in ("flags", "addflags", "removeflags"):
            model.flag_op(tuple(i[0:3]), op, i[3])
        elif op == "collider":
            model.set_collider(tuple(i[0:3]), i[3])
        elif op == "origin":
            model.set_origin(i[0:3])
        elif op == "size":
            model.set_size(i[0:3])
        elif op == "tcolor":
            v = [F(float(x)) for x in a]
            if not all(x == y for x, y in zip(v, model.color)):
                model.color = v
                model.changed(2)
        elif op == "anchor":
            v = [F(float(x)) for x in a]
            d = [F(v[k] - model.anchor[k]) for k in range(3)]
            if not (F(F(F(d[0] * d[0]) + F(d[1] * d[1])) + F(d[2] * d[2])) <= F(1e-12)):
                model.anchor = v
                model.changed(6)
        elif op == "orientation":
            if i[0] != model.orientation:
                model.orientation = i[0]
                model.changed(6)
        elif op == "omatrix":
            v = [F(float(x)) for x in a]
            if not Model.same("matrix", v, model.omatrix):
                model.omatrix = v
                if model.orientation == 6:
                    model.changed(6)
        elif op == "resize":
            model.resize()
        elif op == "compress":
            model.compress()
        elif op == "clear":
            model.clear()
        out.append(model.state())
    print("\n".join(out))


if __name__ == "__main__":
    run(sys.argv[1], len(sys.argv) > 2 and sys.argv[2] == "xfirst")
