"""A float32 NumPy model of a sprite's outline mesh around what the outline generator returns:
the crop of whole texture pixels covering the sprite's rectangle, the translation from crop
pixels to pixels about the pivot, the uvTransform, the positions in units and the reversed
triangle list; and an independent coverage check of a traced mesh against the texture's alpha.

    sprite_outline_reference.py crop
reads "W H x y w h ox oy ppu" a line and prints "refused", or "x0 y0 cols rows" and the 16
bytes of the uvTransform (four float32) in hexadecimal.

    sprite_outline_reference.py mesh [--no-reverse]
reads "W H x y w h ox oy ppu n x0 y0 ... m i0 i1 ..." a line (the generator's points in crop
pixels and its indices) and prints the vertex buffer (20 bytes a vertex: position x y 0, then
u v left 0) and the index buffer in hexadecimal, a space between. --no-reverse is the negative
control: the indices as the generator gave them.

    sprite_outline_reference.py coverage
reads "W H x y w h ox oy ppu extrude near alphahex n x0 y0 ... m i0 ..." (alpha: W*H bytes,
row 0 at the bottom; the mesh positions in units) and prints "ok", or what failed: a texel
centre with alpha above 0 in no triangle, or, when near is 1 (outlines that are not reduced),
a vertex farther than the grown extrude plus one pixel along x or y from every solid texel
(corners are pushed out along both axes).
"""
import math
import sys

import numpy as np

f32 = np.float32


def crop(W, H, x, y, w, h):
    x0, y0 = math.floor(x), math.floor(y)
    x1, y1 = math.ceil(f32(x + w)), math.ceil(f32(y + h))
    if x0 < 0 or y0 < 0 or y1 > H + 1 or x1 > W + 1:
        return None
    return x0, y0, min(W, x1) - x0, min(H, y1) - y0


def translation(W, H, x, y, w, h, ox, oy):
    c = crop(W, H, x, y, w, h)
    if c is None:
        return None
    x0, y0, cols, rows = c
    ix = f32(f32(ox + f32(cols) * f32(0.5)) - f32(x - f32(x0)))
    iy = f32(f32(oy + f32(rows) * f32(0.5)) - f32(y - f32(y0)))
    return c, ix, iy


def parse_head(fields):
    W, H = int(fields[0]), int(fields[1])
    x, y, w, h, ox, oy, ppu = (f32(v) for v in fields[2:9])
    return W, H, x, y, w, h, ox, oy, ppu


def run_crop(line):
    W, H, x, y, w, h, ox, oy, ppu = parse_head(line.split())
    t = translation(W, H, x, y, w, h, ox, oy)
    if t is None:
        return "refused"
    (x0, y0, cols, rows), ix, iy = t
    uv = np.array([ppu, f32(x + ix), ppu, f32(y + iy)], dtype=f32)
    return "%d %d %d %d %s" % (x0, y0, cols, rows, uv.tobytes().hex())


def read_points(fields, at):
    n = int(fields[at])
    pts = np.array([float(v) for v in fields[at + 1:at + 1 + 2 * n]], dtype=f32).reshape(n, 2)
    at += 1 + 2 * n
    m = int(fields[at])
    idx = np.array([int(v) for v in fields[at + 1:at + 1 + m]], dtype=np.uint16)
    return pts, idx, at + 1 + m


def run_mesh(line, reverse):
    fields = line.split()
    W, H, x, y, w, h, ox, oy, ppu = parse_head(fields)
    (_, ix, iy) = translation(W, H, x, y, w, h, ox, oy)
    pts, idx, _ = read_points(fields, 9)
    vertices = np.zeros((len(pts), 5), dtype=f32)
    vertices[:, 0] = (pts[:, 0] - ix) / ppu
    vertices[:, 1] = (pts[:, 1] - iy) / ppu
    if reverse:
        idx = idx[::-1]
    return vertices.tobytes().hex() + " " + idx.astype("<u2").tobytes().hex()


def point_in_triangle(p, a, b, c):
    def cross(o, u, v):
        return (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0])
    d1, d2, d3 = cross(a, b, p), cross(b, c, p), cross(c, a, p)
    eps = 1e-6
    neg = (d1 < -eps) or (d2 < -eps) or (d3 < -eps)
    pos = (d1 > eps) or (d2 > eps) or (d3 > eps)
    return not (neg and pos)


def run_coverage(line):
    fields = line.split()
    W, H, x, y, w, h, ox, oy, ppu = parse_head(fields)
    extrude = int(fields[9])
    near = fields[10] == "1"
    alpha = np.frombuffer(bytes.fromhex(fields[11]), dtype=np.uint8).reshape(H, W)
    pts, idx, _ = read_points(fields, 12)
    (x0, y0, cols, rows), ix, iy = translation(W, H, x, y, w, h, ox, oy)
    # Back to crop pixels, in double: the check is about geometry, not rounding.
    px = pts.astype(np.float64) * float(ppu)
    px[:, 0] += float(ix)
    px[:, 1] += float(iy)
    solid = alpha[y0:y0 + rows, x0:x0 + cols] > 0
    tris = [(px[idx[i]], px[idx[i + 1]], px[idx[i + 2]]) for i in range(0, len(idx) - 2, 3)]
    for r in range(rows):
        for c in range(cols):
            if not solid[r, c]:
                continue
            centre = (c + 0.5, r + 0.5)
            if not any(point_in_triangle(centre, *t) for t in tris):
                return "texel (%d, %d) of the crop is in no triangle" % (c, r)
    grow = 1 if extrude == 0 else (32 if extrude < 0 or extrude > 32 else extrude)
    ys, xs = np.nonzero(solid)
    if len(xs) == 0 or not near:
        return "ok"
    for v in px:
        # Distance to the nearest solid texel's square.
        dx = np.maximum(np.maximum(xs - v[0], v[0] - (xs + 1)), 0.0)
        dy = np.maximum(np.maximum(ys - v[1], v[1] - (ys + 1)), 0.0)
        d = float(np.min(np.maximum(dx, dy)))
        if d > grow + 1.0 + 1e-4:
            return "vertex (%g, %g) lies %g pixels from the nearest solid texel" % (v[0], v[1], d)
    return "ok"


def main():
    mode = sys.argv[1]
    reverse = "--no-reverse" not in sys.argv
    for line in sys.stdin:
        if not line.strip():
            continue
        if mode == "crop":
            print(run_crop(line))
        elif mode == "mesh":
            print(run_mesh(line, reverse))
        else:
            print(run_coverage(line))


if __name__ == "__main__":
    main()
