#!/usr/bin/env python3
# The video audio provider's fills for a stereo ring fed frame i, channel c = 0.5 sin(0.01 i + c)
# (float32), one fill of 1024 frames each, written as "<case>.f32" in the folder given:
#   first:   2000 frames buffered: 64 silent frames, then the data faded in over 64 frames.
#   skip:    1000 frames buffered and skipped: the first 64 faded out, then silence.
#   underrun: 100 frames buffered: 64 silent, the 100 faded in, their last 64 faded out, silence.
#   exact:   960 frames buffered: 64 silent, the 960 faded in, their last 64 faded out.
# The fade table is 0.5 - 0.5 cos(i * 0.049087387) for i < 64; a fade of k frames steps it by
# 64 / k with linear interpolation (index capped at 63); a fade-out reads it backwards.
import sys

import numpy as np

folder = sys.argv[1]
F = 64
BLOCK = 1024
table = (np.float32(0.5) - np.float32(0.5) * np.cos(np.arange(F, dtype=np.float32) * np.float32(0.049087387))).astype(np.float32)


def gains(k):
    out = np.empty(k, dtype=np.float32)
    for j in range(k):
        pos = np.float32(j) * np.float32(F) / np.float32(k)
        idx = int(pos)
        if idx >= F - 1:
            out[j] = table[F - 1]
        else:
            t = pos - np.float32(idx)
            out[j] = table[idx] + (table[idx + 1] - table[idx]) * t
    return out


def data(frames):
    i = np.arange(frames)[:, None]
    c = np.arange(2)[None, :]
    return (np.float32(0.5) * np.sin((0.01 * i + c).astype(np.float32))).astype(np.float32)


def fade_in(span):
    k = min(len(span), F)
    span[:k] *= gains(k)[:, None]


def fade_out(span):
    k = min(len(span), F)
    span[len(span) - k:] *= gains(k)[::-1][:, None]


def after_silence(buffered):
    out = np.zeros((BLOCK, 2), dtype=np.float32)
    read = min(buffered, BLOCK - F)
    span = data(buffered)[:read].copy()
    fade_in(span)
    if buffered <= BLOCK - F:
        fade_out(span)
    out[F:F + read] = span
    return out


cases = {"first": after_silence(2000), "underrun": after_silence(100), "exact": after_silence(960)}
skip = np.zeros((BLOCK, 2), dtype=np.float32)
span = data(1000)[:F].copy()
fade_out(span)
skip[:F] = span
cases["skip"] = skip
for name, block in cases.items():
    block.astype("<f4").tofile(folder + "/" + name + ".f32")
