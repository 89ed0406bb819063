#!/usr/bin/python3
# A forward-lit scene ray-cast at pixel centres, independently of the engine: the picture a
# camera of the built-in forward path should draw of it with the GL shader kit's programs.
# Reads the scene from standard input, one item a line (angles as quaternions x y z w; colours
# as floats, the background as bytes):
#   size W H
#   camera px py pz qx qy qz qw fov          (vertical field of view in degrees, looks along +z)
#   background r g b a
#   ambient r g b                            (flat ambient, made linear with the sRGB curve)
#   directional qx qy qz qw r g b            (shines along its rotated +z)
#   point px py pz range r g b [mask]       (mask: the layers it lights, all without one)
#   spot px py pz qx qy qz qw range angle r g b  (deferred only: the deferred point term times
#                                            smoothstep(cos(angle / 2), 1, cos theta), theta the angle
#                                            off its rotated +z: no inner angle is set)
#   box px py pz qx qy qz qw sx sy sz r g b [layer]  (the unit cube, lit, back faces culled)
#   deferred ldr|hdr                         (drawn by the legacy deferred lighting path)
#   blend px py pz qx qy qz qw sx sy sz r g b a n x1 y1 z1 ... xn yn zn
#       (a convex polygon in its xy plane, counter-clockwise, facing -z: unlit _Color blended
#       by source alpha over what is behind it, no depth writes, back faces culled)
# A lit surface shows albedo * (ambient + directional term) from the base pass, then each point
# light's term added by its own pass, every pass clamped and stored as 8 bits, as the frame
# buffer keeps them; the light terms are the kit's (Tools/TestSupport/GL/GLShaderKit.h).
# Transparent polygons in front of the opaque surface are blended far to near.
# On the legacy deferred path every light (the directional one too) is summed in a light buffer
# at the normal the base pass stored in 8 bits (n * 0.5 + 0.5) for the layers it lights: an HDR
# buffer holds the sum, an LDR one exp2(-term) of each light multiplied in and rounded to 8 bits,
# read back as -log2; the final pass draws albedo * (ambient + light) at the mesh normal. The
# deferred lights fall off as the engine's hidden shaders do (Tools/BuiltinShaders/
# LightFalloffShaderPart.h): colour * max(0, n . l) * max(0, 1 - d^2 / r^2).
# Prints the image
# as hexadecimal RGBA bytes, rows from the bottom, one row a line.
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


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def unorm(v):
    return int(round(min(max(v, 0.0), 1.0) * 255.0))


class Placed:
    def __init__(self, values):
        self.position = np.array(values[0:3])
        self.rotation = rotation(values[3:7])
        self.scale = np.array(values[7:10])

    def to_local(self, origin, direction):
        back = self.rotation.T
        return back @ (origin - self.position) / self.scale, back @ direction / self.scale

    def normal_to_world(self, n):
        # The inverse transpose of rotation * scale.
        world = self.rotation @ (n / self.scale)
        return world / np.linalg.norm(world)


def hit_box(box, origin, direction):
    o, d = box.to_local(origin, direction)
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
    return near, box.normal_to_world(n)


def hit_polygon(polygon, origin, direction):
    o, d = polygon.to_local(origin, direction)
    # Only its front, seen from -z.
    if d[2] <= 0.0:
        return None
    t = -o[2] / d[2]
    if t <= 0.0:
        return None
    p = o + d * t
    corners = polygon.corners
    for i in range(len(corners)):
        a, b = corners[i], corners[(i + 1) % len(corners)]
        if (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) < 0.0:
            return None
    return t, polygon.normal_to_world(np.array([0.0, 0.0, -1.0]))


def point_term(light, p, n):
    offset = light["position"] - p
    q = float(offset @ offset) / (light["range"] * light["range"])
    atten = max(1.0 - q, 0.0) / (1.0 + 25.0 * q)
    l = offset / np.linalg.norm(offset)
    return light["color"] * max(float(n @ l), 0.0) * atten


