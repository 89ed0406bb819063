#!/usr/bin/python3
# The video placement table in NumPy's float32: each input line "<mode> <W> <H> <vw> <vh> <m>";
# prints "<drawn> <x0> <y0> <sx> <sy>" per line, drawn 0 when the rectangle has no area or is
# not finite. Modes outside 0 to 5 place as mode 2.
import sys

import numpy as np

f = np.float32
np.seterr(all="ignore")


def guard(v):
    return f(1) if v == 0 else v


def fit_vertically(W, H, vw, vh, m):
    width = vw * H / guard(vh)
    return (m / f(2) + (W - width) / (f(2) * W), f(0), width / W, f(1))


def fit_horizontally(W, H, vw, vh, m):
    a = abs(m) + f(1)
    height = vh * (W / guard(vw)) * a
    return (m if m < 0 else f(0), (H - height) / (f(2) * H), a, height / H)


def place(mode, W, H, vw, vh, m):
    a = abs(m) + f(1)
    if mode == 0:
        return (m / f(2) + (W - vw) / (f(2) * W), (H - vh) / (f(2) * H), vw / W, vh / H)
    if mode == 1:
        return fit_vertically(W, H, vw, vh, m)
    if mode == 3:
        if (W / guard(H)) * a < vw / guard(vh):
            return fit_horizontally(W, H, vw, vh, m)
        return fit_vertically(W, H, vw, vh, m)
    if mode == 4:
        if (W / guard(H)) * a > vw / guard(vh):
            return fit_horizontally(W, H, vw, vh, m)
        return fit_vertically(W, H, vw, vh, m)
    if mode == 5:
        return (m if m < 0 else f(0), f(0), a, f(1))
    return fit_horizontally(W, H, vw, vh, m)


for line in open(sys.argv[1]):
    parts = line.split()
    if not parts:
        continue
    mode = int(parts[0])
    W, H, vw, vh, m = (f(float(p)) for p in parts[1:6])
    rect = place(mode, W, H, vw, vh, m)
    drawn = all(np.isfinite(v) for v in rect) and rect[2] != 0 and rect[3] != 0
    values = [0.0 if not np.isfinite(v) else float(v) for v in rect]
    print(int(drawn), " ".join(repr(v) for v in values))
