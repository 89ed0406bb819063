#!/usr/bin/python3
# A skinned ribbon ray-cast at pixel centres, independently of the engine: each vertex is moved
# by the blend of its bones' world matrices times the inverse of their bind-time matrices, the
# triangles are intersected with the camera's rays and an unlit colour is written where one is
# hit. Pixels whose centre lies within 0.02 pixel of a triangle edge get alpha 0: the rasterizer
# may decide them either way, and the test takes its own pixel there.
# Reads from standard input, one item a line:
#   size W H
#   camera px py pz fov                 (vertical field of view in degrees, looks along +z)
#   background r g b a                  (bytes)
#   color r g b                         (floats)
#   rig px py pz                        (the parent of the bones)
#   bone bx by bz px py pz degrees      (bind-time position in the mesh's space; now at p under
#                                        the rig, turned by degrees about z)
#   vertex x y z w0 w1                  (position in the mesh's space, weights of bones 0 and 1)
#   triangle a b c
# Prints the image as hexadecimal RGBA bytes, rows from the bottom, one row a line.
import math
import sys

import numpy as np


def translate(p):
    m = np.identity(4)
    m[0:3, 3] = p
    return m


def turn_z(degrees):
    a = math.radians(degrees)
    m = np.identity(4)
    m[0, 0], m[0, 1], m[1, 0], m[1, 1] = math.cos(a), -math.sin(a), math.sin(a), math.cos(a)
    return m


def main():
    bones, vertices, triangles = [], [], []
    rig = np.zeros(3)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind, values = words[0], [float(w) for w in words[1:]]
        if kind == "size":
            width, height = int(values[0]), int(values[1])
        elif kind == "camera":
            eye, fov = np.array(values[0:3]), math.radians(values[3])
        elif kind == "background":
            background = [int(v) for v in values[0:4]]
        elif kind == "color":
            color = [int(round(min(max(c, 0.0), 1.0) * 255.0)) for c in values[0:3]] + [255]
        elif kind == "rig":
            rig = np.array(values[0:3])
        elif kind == "bone":
            bind = translate(np.array(values[0:3]))
            world = translate(rig) @ translate(np.array(values[3:6])) @ turn_z(values[6])
            bones.append(world @ np.linalg.inv(bind))
        elif kind == "vertex":
            vertices.append((np.array(values[0:3] + [1.0]), values[3:5]))
        elif kind == "triangle":
            triangles.append([int(v) for v in values[0:3]])
        else:
            sys.exit("unknown line: " + line)

    skinned = []
    for position, weights in vertices:
        blend = sum(w * bone for w, bone in zip(weights, bones))
        skinned.append((blend @ position)[0:3])

    tangent = math.tan(fov * 0.5)
    aspect = width / height
    # Each triangle projected to pixel coordinates on the plane z = 1 in front of the camera.
    def to_pixels(p):
        d = p - eye
        x = d[0] / d[2] / (tangent * aspect)
        y = d[1] / d[2] / tangent
        return np.array([(x + 1.0) * 0.5 * width, (y + 1.0) * 0.5 * height])

    projected = [[to_pixels(skinned[i]) for i in t] for t in triangles]

    def edge(a, b, px, py):
        return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])

    # Every pixel centre at once: the same float64 operations, element by element, as one
    # centre at a time.
    px, py = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    inside = np.zeros((height, width), dtype=bool)
    ambiguous = np.zeros((height, width), dtype=bool)
    for a, b, c in projected:
        area = edge(a, b, c[0], c[1])
        if abs(area) < 1e-12:
            continue
        values = [edge(b, c, px, py) / area, edge(c, a, px, py) / area, edge(a, b, px, py) / area]
        lengths = [np.linalg.norm(c - b), np.linalg.norm(a - c), np.linalg.norm(b - a)]
        # Signed distances (in pixels) of the centres from the three edges.
        distances = [v * abs(area) / l for v, l in zip(values, lengths)]
        clear = (distances[0] > 0.02) & (distances[1] > 0.02) & (distances[2] > 0.02)
        near = (distances[0] > -0.02) & (distances[1] > -0.02) & (distances[2] > -0.02)
        inside |= clear
        ambiguous |= near & ~clear
    pixels = np.empty((height, width, 4), dtype=np.uint8)
    pixels[:, :] = background
    pixels[inside] = color
    pixels[..., 3][ambiguous & ~inside] = 0
    print("\n".join(pixels[j].tobytes().hex() for j in range(height)))


main()
