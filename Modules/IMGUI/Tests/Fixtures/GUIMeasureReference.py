#!/usr/bin/env python3
"""An independent model of how a GUI style fits an image and a text into a maximum size, written
from the fitting rules, in float32 arithmetic.

Input, one case a line:
  fit imagePosition iw ih tw th maxW maxH
      prints the fitted content width and height (before padding)
A first argument "swap" replaces the text width by the image width in the image-above width
test (a deliberately wrong model the test expects to disagree with the engine).
"""
import sys

import numpy as np

F = np.float32
np.seterr(all="ignore")


def fit(position, iw, ih, tw, th, max_w, max_h, swap):
    def to_width(w):
        nonlocal iw, ih
        ih = F(ih * F(w) / iw)
        iw = F(w)

    def to_height(h):
        nonlocal iw, ih
        iw = F(iw * F(h) / ih)
        ih = F(h)

    if position == 1:
        if ih > 0:
            if max_h > 0 and F(ih + th) > max_h:
                if max_w > 0 and iw > max_w and not (F(max_w / iw) > F(max_h / ih)):
                    to_width(max_w)
                else:
                    to_height(F(max_h - th))
            elif max_w > 0 and (iw if swap else tw) > max_w:
                to_width(max_w)
        return max(iw, tw), F(th + ih)
    if position == 0:
        if iw > 0:
            if max_h > 0 and ih > max_h:
                if max_w > 0 and F(iw + tw) > max_w and not (F(max_w / iw) > F(max_h / ih)):
                    to_width(F(max_w - tw))
                else:
                    to_height(max_h)
            elif max_w > 0 and F(iw + tw) > max_w:
                to_width(F(max_w - tw))
        return F(iw + tw), max(ih, th)
    if position == 2:
        return iw, ih
    if position == 3:
        return tw, th
    return F(0), F(0)


def main():
    args = sys.argv[1:]
    swap = args[0] == "swap"
    path = args[-1]
    with open(path) as lines:
        for line in lines:
            parts = line.split()
            if not parts:
                continue
            values = [F(v) for v in parts[2:]]
            w, h = fit(int(parts[1]), *values, swap)
            print(repr(float(w)), repr(float(h)))


if __name__ == "__main__":
    main()
