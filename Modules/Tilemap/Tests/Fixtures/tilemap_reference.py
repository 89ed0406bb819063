#!/usr/bin/env python3
"""An independent model of a tilemap's shared reference-counted entries, written from their
rules: Acquire takes the first entry whose data equals the value whatever its count (colours
exactly, matrices every element within 0.00001 in float32), else the last free entry met during
the scan, else appends; Release skips none (-1), indices past the end and free entries, and
clears the data when the count reaches 0.

    tilemap_reference.py entries <input> [firstfree]
        input lines: "acquire color r g b a", "acquire matrix m0 .. m15", "release color i",
            "release matrix i" (i = -1 for none)
        output per step: "colors" then "count r g b a" per entry, "matrices" then
            "count m0 .. m15" per entry, on one line (%.9g floats)
        firstfree takes the first free entry instead of the last (the negative control).

    tilemap_reference.py animation <input> [nowrap]
        input lines: "rate r", "record frames speed start looping" (in the order the tilemap
            walks them), then "frame now delta scale unscaled" per frame
        output per frame: "frame t" of every record (%.9g), on one line
        nowrap leaves the time and frame unwrapped past the last frame (the negative control).
        Times are float32 as the records hold them; now and the last update time are doubles.

    tilemap_reference.py chunkmap <input>
        input lines: "i x y" insert, "e x y" erase, "f x y" find, "d" dump
        output per line: for i, e, f "found count buckets" (found 1 or 0 before the operation);
            for d every bucket as "tag x y" (tag in hex, x and y 0 for empty and deleted ones)
        The hash, the tags and the triangular probing from (hash / 8); the free-bucket budget
        counts deleted buckets too; a rebuild drops them and doubles while live entries need it.

    tilemap_reference.py chunkof <input>
        input lines: "cell size"; output lines: floor(cell / size) in exact integers

    tilemap_reference.py visible <input> [nofloor]
        input: "matrix m00 m01 .. m33" (row-major world matrix), "clip m00 .. m33" (row-major
            world-to-clip), "grid size(3) gap(3) swizzle", "bounds origin(3) size(3)",
            "chunk sx sy", and optionally "window x0 y0 x1 y1": only the blocks of the range inside
            that window of chunk coordinates are tested (for bounds of far apart tiles, whose
            blocks cannot all be walked; the caller's window holds every block the camera can see)
        output: "minx miny maxx maxy" of the visible cell rectangle (2147483647 2147483647
            -2147483648 -2147483648 when no block is seen)
        nofloor drops the 0.1 floor of the half depth (the negative control).

    tilemap_reference.py chunkgeom <input> [noreverse]
        input: "grid size(3) gap(3) swizzle", "anchor a(3)", "orient m(16, row-major)",
            "sprite texture x y z x y z ..." per sprite entry (its mesh's positions), then
            "tile x y z entry m(16, row-major)" per tile (entry -1: no sprite), then
            "chunk cx cy sx sy sort" per chunk build
        output per chunk: "chunk" then per batch "batch texture" and the positions of its tiles'
            vertices in record order, "%.5f %.5f %.5f" each
        noreverse leaves the rows of the right-to-left sort orders unreversed (the negative control).

    tilemap_reference.py outline <input>
        input: "grid size(3) gap(3) swizzle" and "anchor a(3)" (either may come again: later
            tiles use the new grid), "tile x y z type m(16, row-major)" per tile, each followed
            by its sprite's physics shapes as "shape x y x y ..." lines
        output per tile: "none" when it yields no outline, else its placed paths as
            "x y x y ..." joined by " | " (%.9g)
        The outline of a collider type (2 grid: the rectangle cell's corners about its centre
        times the cell size; 1 sprite: its shapes; else nothing), placed by the tile matrix's
        2 x 2 part and translation, the cell's local position and the anchor's, all through
        the grid's spacing and swizzle.
"""
import sys

