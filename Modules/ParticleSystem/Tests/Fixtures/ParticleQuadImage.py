"""The picture of view-aligned particle billboards as a perspective camera shows them: each
particle's quad corners from the billboard model (BillboardQuadReference.py: the camera's right
and up axes, turned by the particle's z rotation, half the size each way), projected by the
camera and rasterised at pixel centres in NumPy. Pixels whose centre lies within one pixel of a
quad's edge are printed as 00000000: the test does not compare them.

Standard input, one item a line:
  size <width> <height>
  camera <position 3> <yaw degrees> <vertical field of view degrees>
  background <r g b a>                     (bytes)
  particle <position 3> <size> <z rotation radians> <r g b a>
  meshquad <position 3> <size> <y rotation radians> <r g b a>
      a mesh particle of the square (+-0.5, +-0.5, 0) in world alignment: corners P + size Ry(a) c
The camera turns by the yaw about the y axis and looks along its +z; the particles are in world
space. Standard output: width x height RGBA bytes in hexadecimal, rows from the bottom.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from BillboardQuadReference import F, corners_from_basis, rotation_columns, v3  # noqa: E402


def main():
    width = height = 0
    camera = None
    background = (0, 0, 0, 255)
    particles = []
    for line in sys.stdin.read().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "size":
            width, height = int(words[1]), int(words[2])
        elif words[0] == "camera":
            camera = [float(w) for w in words[1:6]]
        elif words[0] == "background":
            background = tuple(int(w) for w in words[1:5])
        elif words[0] in ("particle", "meshquad"):
            values = [float(w) for w in words[1:6]]
            particles.append((values, tuple(int(w) for w in words[6:10]), words[0] == "meshquad"))
    position = np.array(camera[:3], dtype=np.float64)
    yaw = np.radians(camera[3])
    tan_half = np.tan(np.radians(camera[4]) * 0.5)
    right = v3(np.cos(yaw), 0.0, -np.sin(yaw))
    up = v3(0.0, 1.0, 0.0)
    forward = v3(np.sin(yaw), 0.0, np.cos(yaw))

    xs, ys = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    image = np.zeros((height, width, 4), dtype=np.uint8)
    image[:, :] = background
    band = np.zeros((height, width), dtype=bool)
    aspect = width / height
    for values, color, mesh in particles:
        world = v3(*values[:3])
        half = F(F(0.5) * F(values[3]))
        if mesh:
            c, s = np.cos(values[4]), np.sin(values[4])
            turn = np.array([[c, 0.0, s], [0.0, 1.0, 0.0], [-s, 0.0, c]])
            corners = [np.array(values[:3]) + values[3] * (turn @ np.array(k)) for k in
                       ((-0.5, -0.5, 0.0), (0.5, -0.5, 0.0), (0.5, 0.5, 0.0), (-0.5, 0.5, 0.0))]
        else:
            _, _, corners = corners_from_basis(world, right, up, forward, rotation_columns(F(0), F(0), F(values[4]), False), v3(1, 1, 1),
                                               half, half, v3(0, 0, 0))
        screen = []
        for corner in corners:
            d = corner.astype(np.float64) - position
            depth = d @ forward.astype(np.float64)
            sx = (d @ right.astype(np.float64) / (depth * tan_half * aspect) + 1.0) * 0.5 * width
            sy = (d @ up.astype(np.float64) / (depth * tan_half) + 1.0) * 0.5 * height
            screen.append((sx, sy))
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
