#!/usr/bin/env python3
"""A model of the generic binding table of a set of clips, written from the rules of the
binding table: distinct bindings with their constant state, their sort order, the value
slots, the lists, the per-clip curve maps and the value array.

usage: BindingTableReference.py table <input json> <output text>
       BindingTableReference.py crc <input lines> <output lines>  (zlib.crc32 of each line)
       BindingTableReference.py pose <avatar blob> <output text>
         (a struct reader of an avatar constant's blob image: its default pose, one line per
         node of twelve floats t, q, s as the hex of their 32-bit patterns)

Input: {"transform": class id of Transform, "animator": class id of Animator,
        "gravity": id of "GravityWeight",
        "scripts": {"<instance id>": "<class name>"} (live scripts only),
        "clips": [null | {"streamed": S, "dense": D, "constants": [floats],
                          "index": [[channel, curve], ...],
                          "references": n, "bindings": [[path, attribute, script, typeID,
                          customType, isPPtr, isEnum], ...]}]}
A clip is null when it takes no part (null clip, no muscle clip, too many curves).

Output: one item per line, floats as the hex of their 32-bit pattern.
"""
import functools
import json
import struct
import sys
import zlib

import numpy as np


def bits(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(np.float32(value))))[0]


def rank(attribute):
    return 2 if attribute in (2, 4) else attribute


def s32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def model(recipe):
    transform = recipe["transform"]
    animator = recipe["animator"]
    scripts = {int(k): v for k, v in recipe["scripts"].items()}
    clips = recipe["clips"]

    def same_script(a, b):
        if a == b:
            return True
        if a == 0 or b == 0:
            return False
        return a in scripts and b in scripts and scripts[a] == scripts[b]

    def equal(a, b):
        if a[0] != b[0] or rank(a[1]) != rank(b[1]) or a[3] != b[3] or a[5] != b[5]:
            return False
        if a[4] != b[4] and not (a[1] in (2, 4) and b[1] in (2, 4)):
            return False
        return same_script(a[2], b[2])

    def curve_count(b):
        if b[3] == transform:
            return {1: 3, 2: 4, 3: 3, 4: 3}.get(b[1], 1)
        return 1

    entries = []  # dict: binding, state, constants, type, index

    def find(b):
        for i, e in enumerate(entries):
            if equal(e["binding"], b):
                return i
        return -1

    for clip in clips:
        if clip is None:
            continue
        animated_curves = clip["streamed"] + clip["dense"]
        constants = np.array(clip["constants"], dtype=np.float32)
        c = 0
        for b in clip["bindings"]:
            n = curve_count(b)
            i = find(b)
            if i < 0:
                entries.append({"binding": b, "state": "new", "constants": None})
                i = len(entries) - 1
            e = entries[i]
            if c < animated_curves or b[3] != transform:
                e["state"] = "animated"
            else:
                values = constants[c - animated_curves:c - animated_curves + n]
                if e["state"] == "new":
                    e["state"] = "constant"
                    e["constants"] = values.copy()
                elif e["state"] == "constant":
                    if np.any(np.abs(e["constants"] - values) > np.float32(1e-6)):
                        e["state"] = "animated"
            c += n

    def before(x, y):
        a, b = x["binding"], y["binding"]
        aa, ba = x["state"] == "animated", y["state"] == "animated"
        if aa != ba:
            return aa
        at, bt = a[3] == transform, b[3] == transform
        if at and bt:
            if rank(a[1]) != rank(b[1]):
                return rank(a[1]) < rank(b[1])
            return a[0] < b[0]
        if at != bt:
            return at
        if a[3] != b[3]:
            return s32(a[3] - b[3]) < 0
        if a[5] != b[5]:
            return a[5] < b[5]
        if a[4] != b[4]:
            return a[4] < b[4]
        if a[0] != b[0]:
            return a[0] < b[0]
        if a[2] != b[2]:
            return a[2] < b[2]
        return rank(a[1]) < rank(b[1])

    def cmp(x, y):
        if before(x, y):
            return -1
        if before(y, x):
            return 1
        return 0

    ordered = sorted(entries, key=functools.cmp_to_key(cmp))

    def is_muscle(b):
        return b[3] == animator and b[4] == 8

    enums = sum(1 for e in ordered if e["binding"][3] != transform and not e["binding"][5] and e["binding"][6])
    counter = {"pos": 0, "rot": 0, "scale": 0, "float": 0, "enum": 0, "ref": 0}
    for e in ordered:
        b = e["binding"]
        if b[3] == transform:
            kind = {1: (6, "pos"), 2: (7, "rot"), 4: (7, "rot"), 3: (8, "scale")}.get(b[1])
            if kind is None:
                e["type"], e["index"] = 10, -1
            else:
                e["type"], e["index"] = kind[0], counter[kind[1]]
                counter[kind[1]] += 1
        elif b[5]:
            e["type"], e["index"] = 3, enums + counter["ref"]
            counter["ref"] += 1
        elif b[6]:
            e["type"], e["index"] = 3, counter["enum"]
            counter["enum"] += 1
        elif is_muscle(b):
            e["type"], e["index"] = 10, -1
        else:
            e["type"], e["index"] = 1, counter["float"]
            counter["float"] += 1

    floats, ints, pptrs, transforms, constants = [], [], [], [], []
    animated_transforms = 0
    for e in ordered:
        b = e["binding"]
        if b[3] == transform:
            transforms.append((b[0], b[1]))
            if e["state"] == "animated":
                animated_transforms = len(transforms)
            else:
                constants.extend(e["constants"][:curve_count(b)])
        elif b[5]:
            pptrs.append(b)
        elif b[6]:
            ints.append(b)
        elif not is_muscle(b):
            floats.append(b)

    out = []
    out.append("counts %d %d %d %d %d %d" % (len(floats), len(ints), len(pptrs), animated_transforms, len(transforms), len(constants)))
    for name, group in (("float", floats), ("int", ints), ("pptr", pptrs)):
        for b in group:
            out.append(name + " " + " ".join(str(v) for v in b[:6]))
    for t in transforms:
        out.append("transform %d %d" % t)
    out.append("constants " + " ".join(bits(v) for v in constants))

    values = []
    for i, b in enumerate(floats):
        values.append((b[1], 1, i))
    for i, b in enumerate(ints):
        values.append((b[1], 3, i))
    for i, b in enumerate(pptrs):
        values.append((b[1], 3, len(ints) + i))
    running = {6: 0, 7: 0, 8: 0}
    for path, kind in transforms:
        t = {1: 6, 2: 7, 4: 7, 3: 8}.get(kind)
        if t is None:
            values.append((path, 10, len(values)))
        else:
            values.append((path, t, running[t]))
            running[t] += 1
    for v in values:
        out.append("value %d %d %d" % v)
    gravity = -1
    for v in values:
        if v[0] == recipe["gravity"]:
            gravity = v[2]
            break
    out.append("gravity %d" % gravity)
    root_motion = any(any(ch < 14 for ch, _ in clip["index"]) for clip in clips if clip is not None)
    out.append("rootmotion %d" % (1 if root_motion else 0))

    sizes = {"pos": counter["pos"], "rot": counter["rot"], "scale": counter["scale"], "float": counter["float"],
             "int": counter["enum"] + counter["ref"]}
    for clip in clips:
        if clip is None:
            out.append("clip none")
            continue
        maps = {"pos": [-1] * sizes["pos"], "rot": [-1] * sizes["rot"], "euler": [-1] * sizes["rot"],
                "order": [0] * sizes["rot"], "scale": [-1] * sizes["scale"], "float": [-1] * sizes["float"],
                "int": [-1] * sizes["int"], "isref": [0] * sizes["int"]}
        c = 0
        end = 0
        for b in clip["bindings"]:
            e = entries[find(b)]
            t, i = e["type"], e["index"]
            if t == 1:
                maps["float"][i] = c
            elif t == 3:
                maps["int"][i] = c
                if b[5]:
                    maps["isref"][i] = 1
            elif t == 6:
                maps["pos"][i] = c
            elif t == 7:
                if b[1] == 2:
                    maps["rot"][i] = c
                elif b[1] == 4:
                    maps["euler"][i] = c
                    maps["order"][i] = b[4]
            elif t == 8:
                maps["scale"][i] = c
            c += curve_count(b)
            if e["state"] == "animated":
                end = c
        largest = max([curve for _, curve in clip["index"]] + [-1])
        out.append("clip %d %d" % (max(end, largest + 1), clip["references"]))
        for name in ("pos", "rot", "euler", "order", "scale", "float", "int", "isref"):
            out.append("map %s %s" % (name, " ".join(str(v) for v in maps[name]) if maps[name] else "null"))
    return out


