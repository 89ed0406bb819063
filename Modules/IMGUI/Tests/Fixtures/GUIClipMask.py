#!/usr/bin/env python3
"""Which pixels of a GUI drawing clipped by the GUI clip texture keep their colour.

  GUIClipMask.py <input>     input: "width height x y w h"

A full-screen GUI quad (one GUI unit a pixel, y down from the top row) sampled at each pixel
centre through the clip mapping u = 0.0625 + 0.875 (p - x) / w, texel floor(16 u); the clip
texture's texels 1 to 14 are opaque, the rest transparent. An empty rect (w or h not above 0)
keeps nothing. Prints one line a row, bottom row first, '1' for a kept pixel.
"""
import sys

import numpy as np

F = np.float32
words = open(sys.argv[1]).read().split()
width, height = int(words[0]), int(words[1])
x, y, w, h = [F(v) for v in words[2:6]]
if w <= 0 or h <= 0:
    inside = np.zeros((height, width), dtype=bool)
else:
    px = np.arange(width, dtype=F) + F(0.5)
    py = np.arange(height, dtype=F) + F(0.5)
    iu = np.floor((F(0.0625) + F(0.875) * (px - x) / w) * F(16))
    iv = np.floor((F(0.0625) + F(0.875) * (py - y) / h) * F(16))
    inside = ((iv >= 1) & (iv <= 14))[:, None] & ((iu >= 1) & (iu <= 14))[None, :]
for row in range(height - 1, -1, -1):
    print("".join("1" if v else "0" for v in inside[row]))
