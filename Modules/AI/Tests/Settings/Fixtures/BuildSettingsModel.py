#!/usr/bin/env python3
"""A NumPy float32 transcription of the validation rules of the navigation build settings.

    BuildSettingsModel.py <input file>

Each input line is one case: a name, then the thirteen 4-byte fields in record order (agentTypeID,
agentRadius, agentHeight, agentSlope, agentClimb, ledgeDropHeight, maxJumpAcrossDistance,
minRegionArea, manualCellSize, cellSize, manualTileSize, tileSize, accuratePlacement) and the
vertical extent of the build box. For every case it prints "F" and the validated fields as
32-bit hexadecimal words, one "M" line per message (newlines written as \\n) and "E".

A field that is not finite (radius, height, slope, climb, manual cell size) takes its default,
with its rule's message where the rule has one (the climb's message speaks of its clamp only).
"""

import sys

import numpy as np

f32 = np.float32
PI = f32(3.1415927)
DEFAULTS = {"radius": f32(0.5), "height": f32(2.0), "slope": f32(45.0), "climb": f32(0.4), "cell": f32(1.0) / f32(6.0)}


def trunc(value):
    value = float(value)
    if value != value:
        return 0
    return max(-(2 ** 31), min(2 ** 31 - 1, int(value)))


def validate(record, extent_y):
    given = dict(record)
    s = dict(record)
    messages = []
    skip = False
    finite = np.isfinite(s["radius"])
    if not finite:
        s["radius"] = DEFAULTS["radius"]
    if s["manual_cell"] == 0:
        if not finite:
            messages.append("The agent radius you've set is really small, this can slow down the build.\nIf you intended to allow the agent to move close to the borders and walls, please adjust voxel size in to ensure correct bake.")
        elif s["radius"] < f32(0.05):
            s["radius"] = f32(0.05)
            messages.append("The agent radius you've set is really small, this can slow down the build.\nIf you intended to allow the agent to move close to the borders and walls, please adjust voxel size in to ensure correct bake.")
            skip = True
    elif not finite or s["radius"] < f32(0):
        if finite:
            s["radius"] = f32(0)
        messages.append("The agent radius must be larger than 0.")

    if not np.isfinite(s["height"]):
        s["height"] = DEFAULTS["height"]
        messages.append("The agent height must be larger than zero.")
    elif s["height"] < f32(0.001):
        s["height"] = f32(0.001)
        messages.append("The agent height must be larger than zero.")

    if not np.isfinite(s["slope"]):
        s["slope"] = DEFAULTS["slope"]
        messages.append("The agent max slope must be larger than zero.")
    elif s["slope"] < f32(0):
        s["slope"] = f32(0)
        messages.append("The agent max slope must be larger than zero.")
    elif s["slope"] > f32(60):
        messages.append("The maximum slope should be set to less than %.1f degrees to prevent NavMesh build artifacts on slopes." % 60.0)

    if not np.isfinite(s["climb"]):
        s["climb"] = DEFAULTS["climb"]
    if not (s["climb"] < s["height"]):
        messages.append("Step height should be less than agent height.\nClamping step height to %.1f internally when baking." % float(s["height"]))
        s["climb"] = f32(s["height"] - f32(2.0 ** -23))

    if s["manual_cell"] == 0:
        s["cell"] = f32(f32(2) * s["radius"]) / f32(6)
    else:
        if not np.isfinite(s["cell"]):
            s["cell"] = DEFAULTS["cell"]
            messages.append("The voxel size must be larger than %.4f." % float(f32(0.01)))
        elif s["cell"] < f32(0.01):
            s["cell"] = f32(0.01)
            messages.append("The voxel size must be larger than %.4f." % float(f32(0.01)))
        r = s["radius"] / s["cell"] if s["cell"] > f32(0) else f32(0)
        if trunc(np.floor(s["height"] / (s["cell"] * f32(0.5)))) > 250:
            messages.append("The number of voxels per agent height is too high. This will reduce the accuracy of the navmesh. Consider using voxel size of at least %.4f." % float(s["height"] / f32(250) * f32(2)))
        if r < f32(1):
            messages.append("The number of voxels per agent radius is too small. The agent may not avoid walls and ledges properly. Consider using a voxel size less than %.4f (2 voxels per agent radius)." % float(s["radius"] * f32(0.5)))
        elif r > f32(8):
            messages.append("The number of voxels per agent radius is too high. It can cause excessive build times. Consider using voxel size closer to %.4f (8 voxels per radius)." % float(s["radius"] * f32(0.125)))

    if s["manual_tile"] == 0:
        s["tile"] = 256
    elif s["tile"] < 16 or s["tile"] > 1024:
        s["tile"] = 16 if s["tile"] < 16 else 1024
        messages.append("Tile size must be in range %d - %d." % (16, 1024))

    if not skip:
        cs = s["cell"]
        ch = f32(cs * f32(0.5))
        c = trunc(np.ceil(s["climb"] / ch))
        slope_radians = f32(f32(s["slope"] / f32(180)) * PI)
        sc = trunc(np.ceil(f32(f32(f32(np.tan(slope_radians)) * cs) * f32(2)) / ch))
        if c < sc:
            rise = f32(f32(c) * ch)
            advised_slope = f32(f32(np.arctan(rise / f32(f32(2) * cs))) / PI) * f32(180)
            advised_climb = f32(sc - 1) * ch
            messages.append("Step Height conflicts with Max Slope. This makes some slopes unwalkable.\nConsider decreasing Max Slope to < %.3f degrees.\nOr, increase Step Height to > %.3f." % (float(advised_slope), float(advised_climb)))
        if trunc(np.ceil(f32(s["height"] + s["climb"]) / ch)) > 255:
            advised = f32(f32(given["climb"] + given["height"]) / f32(255)) * f32(2)
            messages.append("The NavMesh may not be generated properly as the ratio between Agent size and voxel size is large. Try setting voxel size to larger than %.3f." % float(advised))
        if trunc(np.ceil(f32(f32(2) * extent_y) / ch)) >= 65535:
            messages.append("The NavMesh may not be generated properly as the vertical dimension of your Scene is too large. Try limiting the vertical size to less than %.1f." % float(np.floor(ch * f32(65535))))
    return s, messages


def bits(value):
    return "%08x" % int(np.array([value], dtype=np.float32).view(np.uint32)[0])


def word(value):
    return "%08x" % (int(value) & 0xFFFFFFFF)


NAMES = ["id", "radius", "height", "slope", "climb", "ledge", "jump", "region", "manual_cell", "cell", "manual_tile", "tile", "accurate"]
INTS = {"id", "manual_cell", "manual_tile", "tile", "accurate"}

with np.errstate(all="ignore"):
    for line in open(sys.argv[1]):
        parts = line.split()
        if not parts:
            continue
        record = {}
        for name, text in zip(NAMES, parts[1:14]):
            record[name] = int(text) if name in INTS else f32(text)
        validated, messages = validate(record, f32(parts[14]))
        print("F " + " ".join(word(validated[n]) if n in INTS else bits(validated[n]) for n in NAMES))
        for message in messages:
            print("M " + message.replace("\n", "\\n"))
        print("E")
