#!/usr/bin/env python3
"""Independent models of a GUI style's state choice and content layout, written from their rules.

Input, one case a line:
  state on enabled hover active focus bg0 ... bg7
      prints the index of the state drawn (bgN: 1 when state N has a background)
  layout rx ry rw rh iw ih tw th imagePosition alignment ox oy
      prints image rect, text rect, total size and fitted image size (float32 arithmetic)
"""
import sys

import numpy as np

F = np.float32
np.seterr(all="ignore")
H = [0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 1]
V = [0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1]


def state(on, enabled, hover, active, focus, bg):
    first = 4 if on else 0
    has = lambda k: bg[first + k] == 1
    pick = None
    if hover and has(1):
        pick = 1
    if focus:
        if has(3):
            pick = 3
        elif has(1):
            pick = 1
    if hover and active and has(2):
        pick = 2
    if enabled and pick is not None:
        return first + pick
    if on and has(0):
        return 4
    return 0


def fround(v):
    return F(np.floor(F(v) + F(0.5)))


def clamp01(v):
    return F(min(max(v, F(0)), F(1)))


def layout(rx, ry, rw, rh, iw, ih, tw, th, pos, align, ox, oy):
    W = H_ = F(0)
    if pos == 0:
        if iw > 0:
            s = clamp01(min(F((rw - tw) / iw), F(rh / ih)))
            iw, ih = fround(iw * s), fround(ih * s)
        W, H_ = F(iw + tw), max(th, ih)
    elif pos == 1:
        if iw > 0:
            s = clamp01(min(F(rw / iw), F((rh - th) / ih)))
            iw, ih = fround(iw * s), fround(ih * s)
        W, H_ = max(tw, iw), F(ih + th)
    elif pos == 2:
        if iw > 0:
            s = min(min(F(rw / iw), F(rh / ih)), F(1))
            iw, ih = fround(iw * s), fround(ih * s)
        W, H_ = iw, ih
    elif pos == 3:
        W, H_ = tw, th
    h = F(H[align]) if 0 <= align < 9 else F(0)
    v = F(V[align]) if 0 <= align < 9 else F(0)
    x0 = F(F(rx + F(F(rw - W) * h)) + ox)
    y0 = F(F(ry + F(F(rh - H_) * v)) + oy)
    img = [F(0)] * 4
    txt = [F(0)] * 4
    half = F(0.5)
    if pos == 0:
        if iw > 0:
            img = [x0, F(y0 + F(F(H_ - ih) * half)), iw, ih]
        if tw > 0:
            txt = [F(F(x0 + iw) + F(1)) if iw > 0 else x0, F(y0 + F(F(H_ - th) * half)), tw, th]
    elif pos in (1, 2):
        if iw > 0:
            img = [F(np.floor(F(F(F(W - iw) * half) + x0) + half)), y0, iw, ih]
        if pos == 1 and tw > 0:
            txt = [F(F(F(W - tw) * half) + x0), F(y0 + ih), tw, th]
    elif pos == 3:
        if tw > 0:
            txt = [x0, y0, tw, th]
    return img + txt + [W, H_, iw, ih]


out = []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "state":
        v = [int(x) for x in f[1:]]
        out.append(str(state(v[0], v[1], v[2], v[3], v[4], v[5:13])))
    else:
        n = [F(x) for x in f[1:9]]
        pos, align = int(f[9]), int(f[10])
        values = layout(*n, pos, align, F(f[11]), F(f[12]))
        out.append(" ".join(repr(float(x)) for x in values))
print("\n".join(out))
