"""The reference picture of UI canvas quads, drawn without the engine.

Reads a description on standard input (or from the file its first argument names):
    size <width> <height>
    background <r> <g> <b>
    overlay
        canvas space -> display pixels: the canvas fitted to the display, its origin at the
        display's centre, one unit a pixel
  or
    perspective <vertical fov degrees> <near> <far> <camera x> <camera y> <camera z>
        a camera at that point looking along +z with y up
    placement <x> <y> <z> <scale>
        the world canvas's origin and uniform scale
    quad <x0> <y0> <x1> <y1> <r> <g> <b> <a> [<clip x0> <clip y0> <clip x1> <clip y1>]
        a canvas-space rectangle in the vertex colour (alpha-blended over what is below, in
        order), cut to the clip rectangle when one is given

Prints width x height RGBA bytes in hexadecimal, rows from the bottom. Pixels whose centre lies
within one pixel of a drawn quad's edge get alpha 0 (not compared); the others alpha 255.
"""
import sys

import numpy as np


def perspective(fov, aspect, near, far):
    f = 1.0 / np.tan(np.radians(fov) / 2.0)
    m = np.zeros((4, 4))
    m[0, 0] = f / aspect
    m[1, 1] = f
    m[2, 2] = (far + near) / (near - far)
    m[2, 3] = 2.0 * far * near / (near - far)
    m[3, 2] = -1.0
    return m


def main():
    width = height = 0
    background = np.zeros(3)
    clip_from_canvas = None
    camera = None
    placement = None
    quads = []
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    for line in source:
        words = line.split()
        if not words:
            continue
        if words[0] == "size":
            width, height = int(words[1]), int(words[2])
        elif words[0] == "background":
            background = np.array([float(v) for v in words[1:4]])
        elif words[0] == "overlay":
            clip_from_canvas = "overlay"
        elif words[0] == "perspective":
            camera = [float(v) for v in words[1:7]]
        elif words[0] == "placement":
            placement = [float(v) for v in words[1:5]]
        elif words[0] == "quad":
            quads.append([float(v) for v in words[1:]])

    if clip_from_canvas == "overlay":
        # ortho(0, w, 0, h) of the canvas moved to the display's centre.
        m = np.identity(4)
        m[0, 0], m[0, 3] = 2.0 / width, 0.0
        m[1, 1], m[1, 3] = 2.0 / height, 0.0
        matrix = m
    else:
        fov, near, far, cx, cy, cz = camera
        view = np.identity(4)
        view[2, 2] = -1.0  # looking along +z: the view space's forward is -z
        view[:3, 3] = view[:3, :3] @ -np.array([cx, cy, cz])
        world = np.identity(4) * placement[3]
        world[3, 3] = 1.0
        world[:3, 3] = placement[:3]
        matrix = perspective(fov, width / height, near, far) @ view @ world

    ys, xs = np.mgrid[0:height, 0:width]
    centres = np.stack([xs + 0.5, ys + 0.5], axis=-1)
    colour = np.tile(background, (height, width, 1)).astype(np.float64)
    near_edge = np.zeros((height, width), dtype=bool)
    for quad in quads:
        x0, y0, x1, y1 = quad[0:4]
        rgba = np.array(quad[4:8])
        if len(quad) >= 12:
            cx0, cy0, cx1, cy1 = quad[8:12]
            x0, y0, x1, y1 = max(x0, cx0), max(y0, cy0), min(x1, cx1), min(y1, cy1)
            if x0 >= x1 or y0 >= y1:
                continue
        corners = np.array([[x0, y0, 0, 1], [x0, y1, 0, 1], [x1, y1, 0, 1], [x1, y0, 0, 1]], dtype=np.float64)
        clip = corners @ matrix.T
        ndc = clip[:, :2] / clip[:, 3:4]
        pixels = (ndc + 1.0) * 0.5 * np.array([width, height])
        # Signed distances to the four edges, positive inside, whatever the winding.
        inside = np.ones((height, width), dtype=bool)
        closest = np.full((height, width), np.inf)
        area = 0.0
        for i in range(4):
            a, b = pixels[i], pixels[(i + 1) % 4]
            area += a[0] * b[1] - b[0] * a[1]
        sign = 1.0 if area > 0 else -1.0
        for i in range(4):
            a, b = pixels[i], pixels[(i + 1) % 4]
            edge = b - a
            normal = np.array([-edge[1], edge[0]]) * sign / np.linalg.norm(edge)
            distance = (centres - a) @ normal
            inside &= distance >= 0
            # The distance to the edge as a segment.
            t = np.clip(((centres - a) @ edge) / (edge @ edge), 0.0, 1.0)
            offset = centres - (a + t[..., None] * edge)
            closest = np.minimum(closest, np.sqrt((offset ** 2).sum(axis=-1)))
        near_edge |= closest < 1.0
        alpha = rgba[3]
        colour[inside] = rgba[:3] * alpha + colour[inside] * (1.0 - alpha)

    out = np.zeros((height, width, 4), dtype=np.uint8)
    out[..., :3] = np.clip(np.floor(colour * 255.0 + 0.5), 0, 255).astype(np.uint8)
    out[..., 3] = np.where(near_edge, 0, 255)
    sys.stdout.write(out.tobytes().hex())
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