def smoothstep(edge0, edge1, x):
    t = min(max((x - edge0) / (edge1 - edge0), 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def deferred_point_term(light, p, n):
    offset = light["position"] - p
    q = float(offset @ offset) / (light["range"] * light["range"])
    l = offset / np.linalg.norm(offset)
    return light["color"] * max(float(n @ l), 0.0) * max(1.0 - q, 0.0)


def spot_term(spot, p, n):
    way = p - spot["position"]
    cosine = float(way @ spot["forward"]) / float(np.linalg.norm(way))
    return deferred_point_term(spot, p, n) * smoothstep(spot["cos"], 1.0, cosine)


def deferred_pixel(mode, box, ambient, sun, points, spots, p, n):
    stored_normal = np.array([unorm(c * 0.5 + 0.5) / 255.0 * 2.0 - 1.0 for c in n])
    stored_normal = stored_normal / np.linalg.norm(stored_normal)
    terms = []
    if sun is not None:
        terms.append(sun[1] * max(float(stored_normal @ sun[0]), 0.0))
    for point in points:
        if (point["mask"] >> box.layer) & 1:
            terms.append(deferred_point_term(point, p, stored_normal))
    for spot in spots:
        terms.append(spot_term(spot, p, stored_normal))
    if mode == "hdr":
        light = sum(terms, np.zeros(3))
    else:
        buffer = [255, 255, 255]
        for term in terms:
            buffer = [int(round(buffer[c] * 2.0 ** -term[c])) for c in range(3)]
        light = np.array([-math.log2(max(b / 255.0, 1.0 / 65536.0)) for b in buffer])
    return [unorm(box.albedo[c] * (ambient[c] + light[c])) for c in range(3)] + [255]


def main():
    boxes, blends, points, spots = [], [], [], []
    deferred = None
    ambient = np.zeros(3)
    sun = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind = words[0]
        if kind == "deferred":
            deferred = words[1]
            continue
        values = [float(w) for w in words[1:]]
        if kind == "size":
            width, height = int(values[0]), int(values[1])
        elif kind == "camera":
            eye, view, fov = np.array(values[0:3]), rotation(values[3:7]), math.radians(values[7])
        elif kind == "background":
            background = [int(v) for v in values[0:4]]
        elif kind == "ambient":
            ambient = np.array([srgb_to_linear(c) for c in values[0:3]])
        elif kind == "directional":
            sun = (-(rotation(values[0:4]) @ np.array([0.0, 0.0, 1.0])), np.array(values[4:7]))
        elif kind == "spot":
            spots.append({"position": np.array(values[0:3]), "forward": rotation(values[3:7]) @ np.array([0.0, 0.0, 1.0]),
                          "range": values[7], "cos": math.cos(math.radians(values[8]) * 0.5), "color": np.array(values[9:12]),
                          "mask": -1})
        elif kind == "point":
            mask = int(values[7]) if len(values) > 7 else -1
            points.append({"position": np.array(values[0:3]), "range": values[3], "color": np.array(values[4:7]), "mask": mask})
        elif kind == "box":
            box = Placed(values)
            box.albedo = np.array(values[10:13])
            box.layer = int(values[13]) if len(values) > 13 else 0
            boxes.append(box)
        elif kind == "blend":
            polygon = Placed(values)
            polygon.color = values[10:14]
            count = int(values[14])
            polygon.corners = [values[15 + 3 * i:18 + 3 * i] for i in range(count)]
            blends.append(polygon)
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
                hit = hit_box(box, eye, direction)
                if hit is not None and (nearest is None or hit[0] < nearest[0]):
                    nearest = (hit[0], hit[1], box)
            pixel = list(background)
            depth = math.inf
            if nearest is not None:
                depth, n, box = nearest
                p = eye + direction * depth
                light = ambient.copy()
                if sun is not None:
                    light = light + sun[1] * max(float(n @ sun[0]), 0.0)
                if deferred is not None:
                    pixel = deferred_pixel(deferred, box, ambient, sun, points, spots, p, n)
                    points_left = []
                else:
                    pixel = [unorm(box.albedo[c] * light[c]) for c in range(3)] + [255]
                    points_left = points
                for point in points_left:
                    add = box.albedo * point_term(point, p, n)
                    pixel = [unorm(pixel[c] / 255.0 + min(max(add[c], 0.0), 1.0)) for c in range(3)] + [255]
            layers = []
            for polygon in blends:
                hit = hit_polygon(polygon, eye, direction)
                if hit is not None and hit[0] <= depth:
                    layers.append((hit[0], polygon.color))
            for _, color in sorted(layers, key=lambda layer: -layer[0]):
                a = color[3]
                pixel = [unorm(color[c] * a + pixel[c] / 255.0 * (1.0 - a)) for c in range(3)] + [unorm(a * a + pixel[3] / 255.0 * (1.0 - a))]
            row.append(bytes(pixel).hex())
        rows.append("".join(row))
    print("\n".join(rows))


main()
