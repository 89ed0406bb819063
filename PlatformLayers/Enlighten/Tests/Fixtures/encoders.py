#!/usr/bin/python3
"""Independent encoders for the kit's format tests. Usage: encoders.py <mode>
  rgb9e5    "r g b packed"  (float32 bit patterns in hex, the packed word in hex)
  rgbm      "r g b R G B A" (float32 bit patterns, then the four bytes)
  halves    "half floatbits" for every one of the 65,536 halves, through numpy.float16
  tohalf    "floatbits halfbits" by a bit-level transcription of the float-to-half rule
"""
import math
import random
import struct
import sys

import numpy as np


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


def values():
    rng = random.Random(271)
    out = [0.0, 1.0, 0.5, 65408.0, 70000.0, 1e-9, 2.0 ** -24, 511.0 / 512.0, 1.0 - 2.0 ** -12, 3.75, 1e4, 2.0 ** -15, 2.0 ** -16]
    for _ in range(3000):
        out.append(f32(math.exp(rng.uniform(-12.0, 11.0))))
    out += [f32(rng.uniform(0, 6)) for _ in range(1000)]
    return [f32(v) for v in out]


def rgb9e5(r, g, b):
    n, bias, emax = 9, 15, 31
    top = (2 ** n - 1) / 2 ** n * 2.0 ** (emax - bias)
    rc, gc, bc = (max(0.0, min(v, top)) for v in (r, g, b))
    largest = max(rc, gc, bc)
    exp = max(-bias - 1, math.floor(math.log2(largest)) if largest > 0 else -bias - 1) + 1 + bias
    # log2 of an exact power of two is exact; guard the float edge by checking with the mantissa
    if largest > 0 and 2.0 ** (exp - bias) <= largest:
        exp += 1
    if largest > 0 and exp - 1 - bias >= -bias and 2.0 ** (exp - 1 - bias) > largest:
        exp -= 1
    denom = 2.0 ** (exp - bias - n)
    if math.floor(largest / denom + 0.5) == 2 ** n:
        exp += 1
        denom *= 2.0
    rm, gm, bm = (int(math.floor(v / denom + 0.5)) for v in (rc, gc, bc))
    return rm | (gm << 9) | (bm << 18) | (exp << 27)


def rgbm(r, g, b):
    r, g, b = max(r, 0.0), max(g, 0.0), max(b, 0.0)
    m = min(max(r, g, b) / 5.0, 1.0)
    if not m > 0:
        return (0, 0, 0, 0)
    alpha = math.ceil(np.float32(m) * np.float32(255.0)) / 255.0
    alpha = f32(alpha)
    divisor = f32(alpha * 5.0)

    def byte(v):
        v = min(max(f32(v / divisor), 0.0), 1.0)
        return int(math.floor(f32(v * 255.0) + 0.5))
    return (byte(r), byte(g), byte(b), int(math.floor(f32(alpha * 255.0) + 0.5)))


def to_half(x):
    """Float to half: sign kept; NaN stays NaN, infinity above 65504, mantissa truncated for
    normal halves, round to nearest in the subnormal range, signed zero below 2^-24."""
    b = bits(x)
    sign = (b >> 16) & 0x8000
    exponent = (b >> 23) & 0xff
    mantissa = b & 0x7fffff
    if exponent == 255:
        return sign | 0x7c00 | (0x200 if mantissa else 0)
    magnitude = abs(x)
    if magnitude > 65504.0:
        return sign | 0x7c00
    if magnitude < 2.0 ** -24:
        return sign
    if magnitude < 2.0 ** -14:
        scaled = magnitude * 2.0 ** 24
        return sign | int(math.floor(scaled + 0.5))
    return sign | ((exponent - 127 + 15) << 10) | (mantissa >> 13)


def main():
    mode = sys.argv[1]
    out = []
    if mode in ("rgb9e5", "rgbm"):
        v = values()
        rng = random.Random(9)
        for i in range(len(v)):
            r, g, b = v[i], v[(i * 7 + 3) % len(v)], f32(v[(i * 13 + 5) % len(v)] * rng.choice([0.0, 0.01, 1.0]))
            if mode == "rgb9e5":
                out.append("%08x %08x %08x %08x" % (bits(r), bits(g), bits(b), rgb9e5(r, g, b)))
            else:
                out.append("%08x %08x %08x %d %d %d %d" % ((bits(r), bits(g), bits(b)) + rgbm(r, g, b)))
    elif mode == "halves":
        h = np.arange(65536, dtype=np.uint16).view(np.float16).astype(np.float32).view(np.uint32)
        out = ["%04x %08x" % (i, h[i]) for i in range(65536)]
    elif mode == "tohalf":
        rng = random.Random(5)
        v = [0.0, -0.0, 65504.0, 65505.0, 65519.0, 65520.0, -70000.0, float("inf"), float("-inf"), 2.0 ** -24, 2.0 ** -25,
             1.5 * 2.0 ** -25, 2.0 ** -14, f32(2.0 ** -14 * 0.9999), 1.0 / 3.0, -2.5, 1e-30, -1e-30]
        v += [from_bits(rng.getrandbits(32)) for _ in range(20000)]
        v += [f32(rng.uniform(-2.0 ** -13, 2.0 ** -13)) for _ in range(5000)]
        for x in v:
            if x != x:
                continue
            out.append("%08x %04x" % (bits(f32(x)), to_half(f32(x))))
        out.append("%08x %04x" % (0x7fc00000, 0x7e00))
    print("\n".join(out))


if __name__ == "__main__":
    main()
