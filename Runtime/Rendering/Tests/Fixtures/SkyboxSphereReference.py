#!/usr/bin/python3
# The sky sphere built from its description, independently of the engine: an octahedron, three
# subdivisions, horizon passes at 0.5 and 0.25. Single precision throughout: every operation is
# rounded to a 32-bit float, as the engine's float arithmetic rounds it, so that the ties of the
# horizon passes fall the same way. Prints the triangle count, then one vertex per line
# ("x y z", digits enough to give back the float exactly), in drawing order.
import math
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def length(v):
    dot = f32(f32(f32(v[0] * v[0]) + f32(v[1] * v[1])) + f32(v[2] * v[2]))
    return f32(math.sqrt(dot))


def normalised(v):
    n = length(v)
    return (f32(v[0] / n), f32(v[1] / n), f32(v[2] / n))


def middle(a, b):
    return normalised(tuple(f32(f32(a[i] + b[i]) * 0.5) for i in range(3)))


def distance(a, b):
    return length(tuple(f32(a[i] - b[i]) for i in range(3)))


UP, DOWN = (0, 1, 0), (0, -1, 0)
RIGHT, LEFT = (1, 0, 0), (-1, 0, 0)
FRONT, BACK = (0, 0, 1), (0, 0, -1)
triangles = [
    (UP, BACK, RIGHT), (UP, RIGHT, FRONT), (UP, FRONT, LEFT), (UP, LEFT, BACK),
    (DOWN, RIGHT, BACK), (DOWN, FRONT, RIGHT), (DOWN, LEFT, FRONT), (DOWN, BACK, LEFT),
]
triangles = [tuple(normalised(tuple(float(c) for c in p)) for p in t) for t in triangles]

for _ in range(3):
    finer = []
    for a, b, c in triangles:
        ab, bc, ca = middle(a, b), middle(b, c), middle(c, a)
        finer += [(a, ab, ca), (ab, b, bc), (bc, ca, ab), (c, ca, bc)]
    triangles = finer

for limit in (0.5, 0.25):
    refined = []
    for p0, p1, p2 in triangles:
        if max(abs(p0[1]), abs(p1[1]), abs(p2[1])) > limit:
            refined.append((p0, p1, p2))
            continue
        d01, d12, d20 = abs(f32(p1[1] - p0[1])), abs(f32(p1[1] - p2[1])), abs(f32(p2[1] - p0[1]))
        if d01 < d12 and d01 < d20:
            h, l, g = p2, p0, p1
        elif d01 > d12 and d20 > d12:
            h, l, g = p0, p1, p2
        else:
            h, l, g = p1, p2, p0
        ml, mg = middle(h, l), middle(h, g)
        refined.append((h, ml, mg))
        if distance(mg, l) > distance(ml, g):
            refined += [(ml, l, g), (mg, ml, g)]
        else:
            refined += [(mg, ml, l), (mg, l, g)]
    triangles = refined

print(len(triangles))
for t in triangles:
    for p in t:
        print("%.9g %.9g %.9g" % p)