import numpy as np

F = np.float32
EPSILON = F(0.00001)


def equal(kind, a, b):
    if kind == "color":
        return all(F(x) == F(y) for x, y in zip(a, b))
    return all(abs(F(x) - F(y)) <= EPSILON for x, y in zip(a, b))


def acquire(entries, kind, value, first_free):
    chosen = None
    free = None
    for i, (count, data) in enumerate(entries):
        if equal(kind, data, value):
            chosen = i
            break
        if count == 0 and (free is None or not first_free):
            free = i
    if chosen is None:
        chosen = free
    if chosen is None:
        entries.append([0, [F(0)] * len(value)])
        chosen = len(entries) - 1
    entries[chosen][0] += 1
    entries[chosen][1] = [F(v) for v in value]


def release(entries, index):
    if index < 0 or index >= len(entries):
        return
    if entries[index][0] == 0:
        return
    entries[index][0] -= 1
    if entries[index][0] == 0:
        entries[index][1] = [F(0)] * len(entries[index][1])


def text(name, entries):
    words = [name]
    for count, data in entries:
        words.append(str(count))
        words.extend("%.9g" % float(v) for v in data)
    return " ".join(words)


def entries(path, first_free):
    arrays = {"color": [], "matrix": []}
    out = []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        op, kind = words[0], words[1]
        if op == "acquire":
            acquire(arrays[kind], kind, [F(float(w)) for w in words[2:]], first_free)
        else:
            release(arrays[kind], int(words[2]))
        out.append(text("colors", arrays["color"]) + " " + text("matrices", arrays["matrix"]))
    print("\n".join(out))


def animation(path, wrap):
    rate = F(1)
    records = []
    out = []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "rate":
            rate = F(float(words[1]))
        elif words[0] == "record":
            start = F(float(words[3]))
            records.append({"n": int(words[1]), "s": F(float(words[2])), "t": start, "l": 0.0, "c": -1, "loop": words[4] == "1"})
        else:
            now, delta, scale, unscaled = float(words[1]), F(float(words[2])), F(float(words[3])), F(float(words[4]))
            paused = abs(scale) <= F(0.000001) and unscaled > 0
            if rate > 0 and (delta > 0 or paused):
                for r in records:
                    n = r["n"]
                    if not r["loop"] and r["c"] == n - 1:
                        continue
                    if not (r["s"] > 0) or n <= 0:
                        continue
                    if abs(F(now - r["l"])) <= F(0.000001):
                        continue
                    t = F(float(r["t"]) + float(r["s"]) * (now - r["l"]))
                    r["l"] = now
                    if not np.isfinite(t):
                        t = F(0)
                    scaled = F(t * rate)
                    f = int(scaled) if scaled >= 0 and scaled < F(1.8e19) else 0
                    r["t"] = t
                    if f == r["c"]:
                        continue
                    if f >= n and wrap:
                        p = F(F(n) / rate)
                        r["t"] = F(t - F(np.floor(F(t / p)) * p))
                        f %= n
                    r["c"] = f
            out.append(" ".join("%d %.9g" % (r["c"], float(r["t"])) for r in records))
    print("\n".join(out))


def order(path):
    cells = [tuple(int(v) for v in line.split()) for line in open(path) if line.strip()]
    for x, y, z in sorted(set(cells), key=lambda c: (c[1], c[0], c[2])):
        print(x, y, z)


M64 = (1 << 64) - 1


def chunk_hash(x, y):
    sx, sy = x & M64, y & M64
    a = (sx + ((sx << 12) & M64) + 0x7ED55D16) & M64
    b = (sy ^ 0xC761C23C) ^ a ^ (a >> 19)
    c = (b + ((b << 5) & M64)) & M64
    return ((((c + 0x165667B1) & M64) << 9) ^ ((c + 0xE9F8CC1D) & M64)) & 0xFFFFFFFF


