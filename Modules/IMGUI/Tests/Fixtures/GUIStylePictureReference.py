# The picture a GUI style's background and image leave on a 64 x 64 target, worked out from the
# drawing rules without the engine: the background texture stretched over its rect in nine cells
# (the corners keep their texels, the edges and the middle stretch), an image drawn plainly,
# both with point sampling of textures whose texel (x, y) (y counted from the texture's first,
# bottom row) is (16 x + 8, 16 y + 8, blue), under the clip texture of a clip rect (16 x 16
# texels, the outer ring transparent, the rect mapped onto 0.0625 ... 0.9375).
#
# Input lines (the file named by the first argument, else the standard input), in drawing order (GUI units: one a pixel, y downward from the top):
#   nine x y w h left right top bottom texture_width texture_height blue clip_x clip_y clip_w clip_h alpha
#   image x y w h texture_width texture_height blue clip_x clip_y clip_w clip_h alpha
# (alpha: the vertex colour's alpha byte; the texel blended by it over what is there)
#   free x y w h          (pixels text may cover: their colour is not predicted)
# Output: one line per pixel row from the bottom row up, 64 entries "rrggbbf": the expected colour
# (over a black clear) and a flag, s (exact), e (a texel or clip edge meets the pixel centre: not
# compared) or f (text may cover it).
import sys
import numpy as np

F = np.float32
SIZE = 64
color = np.zeros((SIZE, SIZE, 3), dtype=np.int64)
flags = np.full((SIZE, SIZE), "s")
centres = np.arange(SIZE, dtype=F) + F(0.5)


def near_whole(values, tolerance=0.02):
    return np.abs(values - np.round(values)) < tolerance


def clip_inside(cx, cy, cw, ch):
    u = F(0.0625) + F(0.875) * (centres - F(cx)) / F(cw)
    v = F(0.0625) + F(0.875) * (centres - F(cy)) / F(ch)
    iu, iv = np.floor(u * F(16)), np.floor(v * F(16))
    inside = ((iu >= 1) & (iu <= 14))[None, :] & ((iv >= 1) & (iv <= 14))[:, None]
    edge = near_whole(u * F(16), 1e-3)[None, :] | near_whole(v * F(16), 1e-3)[:, None]
    return inside, edge


def piecewise(points, values, p):
    # The linear map of each cell between the cell's corner points.
    out = np.zeros_like(p)
    for k in range(3):
        a, b = points[k], points[k + 1]
        if b == a:
            continue
        lo, hi = min(a, b), max(a, b)
        sel = (p >= lo) & (p < hi)
        out[sel] = values[k] + (p[sel] - a) * (values[k + 1] - values[k]) / (b - a)
    return out


def draw(x, y, w, h, left, right, top, bottom, tw, th, blue, clip, alpha):
    xs = [x, x + left, x + w - right, x + w]
    us = [0.0, left / tw, 1.0 - right / tw, 1.0]
    # The rect's bottom edge takes the texture's first row.
    ys = [y + h, y + h - bottom, y + top, y]
    vs = [0.0, bottom / th, 1.0 - top / th, 1.0]
    p = centres.astype(np.float64)
    u = piecewise(xs, us, p) * tw
    v = piecewise(ys, vs, p) * th
    covered = ((p >= x) & (p < x + w))[None, :] & ((p >= y) & (p < y + h))[:, None]
    inside, clip_edge = clip_inside(*clip)
    shown = covered & inside
    ix = np.clip(np.floor(u), 0, tw - 1).astype(np.int64)
    iy = np.clip(np.floor(v), 0, th - 1).astype(np.int64)
    texel = np.zeros((SIZE, SIZE, 3), dtype=np.int64)
    texel[:, :, 0] = (16 * ix + 8)[None, :]
    texel[:, :, 1] = (16 * iy + 8)[:, None]
    texel[:, :, 2] = blue
    a = alpha / 255.0
    color[shown] = np.floor(texel[shown] * a + color[shown] * (1.0 - a) + 0.5).astype(np.int64)
    ambiguous = covered & (near_whole(u)[None, :] | near_whole(v)[:, None] | clip_edge)
    flags[ambiguous & (flags != "f")] = "e"
    flags[shown & ~ambiguous & (flags == "e")] = "s"


for line in (open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin):
    words = line.split()
    if not words:
        continue
    values = [float(w) for w in words[1:]]
    if words[0] == "nine":
        x, y, w, h, l, r, t, b, tw, th, blue = values[:11]
        draw(x, y, w, h, l, r, t, b, int(tw), int(th), int(blue), values[11:15], values[15])
    elif words[0] == "image":
        x, y, w, h, tw, th, blue = values[:7]
        draw(x, y, w, h, 0, 0, 0, 0, int(tw), int(th), int(blue), values[7:11], values[11])
    elif words[0] == "free":
        x, y, w, h = values
        p = centres.astype(np.float64)
        free = ((p >= x) & (p < x + w))[None, :] & ((p >= y) & (p < y + h))[:, None]
        flags[free] = "f"

for row in range(SIZE - 1, -1, -1):
    print(" ".join("%02x%02x%02x%s" % (color[row, c, 0], color[row, c, 1], color[row, c, 2], flags[row, c]) for c in range(SIZE)))