def default_pose(blob):
    """The avatar constant's second field, an 8-byte self-relative offset to its default pose
    {uint32 count, 4 bytes of padding, offset to count xforms of t, q, s (16 bytes each)}."""
    (offset,) = struct.unpack_from("<q", blob, 8)
    pose = 8 + offset
    (count,) = struct.unpack_from("<I", blob, pose)
    (x_offset,) = struct.unpack_from("<q", blob, pose + 8)
    x = pose + 8 + x_offset
    lines = []
    for node in range(count):
        words = struct.unpack_from("<12I", blob, x + 48 * node)
        lines.append(" ".join("%08x" % w for w in words))
    return lines


def main():
    mode, source, target = sys.argv[1:4]
    if mode == "crc":
        with open(source, "rb") as f:
            lines = f.read().split(b"\n")[:-1]
        with open(target, "w") as f:
            f.write("".join("%u\n" % zlib.crc32(line) for line in lines))
        return
    if mode == "pose":
        with open(source, "rb") as f:
            blob = f.read()
        with open(target, "w") as f:
            f.write("".join(line + "\n" for line in default_pose(blob)))
        return
    if mode != "table":
        raise SystemExit("unknown mode " + mode)
    with open(source) as f:
        recipe = json.load(f)
    with open(target, "w") as f:
        f.write("\n".join(model(recipe)) + "\n")


if __name__ == "__main__":
    main()
