#!/usr/bin/python3
# The sky sphere built in double precision from its description, independently of the engine:
# an octahedron, three subdivisions, horizon passes at 0.5 and 0.25. Prints the triangle count,
# then one vertex per line ("x y z"), in drawing order.
import math


def normalised(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / length, v[1] / length, v[2] / length)


def middle(a, b):
    return normalised(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2))


def distance(a, b):
    return math.sqrt(sum((a[i] - b[i]) ** 2 for i in range(3)))


UP, DOWN = (0, 1, 0), (0, -1, 0)
RIGHT, LEFT = (1, 0, 0), (-1, 0, 0)
FRONT, BACK = (0, 0, 1), (0, 0, -1)
triangles = [
    (UP, BACK, RIGHT), (UP, RIGHT, FRONT), (UP, FRONT, LEFT), (UP, LEFT, BACK),
    (DOWN, RIGHT, BACK), (DOWN, FRONT, RIGHT), (DOWN, LEFT, FRONT), (DOWN, BACK, LEFT),
]
triangles = [tuple(normalised(p) for p in t) for t in triangles]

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
        d01, d12, d20 = abs(p1[1] - p0[1]), abs(p1[1] - p2[1]), abs(p2[1] - p0[1])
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
        print("%.9f %.9f %.9f" % p)
