# The picture a scripted GUI in the game's built-in skin leaves on a 320 x 240 target, worked out
# without the engine: each control's style background nine-sliced over its rect grown by the
# style's overflow, the corners of the style's border keeping their texels and the edges and the
# middle stretching, point sampled, blended by the texel's alpha over what is there (a black
# clear first). The skin's textures are rebuilt here from their rule: 8 x 8 texels, a one-texel
# border of one colour around a fill of another.
#
# Input lines (the file named by the first argument, else the standard input), in drawing order (GUI points: one a pixel, y downward):
#   box x y w h
#   label x y w h           (no background; text may cover the rect: not predicted)
#   toggle x y w h on       (on: 0 or 1)
#   window x y w h focused titled  (0 or 1 each; windows are drawn after the controls; a
#                           title's text may cover the strip the window's padding leaves at its
#                           top, less the sides' padding)
# Output: one line per pixel row from the bottom row up, 320 entries "rrggbbf": the expected
# colour and a flag, s (exact), e (a texel edge or a rect edge meets the pixel: not compared) or
# f (text may cover it).
import sys
import numpy as np

WIDTH, HEIGHT = 320, 240
SIZE = 8

# Fill and border, RGBA.
TEXTURES = {
    "box": ((58, 64, 74, 255), (150, 160, 175, 255)),
    "toggle": ((40, 44, 52, 255), (150, 160, 175, 255)),
    "toggle on": ((80, 160, 110, 255), (200, 235, 210, 255)),
    "window": ((34, 38, 46, 240), (120, 130, 145, 255)),
    "window on": ((40, 46, 56, 250), (180, 190, 205, 255)),
}
# Border and overflow of the styles that draw a background: left, right, top, bottom.
STYLES = {
    "box": ((2, 2, 2, 2), (0, 0, 0, 0)),
    "toggle": ((2, 2, 2, 2), (-1, 0, -4, 0)),
    "window": ((2, 2, 2, 2), (5, 5, 3, 7)),
}
# The window style's side padding and the height its title's line may take from the rect's top
# (the top padding of 20, the content moved up by 16, a line of the size-16 font).
WINDOW_SIDE_PADDING = 8
WINDOW_TITLE_STRIP = 28


def texture(name):
    fill, border = TEXTURES[name]
    texels = np.empty((SIZE, SIZE, 4), dtype=np.float64)
    texels[:, :] = fill
    texels[0, :] = texels[-1, :] = texels[:, 0] = texels[:, -1] = border
    return texels


color = np.zeros((HEIGHT, WIDTH, 3), dtype=np.float64)
flags = np.full((HEIGHT, WIDTH), "s")
px = np.arange(WIDTH, dtype=np.float64) + 0.5
py = np.arange(HEIGHT, dtype=np.float64) + 0.5


def piecewise(points, values, p):
    out = np.full_like(p, -1.0)
    for k in range(3):
        a, b = points[k], points[k + 1]
        if b <= a:
            continue
        sel = (p >= a) & (p < b)
        out[sel] = values[k] + (p[sel] - a) * (values[k + 1] - values[k]) / (b - a)
    return out


def texel_index(t):
    return np.clip(np.floor(t), 0, SIZE - 1).astype(np.int64)


def nine_slice(style, name, x, y, w, h):
    (left, right, top, bottom), (ol, orr, ot, ob) = STYLES[style]
    x, y, w, h = x - ol, y - ot, w + ol + orr, h + ot + ob
    texels = texture(name)
    xs = [x, x + left, x + w - right, x + w]
    us = [0.0, left, SIZE - right, SIZE]
    ys = [y, y + top, y + h - bottom, y + h]
    vs = [0.0, top, SIZE - bottom, SIZE]
    covered = ((px >= x) & (px < x + w))[None, :] & ((py >= y) & (py < y + h))[:, None]
    # The texel at the pixel centre, and whether a nudge of the centre picks another colour (a
    # texel edge there) or leaves the rect (a rect edge there).
    u, v = piecewise(xs, us, px), piecewise(ys, vs, py)
    sample = texels[texel_index(v)[:, None], texel_index(u)[None, :]]
    unsure = np.zeros((HEIGHT, WIDTH), dtype=bool)
    for d in (-0.05, 0.05):
        un, vn = piecewise(xs, us, px + d), piecewise(ys, vs, py + d)
        unsure |= ((un < 0)[None, :] | (vn < 0)[:, None]) & covered
        nudged_u = texels[texel_index(v)[:, None], texel_index(un)[None, :]]
        nudged_v = texels[texel_index(vn)[:, None], texel_index(u)[None, :]]
        unsure |= np.any(nudged_u != sample, axis=2) | np.any(nudged_v != sample, axis=2)
    a = sample[:, :, 3:4] / 255.0
    blended = sample[:, :, :3] * a + color * (1.0 - a)
    color[covered] = blended[covered]
    flags[covered & (flags == "e")] = "s"
    flags[unsure & (flags != "f")] = "e"


windows = []
for line in (open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin):
    words = line.split()
    if not words:
        continue
    kind, values = words[0], [float(w) for w in words[1:]]
    x, y, w, h = values[:4]
    if kind == "box":
        nine_slice("box", "box", x, y, w, h)
    elif kind == "label":
        free = ((px >= x) & (px < x + w))[None, :] & ((py >= y) & (py < y + h))[:, None]
        flags[free] = "f"
    elif kind == "toggle":
        nine_slice("toggle", "toggle on" if values[4] else "toggle", x, y, w, h)
    elif kind == "window":
        windows.append((x, y, w, h, values[4], values[5]))
    else:
        sys.exit("unknown control " + kind)
for x, y, w, h, focused, titled in windows:
    nine_slice("window", "window on" if focused else "window", x, y, w, h)
    if titled:
        left, right = x + WINDOW_SIDE_PADDING, x + w - WINDOW_SIDE_PADDING
        strip = ((px >= left) & (px < right))[None, :] & ((py >= y) & (py < y + WINDOW_TITLE_STRIP))[:, None]
        flags[strip] = "f"

out = np.floor(color + 0.5).astype(np.int64)
for row in range(HEIGHT - 1, -1, -1):
    print(" ".join("%02x%02x%02x%s" % (out[row, c, 0], out[row, c, 1], out[row, c, 2], flags[row, c]) for c in range(WIDTH)))
