#!/usr/bin/env python3
"""Float32 models of the compressed rotation-curve packings, for the curve tests (NumPy).

    times                 every hundredth of a second from 0 to 2000 s, as float32 k / 100:
                          one line "low <count>" (keys whose stored hundredths fall below k),
                          then per key the stored hundredths q = trunc(t * 100) and the bits
                          of the float32 time read back, q * 0.01.
    quaternions <file>    the file holds four float32 bit patterns (decimal) per line; per
                          quaternion one line with the 32-bit word of its code.

Quaternion word, least significant bit first: bits 0-1 the index of the largest magnitude
(the first of equals), bit 2 set when that component is negative, then the other components
in index order, the one after the dropped index in 9 bits and the others in 10, each
trunc((2^b - 1) * clamp((c + 1) * 0.5, 0, 1)) in float32.
"""
import sys

import numpy as np


def times():
    k = np.arange(200001, dtype=np.int64)
    t = (k.astype(np.float64) / 100.0).astype(np.float32)
    q = np.trunc(t * np.float32(100.0)).astype(np.int64)
    back = (q.astype(np.float64) * 0.01).astype(np.float32)
    print("low", int(np.count_nonzero(q < k)))
    bits = back.view(np.uint32)
    sys.stdout.write("".join(f"{a} {b}\n" for a, b in zip(q.tolist(), bits.tolist())))


def quaternion_word(c):
    magnitudes = np.abs(c)
    dropped = int(np.argmax(magnitudes))  # the first of equal maxima
    word = dropped | (4 if c[dropped] < 0 else 0)
    position = 3
    for index in range(4):
        if index == dropped:
            continue
        bits = 9 if index == (dropped + 1) % 4 else 10
        t = (c[index] + np.float32(1.0)) * np.float32(0.5)
        t = min(max(t, np.float32(0.0)), np.float32(1.0))
        code = int(np.trunc(np.float32((1 << bits) - 1) * np.float32(t)))
        word |= code << position
        position += bits
    assert position == 32
    return word


def quaternions(path):
    patterns = np.loadtxt(path, dtype=np.uint32, ndmin=2)
    values = patterns.view(np.float32)
    out = []
    for row in values:
        out.append(f"{quaternion_word(row)}\n")
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    if sys.argv[1] == "times":
        times()
    else:
        quaternions(sys.argv[2])
