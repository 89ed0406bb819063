#!/usr/bin/python3
# A sphere lit by light probes, ray-cast at pixel centres independently of the engine: the
# picture a camera of the built-in forward path should draw of it. Reads the scene from
# standard input, one item a line (quaternions x y z w, colours as floats, the background as
# bytes):
#   size W H
#   camera px py pz qx qy qz qw fov          (vertical field of view in degrees, looks along +z)
#   background r g b a
#   sphere cx cy cz radius r g b             (albedo)
#   probe px py pz c0 ... c26                (a probe's position and its 27 coefficients, red
#                                             0-8, green 9-17, blue 18-26)
# Exactly four probes, whose tetrahedron holds the sphere's centre: their barycentric weights
# at the centre are solved here, the coefficients blended with them, and a surface point of
# normal (x, y, z) shows albedo x max(0, c0 + c1 y + c2 z + c3 x + c4 xy + c5 yz +
# c6 (3 z^2 - 1) + c7 xz + c8 (x^2 - y^2)) per channel, stored as 8 bits. Pixels whose ray
# passes within 4% of the radius of the rim, where the drawn mesh's facets decide, get alpha 0
# (not compared). Prints the image as hexadecimal RGBA bytes, rows from the bottom.
import math
import sys

import numpy as np


def rotation(q):
    x, y, z, w = q
    n = math.sqrt(x * x + y * y + z * z + w * w)
    x, y, z, w = x / n, y / n, z / n, w / n
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def unorm(v):
    return int(round(min(max(v, 0.0), 1.0) * 255.0))


def basis(n):
    x, y, z = n
    return np.array([1.0, y, z, x, x * y, y * z, 3.0 * z * z - 1.0, x * z, x * x - y * y])


def main():
    probes = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind, values = words[0], [float(w) for w in words[1:]]
        if kind == "size":
            width, height = int(values[0]), int(values[1])
        elif kind == "camera":
            eye, view, fov = np.array(values[0:3]), rotation(values[3:7]), math.radians(values[7])
        elif kind == "background":
            background = [int(v) for v in values[0:4]]
        elif kind == "sphere":
            centre, radius, albedo = np.array(values[0:3]), values[3], np.array(values[4:7])
        elif kind == "probe":
            probes.append((np.array(values[0:3]), np.array(values[3:30]).reshape(3, 9)))
        else:
            sys.exit("unknown line: " + line)
    if len(probes) != 4:
        sys.exit("four probes are needed")

    # centre = sum w_i P_i with sum w_i = 1.
    system = np.vstack([np.array([p for p, _ in probes]).T, np.ones(4)])
    weights = np.linalg.solve(system, np.append(centre, 1.0))
    if np.any(weights < 0.0):
        sys.exit("the sphere's centre is outside the probes' tetrahedron: %s" % weights)
    blended = sum(w * c for w, (_, c) in zip(weights, probes))

    tangent = math.tan(fov * 0.5)
    aspect = width / height
    rows = []
    for j in range(height):
        row = []
        for i in range(width):
            x = ((i + 0.5) / width * 2.0 - 1.0) * tangent * aspect
            y = ((j + 0.5) / height * 2.0 - 1.0) * tangent
            direction = view @ np.array([x, y, 1.0])
            direction = direction / np.linalg.norm(direction)
            to_centre = centre - eye
            along = float(to_centre @ direction)
            miss = math.sqrt(max(float(to_centre @ to_centre) - along * along, 0.0))
            if abs(miss - radius) < 0.04 * radius:
                pixel = [0, 0, 0, 0]
            elif miss > radius:
                pixel = list(background)
            else:
                t = along - math.sqrt(radius * radius - miss * miss)
                n = (eye + direction * t - centre) / radius
                value = blended @ basis(n)
                pixel = [unorm(albedo[c] * max(value[c], 0.0)) for c in range(3)] + [255]
            row.append(bytes(pixel).hex())
        rows.append("".join(row))
    print("\n".join(rows))


if __name__ == "__main__":
    main()