EMPTY, DELETED = 0xFFFFFFFF, 0xFFFFFFFE


class ChunkMap:
    def __init__(self):
        self.buckets = []
        self.count = 0
        self.budget = 0

    def find(self, x, y):
        n = len(self.buckets)
        if n == 0:
            return -1
        h = chunk_hash(x, y)
        tag = h & ~3 & 0xFFFFFFFF
        i = (h // 8) % n
        step = 1
        while step <= n:
            t, bx, by = self.buckets[i]
            if t == EMPTY:
                return -1
            if t == tag and bx == x and by == y:
                return i
            i = (i + step) % n
            step += 1
        return -1

    def rebuild(self, n):
        old = self.buckets
        self.buckets = [(EMPTY, 0, 0)] * n
        for t, x, y in old:
            if t >= DELETED:
                continue
            i = (chunk_hash(x, y) // 8) % n
            step = 1
            while self.buckets[i][0] != EMPTY:
                i = (i + step) % n
                step += 1
            self.buckets[i] = (t, x, y)
        self.budget = n * 2 // 3 - self.count

    def insert(self, x, y):
        if self.find(x, y) >= 0:
            return
        if self.budget == 0:
            n = max(64, len(self.buckets))
            while self.count + 1 >= n * 2 // 3:
                n *= 2
            self.rebuild(n)
        n = len(self.buckets)
        h = chunk_hash(x, y)
        i = (h // 8) % n
        step = 1
        deleted = -1
        while self.buckets[i][0] != EMPTY:
            if self.buckets[i][0] == DELETED and deleted < 0:
                deleted = i
            i = (i + step) % n
            step += 1
        if deleted >= 0:
            i = deleted
        else:
            self.budget -= 1
        self.buckets[i] = (h & ~3 & 0xFFFFFFFF, x, y)
        self.count += 1

    def erase(self, x, y):
        i = self.find(x, y)
        if i >= 0:
            self.buckets[i] = (DELETED, 0, 0)
            self.count -= 1


def chunkmap(path):
    m = ChunkMap()
    out = []
    for line in open(path):
        n = line.split()
        if not n:
            continue
        if n[0] == "d":
            out.append(" ".join("%08x %d %d" % b for b in m.buckets))
            continue
        x, y = int(n[1]), int(n[2])
        found = 1 if m.find(x, y) >= 0 else 0
        if n[0] == "i":
            m.insert(x, y)
        elif n[0] == "e":
            m.erase(x, y)
        out.append("%d %d %d" % (found, m.count, len(m.buckets)))
    print("\n".join(out))


def chunkof(path):
    out = []
    for line in open(path):
        n = line.split()
        if n:
            out.append(str(int(n[0]) // int(n[1])))
    print("\n".join(out))


def grid_swizzle(s, v):
    x, y, z = v
    return {1: (x, z, y), 2: (y, x, z), 3: (y, z, x), 4: (z, x, y), 5: (z, y, x)}.get(s, (x, y, z))


def frustum_planes(clip):
    rows = [clip[3] + clip[0], clip[3] - clip[0], clip[3] + clip[1], clip[3] - clip[1], clip[3] + clip[2], clip[3] - clip[2]]
    planes = []
    for r in rows:
        length = np.linalg.norm(r[:3])
        planes.append(r / length if length > 0 else r)
    return planes


def visible(path, floor):
    values = {}
    for line in open(path):
        n = line.split()
        if n:
            values[n[0]] = [float(t) for t in n[1:]]
    world = np.array(values["matrix"]).reshape(4, 4)
    clip = np.array(values["clip"]).reshape(4, 4)
    g = values["grid"]
    size, gap, sw = np.array(g[0:3], dtype=F), np.array(g[3:6], dtype=F), int(g[6])
    spacing = size + gap
    b = values["bounds"]
    origin, extent = [int(v) for v in b[0:3]], [int(v) for v in b[3:6]]
    sx, sy = [int(v) for v in values["chunk"]]
    first = (origin[0] // sx, origin[1] // sy)
    last = ((origin[0] + extent[0]) // sx, (origin[1] + extent[1]) // sy)
    h = F(extent[2]) * F(0.5)
    if floor and abs(h) < F(0.1):
        h = F(0.1)
    half_local = np.abs(np.array(grid_swizzle(sw, spacing * np.array([sx * 0.5, sy * 0.5, h], dtype=F)), dtype=np.float64))
    half_world = np.abs(world[:3, :3]) @ half_local
    planes = frustum_planes(clip)
    lo = [2147483647, 2147483647]
    hi = [-2147483648, -2147483648]
    rows, columns = (first[1], last[1]), (first[0], last[0])
    if "window" in values:
        w = [int(v) for v in values["window"]]
        columns, rows = (max(first[0], w[0]), min(last[0], w[2])), (max(first[1], w[1]), min(last[1], w[3]))
    for cy in range(rows[0], rows[1] + 1):
        for cx in range(columns[0], columns[1] + 1):
            cell = np.array([cx * sx + sx * 0.5, cy * sy + sy * 0.5, h], dtype=F)
            local = np.array(grid_swizzle(sw, spacing * cell), dtype=np.float64)
            centre = world[:3, :3] @ local + world[:3, 3]
            seen = all(p[:3] @ centre + np.abs(p[:3]) @ half_world + p[3] >= 0 for p in planes)
            if seen:
                lo = [min(lo[0], cx * sx), min(lo[1], cy * sy)]
                hi = [max(hi[0], (cx + 1) * sx - 1), max(hi[1], (cy + 1) * sy - 1)]
    print(lo[0], lo[1], hi[0], hi[1])


def chunkgeom(path, reverse):
    sprites, tiles, chunks = [], {}, []
    for line in open(path):
        n = line.split()
        if not n:
            continue
        if n[0] == "grid":
            size, gap, sw = np.array(n[1:4], dtype=F), np.array(n[4:7], dtype=F), int(n[7])
        elif n[0] == "anchor":
            anchor = np.array(n[1:4], dtype=F)
        elif n[0] == "orient":
            orient = np.array([float(v) for v in n[1:17]], dtype=np.float64).reshape(4, 4)
        elif n[0] == "sprite":
            v = [float(t) for t in n[2:]]
            sprites.append((int(n[1]), [v[i:i + 3] for i in range(0, len(v), 3)]))
        elif n[0] == "tile":
            cell = (int(n[1]), int(n[2]), int(n[3]))
            tiles[cell] = (int(n[4]), np.array([float(v) for v in n[5:21]], dtype=np.float64).reshape(4, 4))
        elif n[0] == "chunk":
            chunks.append([int(v) for v in n[1:6]])
    spacing = size + gap
    anchor_cell = np.array([a * s / (p if abs(p) >= 1e-6 else F(1)) for a, s, p in zip(anchor, size, spacing)], dtype=F)
    anchor_local = np.array(grid_swizzle(sw, spacing * anchor_cell), dtype=np.float64)
    order = sorted(tiles, key=lambda c: (c[1], c[0], c[2]))
    out = []
    for cx, cy, sx, sy, sort in chunks:
        rows = range(cy * sy, cy * sy + sy)
        if sort in (2, 3):
            rows = reversed(list(rows))
        batches = []
        for y in rows:
            start = [len(b["tiles"]) for b in batches]
            for cell in order:
                if cell[1] != y or not (cx * sx <= cell[0] < cx * sx + sx):
                    continue
                entry, m = tiles[cell]
                if entry < 0:
                    continue
                texture, verts = sprites[entry]
                batch = next((b for b in batches if b["texture"] == texture and b["v"] + len(verts) <= 65534 and b["i"] + 6 <= 3999), None)
                if batch is None:
                    batch = {"texture": texture, "tiles": [], "v": 0, "i": 0}
                    batches.append(batch)
                    start.append(0)
                batch["v"] += len(verts)
                batch["i"] += 6
                full = orient @ m
                local = np.array(grid_swizzle(sw, spacing * np.array(cell, dtype=F)), dtype=np.float64)
                full[:3, 3] += local + anchor_local
                batch["tiles"].append([full @ np.array(v + [1.0]) for v in verts])
            if sort in (1, 3) and reverse:
                for b, s0 in zip(batches, start):
                    b["tiles"][s0:] = b["tiles"][s0:][::-1]
        out.append("chunk")
        for b in batches:
            out.append("batch %d" % b["texture"])
            for t in b["tiles"]:
                for p in t:
                    out.append("%.5f %.5f %.5f" % (p[0], p[1], p[2]))
    print("\n".join(out))


def outline(path):
    tiles = []
    size, gap, sw, anchor = np.ones(3), np.zeros(3), 0, np.array([0.5, 0.5, 0.0])
    for line in open(path):
        n = line.split()
        if not n:
            continue
        if n[0] == "grid":
            size, gap, sw = np.array(n[1:4], dtype=np.float64), np.array(n[4:7], dtype=np.float64), int(n[7])
        elif n[0] == "anchor":
            anchor = np.array(n[1:4], dtype=np.float64)
        elif n[0] == "tile":
            tiles.append({"cell": np.array(n[1:4], dtype=np.float64), "type": int(n[4]),
                          "m": np.array(n[5:21], dtype=np.float64).reshape(4, 4), "shapes": [],
                          "grid": (size, gap, sw, anchor)})
        elif n[0] == "shape":
            v = [float(t) for t in n[1:]]
            tiles[-1]["shapes"].append([(v[i], v[i + 1]) for i in range(0, len(v), 2)])
    out = []
    corners = np.array([(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)], dtype=np.float64)
    for t in tiles:
        size, gap, sw, anchor = t["grid"]
        if t["type"] == 2:
            paths = [[tuple(((c - 0.5) * size)[:2]) for c in corners]]
        elif t["type"] == 1:
            paths = t["shapes"]
        else:
            paths = []
        if not paths:
            out.append("none")
            continue
        spacing = size + gap
        anchor_cell = np.array([a * s / (p if abs(p) >= 1e-6 else 1.0) for a, s, p in zip(anchor, size, spacing)])
        local = np.array(grid_swizzle(sw, spacing * t["cell"]))
        anchor_local = np.array(grid_swizzle(sw, spacing * anchor_cell))
        m = t["m"]
        placed = []
        for points in paths:
            words = []
            for x, y in points:
                words.append("%.9g %.9g" % (m[0, 0] * x + m[0, 1] * y + m[0, 3] + local[0] + anchor_local[0],
                                            m[1, 0] * x + m[1, 1] * y + m[1, 3] + local[1] + anchor_local[1]))
            placed.append(" ".join(words))
        out.append(" | ".join(placed))
    print("\n".join(out))


if __name__ == "__main__":
    if sys.argv[1] == "chunkgeom":
        chunkgeom(sys.argv[2], not (len(sys.argv) > 3 and sys.argv[3] == "noreverse"))
    elif sys.argv[1] in ("chunkmap", "chunkof", "visible"):
        {"chunkmap": chunkmap, "chunkof": chunkof}.get(sys.argv[1], lambda p: visible(p, not (len(sys.argv) > 3 and sys.argv[3] == "nofloor")))(sys.argv[2])
    elif sys.argv[1] == "outline":
        outline(sys.argv[2])
    elif sys.argv[1] == "entries":
        entries(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "firstfree")
    elif sys.argv[1] == "animation":
        with np.errstate(all="ignore"):
            animation(sys.argv[2], not (len(sys.argv) > 3 and sys.argv[3] == "nowrap"))
    else:
        order(sys.argv[2])
