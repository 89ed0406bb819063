#!/usr/bin/env python3
"""An independent float32 model of the wind that wind zones make on a box, written from the rules
of the zones (the pulse over time and the box centre's phase, directional zones along their
normalised forward axis, spherical zones fading as 1 - squared distance / radius^2 toward a point
three quarters up the box, direction sums per mode without pulse or fading).

    wind_zone_reference.py <input> [nophase]
        input: blocks of
            "scene <zone count>"
            one line per zone: mode position(3) forward(3) radius main turbulence magnitude frequency
            one line per query: "query" time centre(3) extent(3)
            "end"
        floats as the hex of their bits (8 digits), the mode as a decimal integer.
        output: one line per query: force xyz, turbulence, then the direction sums for modes 0, 1
            and 2 (3 each): 13 hex floats.
        nophase drops the 0.1 x centre.x term of the phase (the negative control).
"""
import ctypes
import struct
import sys

import numpy as np

F = np.float32
PI = F(3.1415927)


def from_hex(text):
    return F(struct.unpack("<f", struct.pack("<I", int(text, 16)))[0])


def to_hex(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(F(value))))[0]


# The C library's single-precision cosine (the engine's float cos calls it; NumPy's own float32
# cosine may differ from it by an ulp, which a sum of zones can grow).
_LIBM = ctypes.CDLL("libm.so.6")
_LIBM.cosf.restype = ctypes.c_float
_LIBM.cosf.argtypes = [ctypes.c_float]


def cos32(x):
    return F(_LIBM.cosf(float(x)))


def unit(v):
    length = np.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    if not np.isfinite(length) or not length > F(0):
        return None
    return [v[0] / length, v[1] / length, v[2] / length]


def pulse(zone, centre, t, with_phase):
    phase = t * PI * zone["frequency"]
    if with_phase:
        phase = phase + F(0.1) * centre[0]
    phase = phase + F(0.1) * centre[2]
    total = cos32(phase) + cos32(F(0.375) * phase) + cos32(F(0.05) * phase)
    return total * F(0.333) * zone["magnitude"] + F(1)


def sphere(zone, centre, extent):
    p = zone["position"]
    squared = F(0)
    for axis in range(3):
        outside = np.abs(p[axis] - centre[axis]) - extent[axis]
        if not outside > F(0):
            outside = F(0)
        squared = squared + outside * outside
    with np.errstate(divide="ignore", invalid="ignore"):
        fade = F(1) - squared / (zone["radius"] * zone["radius"])
    if not fade > F(0):
        return None, None
    target = [centre[0], centre[1] + ((centre[1] + extent[1]) - (centre[1] - extent[1])) * F(0.25), centre[2]]
    direction = unit([target[i] - p[i] for i in range(3)])
    if direction is None:
        return None, None
    return fade, direction


def force(zones, centre, extent, t, with_phase):
    total = [F(0), F(0), F(0), F(0)]
    for zone in zones:
        strength = pulse(zone, centre, t, with_phase)
        if zone["mode"] == 0:
            direction = unit(zone["forward"])
            if direction is None:
                continue
        else:
            fade, direction = sphere(zone, centre, extent)
            if direction is None:
                continue
            strength = strength * fade
        for axis in range(3):
            total[axis] = total[axis] + direction[axis] * zone["main"] * strength
        total[3] = total[3] + zone["turbulence"] * strength
    return total


def direction_sum(zones, centre, extent, mode):
    total = [F(0), F(0), F(0)]
    for zone in zones:
        if zone["mode"] != mode:
            continue
        if zone["mode"] == 0:
            direction = unit(zone["forward"])
        else:
            _, direction = sphere(zone, centre, extent)
        if direction is None:
            continue
        for axis in range(3):
            total[axis] = total[axis] + direction[axis] * zone["main"]
    return total


def main():
    with_phase = not (len(sys.argv) > 2 and sys.argv[2] == "nophase")
    lines = open(sys.argv[1]).read().split("\n")
    out = []
    zones = []
    reading = 0
    for line in lines:
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "scene":
            zones = []
            reading = int(fields[1])
        elif reading > 0:
            values = [from_hex(f) for f in fields[1:]]
            zones.append({"mode": int(fields[0]), "position": values[0:3], "forward": values[3:6], "radius": values[6],
                          "main": values[7], "turbulence": values[8], "magnitude": values[9], "frequency": values[10]})
            reading -= 1
        elif fields[0] == "query":
            values = [from_hex(f) for f in fields[1:]]
            t, centre, extent = values[0], values[1:4], values[4:7]
            row = force(zones, centre, extent, t, with_phase)
            for mode in (0, 1, 2):
                row += direction_sum(zones, centre, extent, mode)
            out.append(" ".join(to_hex(v) for v in row))
    print("\n".join(out))


if __name__ == "__main__":
    with np.errstate(over="ignore"):
        main()
