#!/usr/bin/python3
# BT.601 limited range to RGBA, in NumPy from the three formulas: R = c(74Y + 102Cr - 14240),
# G = c(74Y - 25Cb - 52Cr + 8672), B = c(74Y + 127Cb - 17440), c(x) = floor(x / 64) clamped to
# 0..255; row r takes chroma row r // 2, pixel x chroma sample x // 2; alpha 255, packed (luma
# row offset width + x) or its own plane.
#
# Input: one case a line, "<width> <height> <layout> <y hex> <y stride> <cb hex> <cr hex> <chroma
# stride> <alpha hex or -> <alpha stride>" (layout 0 none, 1 packed, 2 plane). Prints per case
# "<rgba hex> <saturating>", saturating 1 when a 16-bit intermediate of the vector form
# ((Y - 16) x 74 plus the chroma sum) leaves -32768..32767 somewhere.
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
        sums = [74 * Y + 102 * Cr - 14240, 74 * Y - 25 * Cb - 52 * Cr + 8672, 74 * Y + 127 * Cb - 17440]
        rgb = [np.clip(np.floor_divide(s, 64), 0, 255) for s in sums]
        if layout == 0:
            alpha = np.full((height, width), 255)
        elif layout == 1:
            alpha = y[:, width : 2 * width]
        else:
            alpha = plane(parts[8], int(parts[9]), height)[:, :width]
        out = np.stack(rgb + [alpha], axis=-1).astype(np.uint8)
        luma = (Y - 16) * 74
        vector_sums = [luma + 102 * Cr - 102 * 128, luma - 25 * Cb - 52 * Cr + 77 * 128, luma + 127 * Cb - 127 * 128]
        saturating = any(((s < -32768) | (s > 32767)).any() for s in vector_sums)
        print(out.tobytes().hex(), 1 if saturating else 0)
