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


if __name__ == "__main__":
    if sys.argv[1] == "entries":
        entries(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "firstfree")
    elif sys.argv[1] == "animation":
        with np.errstate(all="ignore"):
            animation(sys.argv[2], not (len(sys.argv) > 3 and sys.argv[3] == "nowrap"))
    else:
        order(sys.argv[2])
