"""The picture of particle trails of one recorded point each as a perspective camera shows them:
each trail the strip from the particle (its head) to its older point, prepared in camera space
by the strip model (StripReference.py) with the trail rules of ParticleTrailReference.py (the
first point's pair P + hN, P - hN and the last one's Q + hN, Q - hN, h half the width), mapped
back to world space, projected by the camera and rasterised at pixel centres. Pixels whose
centre lies within one pixel of a quad's edge are printed as 00000000: the test does not
compare them.

Standard input, one item a line:
  size <width> <height>
  camera <position 3> <yaw degrees> <vertical field of view degrees>
  view <world-to-camera 16, column major>
  background <r g b a>
  trail <head 3> <older point 3> <width> <r g b a>
Standard output: width x height RGBA bytes in hexadecimal, rows from the bottom.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ParticleTrailReference import F, map_point, offset, prepare  # noqa: E402


def main():
    width = height = 0
    camera = view = None
    background = (0, 0, 0, 255)
    trails = []
    for line in sys.stdin.read().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "size":
            width, height = int(words[1]), int(words[2])
        elif words[0] == "camera":
            camera = [float(w) for w in words[1:6]]
        elif words[0] == "view":
            view = [F(float(w)) for w in words[1:17]]
        elif words[0] == "background":
            background = tuple(int(w) for w in words[1:5])
        elif words[0] == "trail":
            values = [float(w) for w in words[1:8]]
            trails.append((values, tuple(int(w) for w in words[8:12])))
    position = np.array(camera[:3])
    yaw = np.radians(camera[3])
    tan_half = np.tan(np.radians(camera[4]) * 0.5)
    right = np.array([np.cos(yaw), 0.0, -np.sin(yaw)])
    up = np.array([0.0, 1.0, 0.0])
    forward = np.array([np.sin(yaw), 0.0, np.cos(yaw)])
    to_world = np.linalg.inv(np.array(view, dtype=np.float64).reshape(4, 4).T)

    xs, ys = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    image = np.zeros((height, width, 4), dtype=np.uint8)
    image[:, :] = background
    band = np.zeros((height, width), dtype=bool)
    aspect = width / height
    for values, color in trails:
        head, older, w = tuple(F(v) for v in values[0:3]), tuple(F(v) for v in values[3:6]), F(values[6])
        prep = prepare({"loop": False, "points": [head, older], "wm": w, "A": view, "alignment": 0})
        h = F(w * F(0.5))
        n0, n1 = prep["normals"][1], prep["normals"][1]
        p, q = prep["points"]
        # The quad's corners in order around it: P + hN, P - hN, Q - hN, Q + hN.
        strip = [offset(p, n0, h), offset(p, n0, F(-h)), offset(q, n1, F(-h)), offset(q, n1, h)]
        screen = []
        for corner in strip:
            world = to_world @ np.array([float(corner[0]), float(corner[1]), float(corner[2]), 1.0])
            d = world[:3] - position
            depth = d @ forward
            screen.append(((d @ right / (depth * tan_half * aspect) + 1.0) * 0.5 * width, (d @ up / (depth * tan_half) + 1.0) * 0.5 * height))
        inside_positive = np.ones((height, width), dtype=bool)
        inside_negative = np.ones((height, width), dtype=bool)
        for k in range(4):
            (x0, y0), (x1, y1) = screen[k], screen[(k + 1) % 4]
            side = (x1 - x0) * (ys - y0) - (y1 - y0) * (xs - x0)
            inside_positive &= side >= 0
            inside_negative &= side <= 0
            length2 = (x1 - x0) ** 2 + (y1 - y0) ** 2
            t = np.clip(((xs - x0) * (x1 - x0) + (ys - y0) * (y1 - y0)) / length2, 0.0, 1.0)
            band |= np.hypot(xs - (x0 + t * (x1 - x0)), ys - (y0 + t * (y1 - y0))) < 1.0
        image[inside_positive | inside_negative] = color
    image[band] = (0, 0, 0, 0)
    text = image.tobytes().hex()
    for start in range(0, len(text), 128):
        print(text[start:start + 128])


if __name__ == "__main__":
    main()
