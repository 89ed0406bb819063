#!/usr/bin/env python3
# An independent model of how a canvas orders and batches its elements, written from the rules
# alone: depths from strict overlap on a grid of cells (an element takes the highest overlapping
# depth when it would batch with every element there, else one more; non-flat elements and
# nested canvases are barriers that start a new section), the order by depth, material, texture
# and position, then batches by material, sub-batches by clipping, texture and alpha-8 form and
# at most 65535 vertices, the shader values of each sub-batch and the colour of each record.
#
# Input (argument 1), whitespace separated: first line "cell r g b a linear"; then one line per
# element: material texture alpha8 clip cx cy cw ch nested flat valid minx miny minz maxx maxy
# maxz r g b a alpha vertices indices firstVertex firstByte.
# Options: --touching (negative control: touching edges overlap), --plus-one (negative control:
# an overlapping element always goes one above).
# Output lines: "depths ...", "order ...", "batch kind material first count", "sub firstByte
# indexCount baseVertex vertexCount useClip clip0 clip1 clip2 clip3 sampleAdd", "record valid
# firstVertex vertexCount firstByte indexCount baseVertex r g b a", "bounds minx miny minz maxx maxy maxz".
import math
import sys

import numpy as np

args = [a for a in sys.argv[1:] if not a.startswith("--")]
touching = "--touching" in sys.argv
plus_one = "--plus-one" in sys.argv
lines = open(args[0]).read().strip().split("\n")
head = lines[0].split()
cell = float(head[0])
tint = [float(x) for x in head[1:5]]
linear = head[5] == "1"

els = []
for line in lines[1:]:
    v = line.split()
    f = [float(x) for x in v]
    els.append(dict(material=int(v[0]), texture=int(v[1]), alpha8=v[2] == "1", clip=v[3] == "1",
                    rect=[np.float32(x) for x in f[4:8]], nested=v[8] == "1", flat=v[9] == "1", valid=v[10] == "1",
                    lo=f[11:14], hi=f[14:17], color=f[17:21], alpha=f[21], vertices=int(v[22]), indices=int(v[23]),
                    first_vertex=int(v[24]), first_byte=int(v[25])))


def clips_equal(a, b):
    return all(abs(np.float32(a[k]) - np.float32(b[k])) <= np.float32(1e-6) for k in range(4))


def incompatible(a, b):
    if not b["flat"]:
        return True
    if b["nested"]:
        return True
    if a["material"] != b["material"] or a["clip"] != b["clip"] or a["texture"] != b["texture"] or a["alpha8"] != b["alpha8"]:
        return True
    return a["clip"] and not clips_equal(a["rect"], b["rect"])


def overlap(p, q):
    if touching:
        return p["lo"][0] <= q["hi"][0] and p["lo"][1] <= q["hi"][1] and p["hi"][0] >= q["lo"][0] and p["hi"][1] >= q["lo"][1]
    return p["lo"][0] < q["hi"][0] and p["lo"][1] < q["hi"][1] and p["hi"][0] > q["lo"][0] and p["hi"][1] > q["lo"][1]


depths = []
grid = {}
base = 0
top = 0
after_barrier = False
for i, e in enumerate(els):
    if not e["flat"] or e["nested"]:
        top += 1
        depths.append(top)
        after_barrier = True
        continue
    if after_barrier:
        grid = {}
        base = top + 1
        top = base
        after_barrier = False
    cells = [(x, y) for x in range(math.floor(e["lo"][0] / cell), math.ceil(e["hi"][0] / cell))
             for y in range(math.floor(e["lo"][1] / cell), math.ceil(e["hi"][1] / cell))]
    d = 0
    for c in cells:
        here = [(j, dj) for (j, dj) in grid.get(c, []) if overlap(els[j], e)]
        if not here:
            continue
        m = max(dj for _, dj in here)
        same = [j for (j, dj) in here if dj == m]
        if not plus_one and all(not incompatible(els[j], e) for j in same):
            d = max(d, m)
        else:
            d = max(d, m + 1)
    for c in cells:
        grid.setdefault(c, []).append((i, d))
    depths.append(base + d)
    top = max(top, base + d)

barrier = [not e["flat"] or e["nested"] for e in els]
order = sorted(range(len(els)), key=lambda i: (depths[i], 0 if barrier[i] else els[i]["material"],
                                               0 if barrier[i] else els[i]["texture"] & 0xFFFFFFFF, i))
print("depths " + " ".join(str(d) for d in depths))
print("order " + " ".join(str(i) for i in order))


def g2l(c):
    if c <= 0.04045:
        return c / 12.92
    if c < 1:
        return ((c + 0.055) / 1.055) ** 2.4
    if c == 1:
        return 1.0
    return c ** 2.2


t = [math.floor(min(max(c, 0.0), 1.0) * 255 + 0.5) / 255 for c in tint]
if linear:
    t = [g2l(t[0]), g2l(t[1]), g2l(t[2]), t[3]]

s = [els[i] for i in order]
batches, subs, records = [], [], [None] * len(s)
lo, hi = [math.inf] * 3, [-math.inf] * 3
indices = vertices = 0
i = 0


def same_run(first, nxt):
    return (not nxt["nested"] and nxt["material"] == first["material"] and nxt["clip"] == first["clip"]
            and nxt["texture"] == first["texture"] and nxt["alpha8"] == first["alpha8"]
            and (not first["clip"] or clips_equal(first["rect"], nxt["rect"])))


while i < len(s):
    if s[i]["nested"]:
        batches.append([1, 0, 0, 0])
        records[i] = [0, 0, 0, 0, 0, 0, 1, 1, 1, 1]
        i += 1
        continue
    batch = [0, s[i]["material"], len(subs), 0]
    while True:
        first = s[i]
        sub_first_byte, sub_base = 2 * indices, vertices
        while True:
            e = s[i]
            if not e["valid"] or e["vertices"] > 65535:
                records[i] = [0, 0, 0, 0, 0, 0, 1, 1, 1, 1]
            elif vertices - sub_base + e["vertices"] > 65535:
                break
            else:
                c = list(e["color"])
                if linear:
                    c = [g2l(c[0]), g2l(c[1]), g2l(c[2]), c[3]]
                records[i] = [1, e["first_vertex"], e["vertices"], e["first_byte"], e["indices"], sub_base,
                              t[0] * c[0], t[1] * c[1], t[2] * c[2], t[3] * c[3] * e["alpha"]]
                lo = [min(lo[k], e["lo"][k]) for k in range(3)]
                hi = [max(hi[k], e["hi"][k]) for k in range(3)]
                indices += e["indices"]
                vertices += e["vertices"]
            i += 1
            if i >= len(s) or not same_run(first, s[i]):
                break
        r = first["rect"]
        clip = [r[0], r[1], r[0] + r[2], r[1] + r[3]] if first["clip"] else [-math.inf, -math.inf, math.inf, math.inf]
        subs.append([sub_first_byte, indices - sub_first_byte // 2, sub_base, vertices - sub_base, 1 if first["clip"] else 0]
                    + clip + [1 if first["alpha8"] else 0])
        batch[3] += 1
        if i >= len(s) or s[i]["nested"] or s[i]["material"] != batch[1]:
            break
    batches.append(batch)

for b in batches:
    print("batch %d %d %d %d" % tuple(b))
for sb in subs:
    print("sub " + " ".join("%.9g" % float(x) for x in sb))
for r in records:
    print("record " + " ".join("%.9g" % float(x) for x in r))
print("bounds " + " ".join("%.9g" % x for x in lo + hi))
