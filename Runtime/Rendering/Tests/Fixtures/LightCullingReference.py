#!/usr/bin/python3
"""Reference light culling for the light culling tests, written apart from the engine code.

Input (a text file, whitespace separated, one record per line):
    eyes E
    clip M00 M01 ... M33          (E lines, row-major world-to-clip matrices, one per eye)
    camera px py pz dx dy dz near (camera position, view direction, projection near)
    plane nx ny nz w              (the culling planes)
    light kind px py pz range angle L00 ... L33   (kind 0 spot, 2 point; row-major local-to-world)
Output, one line per light in input order:
    class distance weight mask x0 y0 w0 h0 [x1 y1 w1 h1]
with class V (the sphere reaches the view), N (within twice its radius) or C (culled).
"""
import sys

import numpy as np

f32 = np.float32


def read(path):
    eyes, clips, camera, planes, lights = 1, [], None, [], []
    with open(path) as handle:
        for line in handle:
            words = line.split()
            if not words:
                continue
            key, values = words[0], [float(v) for v in words[1:]]
            if key == "eyes":
                eyes = int(values[0])
            elif key == "clip":
                clips.append(np.array(values, dtype=f32).reshape(4, 4))
            elif key == "camera":
                camera = np.array(values, dtype=f32)
            elif key == "plane":
                planes.append(np.array(values, dtype=f32))
            elif key == "light":
                lights.append(values)
    return eyes, clips, camera, planes, lights


def outside_distance(point, planes):
    values = [float(np.dot(p[:3], point) + p[3]) for p in planes]
    negative = [v for v in values if v < 0.0]
    return 0.0 if not negative else min(-v for v in negative)


def hull(kind, position, size, matrix):
    if kind == 0:
        side = size[1]
        far = [matrix @ np.array([sx * side, sy * side, size[0], 1.0], dtype=f32) for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
        far = [p[:3] for p in far]
        faces = [far]
        for i in range(4):
            faces.append([position, far[i], far[(i + 1) % 4]])
        return faces
    r = size[0]
    corners = {}
    for i in range(8):
        corners[i] = position + np.array([r if i & 1 else -r, r if i & 2 else -r, r if i & 4 else -r], dtype=f32)
    quads = [(0, 1, 3, 2), (4, 5, 7, 6), (0, 1, 5, 4), (2, 3, 7, 6), (0, 2, 6, 4), (1, 3, 7, 5)]
    return [[corners[i] for i in quad] for quad in quads]


def clip(polygon, normal, distance):
    out = []
    n = len(polygon)
    for i in range(n):
        a, b = polygon[i], polygon[(i + 1) % n]
        da, db = float(np.dot(normal, a) + distance), float(np.dot(normal, b) + distance)
        if da >= 0.0:
            out.append(a)
        if (da >= 0.0) != (db >= 0.0):
            out.append(a + (b - a) * f32(da / (da - db)))
    return out


def rectangle(polygons, matrix):
    points = [p for polygon in polygons for p in polygon]
    xs, ys = [], []
    for p in points:
        h = matrix @ np.array([p[0], p[1], p[2], 1.0], dtype=f32)
        if abs(h[3]) <= 1e-7:
            xs.append(0.0)
            ys.append(0.0)
        else:
            xs.append(float(h[0] / h[3]))
            ys.append(float(h[1] / h[3]))
    if not xs:
        return None
    lo_x, hi_x = np.clip(min(xs), -1, 1), np.clip(max(xs), -1, 1)
    lo_y, hi_y = np.clip(min(ys), -1, 1), np.clip(max(ys), -1, 1)
    if hi_x <= lo_x or hi_y <= lo_y:
        return None
    return [(lo_x + 1) / 2, (lo_y + 1) / 2, (hi_x - lo_x) / 2, (hi_y - lo_y) / 2]


def main():
    eyes, clips, camera, planes, lights = read(sys.argv[1])
    view = camera[3:6]
    near_point = camera[0:3] + view * camera[6]
    for values in lights:
        kind = int(values[0])
        position = np.array(values[1:4], dtype=f32)
        light_range, angle = f32(values[4]), f32(values[5])
        matrix = np.array(values[6:22], dtype=f32).reshape(4, 4)
        half = np.radians(np.float64(angle) / 2.0)
        if kind == 0:
            radius = light_range / np.cos(half)
            size = (light_range, light_range * np.tan(half))
        else:
            radius = light_range
            size = (light_range,)
        d = outside_distance(position, planes)
        words = []
        if d < radius:
            distance = float(-np.dot(view, near_point))
            distance -= (float(light_range) + abs(distance)) * 0.0001
            polygons = [clip(polygon, view, distance) for polygon in hull(kind, position, size, matrix)]
            mask, rects = 0, []
            for e in range(eyes):
                rect = rectangle(polygons, clips[e])
                if rect is None:
                    rects += [0.0, 0.0, 0.0, 0.0]
                else:
                    mask |= 1 << e
                    rects += rect
            words = ["V", d, 1.0, mask] + rects
        elif d < 2 * radius:
            words = ["N", d, 1.0 - (d - radius) / radius, 0] + [0.0] * (4 * eyes)
        else:
            words = ["C", d, 0.0, 0] + [0.0] * (4 * eyes)
        print(" ".join(str(w) if isinstance(w, (str, int)) else repr(float(w)) for w in words))


if __name__ == "__main__":
    main()
