#!/usr/bin/python3
"""The texels the cube blur leaves in one mip of a cube, computed apart from the engine.

Reads one line: size level radius scale, then six colours r g b a (0..255) of the faces +X, -X,
+Y, -Y, +Z, -Z of a source cube of `size` whose level above `level` is one colour per face.
Each texel of `level` (side n = size >> level) is the weighted mean of taps across its face:
tap (a, b), a and b half-integers with |a|, |b| <= radius (and at most 2.5), lies at the
texel's direction on the face plane plus (a U + b V) scale / n and weighs
exp(-(a^2 + b^2) / (2 (radius / 2)^2)); a tap past the face's edge reads the face its direction
points at. Texel (i, j) of a face is the direction of OpenGL's cube face layout at
s = (i + 0.5) / n, t = (j + 0.5) / n. Prints the six faces' RGBA bytes, rows from t = 0, as
hexadecimal.
"""
import math
import sys


def direction(face, sc, tc):
    return [
        (1.0, -tc, -sc),
        (-1.0, -tc, sc),
        (sc, 1.0, tc),
        (sc, -1.0, -tc),
        (sc, -tc, 1.0),
        (-sc, -tc, -1.0),
    ][face]


def face_of(d):
    m = [abs(c) for c in d]
    axis = m.index(max(m))
    return axis * 2 + (0 if d[axis] > 0 else 1)


def axes(face):
    axis = face // 2
    if axis == 0:
        return (0.0, 0.0, 1.0), (0.0, 1.0, 0.0)
    if axis == 1:
        return (1.0, 0.0, 0.0), (0.0, 0.0, 1.0)
    return (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)


def main():
    fields = sys.stdin.readline().split()
    size, level = int(fields[0]), int(fields[1])
    radius, scale = float(fields[2]), float(fields[3])
    colours = [tuple(int(v) / 255.0 for v in fields[4 + 4 * f:8 + 4 * f]) for f in range(6)]
    n = max(1, size >> level)
    sigma = max(radius * 0.5, 0.0001)
    taps = [k + 0.5 for k in range(-3, 3) if abs(k + 0.5) <= radius]
    out = bytearray()
    for face in range(6):
        u, v = axes(face)
        for j in range(n):
            for i in range(n):
                centre = direction(face, 2.0 * (i + 0.5) / n - 1.0, 2.0 * (j + 0.5) / n - 1.0)
                total = 0.0
                accumulated = [0.0, 0.0, 0.0, 0.0]
                for a in taps:
                    for b in taps:
                        w = math.exp(-(a * a + b * b) / (2.0 * sigma * sigma))
                        tap = [centre[k] + (a * u[k] + b * v[k]) * scale / n for k in range(3)]
                        colour = colours[face_of(tap)]
                        for k in range(4):
                            accumulated[k] += w * colour[k]
                        total += w
                for k in range(4):
                    out.append(int(math.floor(accumulated[k] / total * 255.0 + 0.5)))
    print(out.hex())


main()
