#!/usr/bin/python3
# A scene drawn by the deferred shading path, ray-cast at pixel centres independently of the
# engine: the picture a camera on rendering path 3 should draw of it with the GL shader kit's
# G-buffer pass and the engine's hidden deferred shading shader. Reads the scene from standard
# input, one item a line (angles as quaternions x y z w; colours as floats, the background as
# bytes):
#   size W H
#   camera px py pz qx qy qz qw fov          (vertical field of view in degrees, looks along +z)
#   background r g b a
#   buffers ldr|hdr normalbits lightbits      (the normals target's and the LDR light buffer's
#                                            bits per channel: 10 for render format 8, else 8)
#   directional qx qy qz qw r g b            (shines along its rotated +z)
#   point px py pz range r g b [mask]        (mask: the layers it lights, all without one)
#   spot px py pz qx qy qz qw range angle r g b  (a cone of full angle degrees about its rotated
#                                            +z, its edge smooth as below)
#   box px py pz qx qy qz qw sx sy sz r g b er eg eb [layer]  (the unit cube of albedo r g b and
#                                            emission er eg eb, back faces culled)
# The G-buffer stores the albedo in 8 bits, the normal as n * 0.5 + 0.5 in the normal bits and
# the emission in the light buffer: as it is in an HDR buffer, as exp2(-emission) in an LDR one.
# Each light adds albedo * term at the stored normal: an HDR buffer sums, an LDR one multiplies
# exp2(-albedo * term) in, rounded to its bits; the final pass reads an LDR buffer back as -log2.
# The light terms are the engine shader's: directional colour * max(0, n . l); point
# colour * max(0, n . l) * max(0, 1 - q), q = d^2 / r^2; spot the point term times
# smoothstep(cos(angle / 2), 1, cos theta), theta the angle off its forward axis (no inner angle).
# Prints the image as hexadecimal RGBA bytes, rows from the bottom, one row a line.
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


def quantize(v, bits):
    top = (1 << bits) - 1
    return round(min(max(v, 0.0), 1.0) * top) / top


def unorm(v):
    return int(round(min(max(v, 0.0), 1.0) * 255.0))


class Box:
    def __init__(self, values):
        self.position = np.array(values[0:3])
        self.rotation = rotation(values[3:7])
        self.scale = np.array(values[7:10])
        self.albedo = np.array(values[10:13])
        self.emission = np.array(values[13:16])
        self.layer = int(values[16]) if len(values) > 16 else 0

    def hit(self, origin, direction):
        back = self.rotation.T
        o = back @ (origin - self.position) / self.scale
        d = back @ direction / self.scale
        near, far, axis = -math.inf, math.inf, -1
        for a in range(3):
            if d[a] == 0.0:
                if abs(o[a]) > 0.5:
                    return None
                continue
            t0, t1 = (-0.5 - o[a]) / d[a], (0.5 - o[a]) / d[a]
            if t0 > t1:
                t0, t1 = t1, t0
            if t0 > near:
                near, axis = t0, a
            far = min(far, t1)
        if near > far or near <= 0.0:
            return None
        n = np.zeros(3)
        n[axis] = -math.copysign(1.0, d[axis])
        world = self.rotation @ (n / self.scale)
        return near, world / np.linalg.norm(world)


def point_term(light, p, n):
    offset = light["position"] - p
    q = float(offset @ offset) / (light["range"] * light["range"])
    atten = max(1.0 - q, 0.0)
    return light["color"] * max(float(n @ (offset / np.linalg.norm(offset))), 0.0) * atten


def smoothstep(edge0, edge1, x):
    t = min(max((x - edge0) / (edge1 - edge0), 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def spot_term(spot, p, n):
    way = p - spot["position"]
    cosine = float(way @ spot["forward"]) / float(np.linalg.norm(way))
    return point_term(spot, p, n) * smoothstep(spot["cos"], 1.0, cosine)


def main():
    boxes, points, spots, suns = [], [], [], []
    mode, normal_bits, light_bits = "ldr", 10, 10
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind = words[0]
        if kind == "buffers":
            mode, normal_bits, light_bits = words[1], int(words[2]), int(words[3])
            continue
        values = [float(w) for w in words[1:]]
        if kind == "size":
            width, height = int(values[0]), int(values[1])
        elif kind == "camera":
            eye, view, fov = np.array(values[0:3]), rotation(values[3:7]), math.radians(values[7])
        elif kind == "background":
            background = [int(v) for v in values[0:4]]
        elif kind == "directional":
            suns.append((-(rotation(values[0:4]) @ np.array([0.0, 0.0, 1.0])), np.array(values[4:7])))
        elif kind == "spot":
            spots.append({"position": np.array(values[0:3]), "forward": rotation(values[3:7]) @ np.array([0.0, 0.0, 1.0]),
                          "range": values[7], "cos": math.cos(math.radians(values[8]) * 0.5), "color": np.array(values[9:12])})
        elif kind == "point":
            mask = int(values[7]) if len(values) > 7 else -1
            points.append({"position": np.array(values[0:3]), "range": values[3], "color": np.array(values[4:7]), "mask": mask})
        elif kind == "box":
            boxes.append(Box(values))
        else:
            sys.exit("unknown line: " + line)

    tangent = math.tan(fov * 0.5)
    aspect = width / height
    rows = []
    for j in range(height):
        row = []
        for i in range(width):
            x = ((i + 0.5) / width * 2.0 - 1.0) * tangent * aspect
            y = ((j + 0.5) / height * 2.0 - 1.0) * tangent
            direction = view @ np.array([x, y, 1.0])
            nearest = None
            for box in boxes:
                hit = box.hit(eye, direction)
                if hit is not None and (nearest is None or hit[0] < nearest[0]):
                    nearest = (hit[0], hit[1], box)
            if nearest is None:
                row.append(bytes(background).hex())
                continue
            depth, n, box = nearest
            p = eye + direction * depth
            stored = np.array([quantize(c * 0.5 + 0.5, normal_bits) * 2.0 - 1.0 for c in n])
            stored = stored / np.linalg.norm(stored)
            albedo = np.array([quantize(c, 8) for c in box.albedo])
            terms = [color * max(float(stored @ l), 0.0) for l, color in suns]
            terms += [point_term(point, p, stored) for point in points if (point["mask"] >> box.layer) & 1]
            terms += [spot_term(spot, p, stored) for spot in spots]
            if mode == "hdr":
                light = box.emission + sum((albedo * term for term in terms), np.zeros(3))
            else:
                buffer = [quantize(2.0 ** -box.emission[c], light_bits) for c in range(3)]
                for term in terms:
                    buffer = [quantize(buffer[c] * 2.0 ** -(albedo[c] * term[c]), light_bits) for c in range(3)]
                light = np.array([-math.log2(max(b, 1.0e-6)) for b in buffer])
            row.append(bytes([unorm(c) for c in light] + [255]).hex())
        rows.append("".join(row))
    print("\n".join(rows))


main()
