#!/usr/bin/python3
# The picture of a projector test scene, from its description alone: a camera looking straight
# down at a floor (the plane y = 0) and a raised quad, and an orthographic projector looking
# straight down that paints its projected texture coordinates (u, v, 0.5) wherever it reaches a
# renderer it does not ignore. Rays through the pixel centres meet the nearest surface; pixels
# within a pixel and a half of an edge of the projected square or of the quad are left out
# (alpha 0), since rasterisation decides them. Prints the image as hexadecimal RGBA, rows from
# the bottom.
import math
import sys

import numpy as np

values = {}
for line in sys.stdin:
    parts = line.split()
    if parts:
        values[parts[0]] = [float(v) for v in parts[1:]]

width, height = (int(v) for v in values["size"])
cam_x, cam_y, cam_z, fov = values["camera"]
floor_colour = np.array(values["floor"])
quad_y, quad_x0, quad_x1, quad_z0, quad_z1 = values["quad"][:5]
quad_colour = np.array(values["quad"][5:])
proj_x, proj_z, proj_size, proj_aspect = values["projector"]
quad_projected = values["quadprojected"][0] != 0

scale = math.tan(math.radians(fov) / 2.0)
i = (np.arange(width) + 0.5) / width * 2.0 - 1.0
j = (np.arange(height) + 0.5) / height * 2.0 - 1.0
ndc_x, ndc_y = np.meshgrid(i * scale, j * scale)  # rows from the bottom
# The camera looks down -y with +x to the right and +z up the picture.
pixel = 2.0 / width * scale

image = np.zeros((height, width, 4))
care = np.ones((height, width), dtype=bool)


def projected(wx, wz):
    u = 0.5 + 0.5 * (wx - proj_x) / (proj_size * proj_aspect)
    v = 0.5 + 0.5 * (wz - proj_z) / proj_size
    inside = (u >= 0) & (u <= 1) & (v >= 0) & (v <= 1)
    # Distance to the square's edge in pixels of the surface's depth.
    return u, v, inside


def shade(wx, wz, depth, colour, painted):
    u, v, inside = projected(wx, wz)
    out = np.zeros((height, width, 4))
    out[..., :3] = colour[:3]
    out[..., 3] = 1.0
    if painted:
        out[inside, 0] = u[inside]
        out[inside, 1] = v[inside]
        out[inside, 2] = 0.5
        edge_u = np.minimum(np.abs(u), np.abs(1 - u)) * 2 * proj_size * proj_aspect
        edge_v = np.minimum(np.abs(v), np.abs(1 - v)) * 2 * proj_size
        near_u = (edge_u < 1.5 * pixel * depth) & (v > -0.1) & (v < 1.1)
        near_v = (edge_v < 1.5 * pixel * depth) & (u > -0.1) & (u < 1.1)
        return out, near_u | near_v
    return out, np.zeros((height, width), dtype=bool)


floor_depth = cam_y
floor_x = cam_x + ndc_x * floor_depth
floor_z = cam_z + ndc_y * floor_depth
floor, floor_edges = shade(floor_x, floor_z, floor_depth, floor_colour, True)

quad_depth = cam_y - quad_y
qx = cam_x + ndc_x * quad_depth
qz = cam_z + ndc_y * quad_depth
on_quad = (qx >= quad_x0) & (qx <= quad_x1) & (qz >= quad_z0) & (qz <= quad_z1)
quad, quad_edges = shade(qx, qz, quad_depth, quad_colour, quad_projected)
quad_border = (np.minimum(np.abs(qx - quad_x0), np.abs(qx - quad_x1)) < 1.5 * pixel * quad_depth) | (
    np.minimum(np.abs(qz - quad_z0), np.abs(qz - quad_z1)) < 1.5 * pixel * quad_depth
)

image = np.where(on_quad[..., None], quad, floor)
care &= ~np.where(on_quad, quad_edges, floor_edges)
care &= ~(quad_border & (qx > quad_x0 - 1) & (qx < quad_x1 + 1) & (qz > quad_z0 - 1) & (qz < quad_z1 + 1))

bytes_ = np.clip(np.floor(image * 255.0 + 0.5), 0, 255).astype(np.uint8)
bytes_[~care] = 0
sys.stdout.write(bytes_.tobytes().hex())
sys.stdout.write("\n")
