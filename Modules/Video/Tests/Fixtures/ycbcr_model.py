#!/usr/bin/python3
# BT.601 limited range to RGBA, in NumPy from the three formulas: R = c(298Y + 409Cr - 56992),
# G = c(298Y - 100Cb - 208Cr + 34784), B = c(298Y + 516Cb - 70688), c(x) = floor(x / 256) clamped
# to 0..255; row r takes chroma row r // 2, pixel x chroma sample x // 2; alpha 255, packed (luma
# row offset width + x) or its own plane.
#
# Input: one case a line, "<width> <height> <layout> <y hex> <y stride> <cb hex> <cr hex> <chroma
# stride> <alpha hex or -> <alpha stride>" (layout 0 none, 1 packed, 2 plane). Prints per case
# "<rgba hex> <saturating>", saturating 1 when a shifted sum of the vector form, which packs
# them to 16 bits, leaves -32768..32767 somewhere (never, for 8-bit codes).
import sys

import numpy as np


def plane(text, stride, rows):
    data = np.frombuffer(bytes.fromhex(text), dtype=np.uint8).astype(np.int64)
    return data.reshape(rows, stride)


with open(sys.argv[1]) as cases:
    for line in cases:
        parts = line.split()
        if not parts:
            continue
        width, height, layout = int(parts[0]), int(parts[1]), int(parts[2])
        y_stride = int(parts[4])
        chroma_rows = (height + 1) // 2
        chroma_stride = int(parts[7])
        y = plane(parts[3], y_stride, height)
        cb = plane(parts[5], chroma_stride, chroma_rows)
        cr = plane(parts[6], chroma_stride, chroma_rows)
        rows = np.arange(height)[:, None]
        columns = np.arange(width)[None, :]
        Y = y[:, :width]
        Cb = cb[rows // 2, columns // 2]
        Cr = cr[rows // 2, columns // 2]
        sums = [298 * Y + 409 * Cr - 56992, 298 * Y - 100 * Cb - 208 * Cr + 34784, 298 * Y + 516 * Cb - 70688]
        rgb = [np.clip(np.floor_divide(s, 256), 0, 255) for s in sums]
        if layout == 0:
            alpha = np.full((height, width), 255)
        elif layout == 1:
            alpha = y[:, width : 2 * width]
        else:
            alpha = plane(parts[8], int(parts[9]), height)[:, :width]
        out = np.stack(rgb + [alpha], axis=-1).astype(np.uint8)
        vector_sums = [np.floor_divide(s, 256) for s in sums]
        saturating = any(((s < -32768) | (s > 32767)).any() for s in vector_sums)
        print(out.tobytes().hex(), 1 if saturating else 0)
