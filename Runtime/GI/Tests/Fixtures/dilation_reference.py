#!/usr/bin/python3
# An independent transcription of the GI input images' dilation and halving, in NumPy single
# precision: dilation_reference.py KIND WIDTH HEIGHT DILATIONS DOWNSAMPLES IMAGE [CHARTS]
# KIND is albedo (RGBA8 texels) or emission (RGBA binary16 texels); IMAGE holds WIDTH x HEIGHT
# packed texels, CHARTS (optional) one little-endian uint32 chart value per texel. Prints the
# result's bytes as hexadecimal digits.
import struct
import sys

import numpy as np

f32 = np.float32


def half_to_float(h):
    return f32(np.frombuffer(struct.pack('<H', int(h)), dtype=np.float16)[0])


def float_to_half(value):
    # Normal values keep the top 10 mantissa bits (truncation), as the kit's converter does.
    value = f32(value)
    bits = int(np.frombuffer(value.tobytes(), dtype=np.uint32)[0])
    sign = (bits >> 16) & 0x8000
    exponent = ((bits >> 23) & 0xFF) - 127 + 15
    mantissa = bits & 0x7FFFFF
    if value == 0:
        return sign
    if exponent >= 31:
        return sign | 0x7C00
    if exponent <= 0:
        raise SystemExit('subnormal half in the reference: keep test values normal')
    return sign | (exponent << 10) | (mantissa >> 13)


def main():
    kind, width, height, dilations, downsamples = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    data = open(sys.argv[6], 'rb').read()
    charts = None
    if len(sys.argv) > 7:
        charts = np.frombuffer(open(sys.argv[7], 'rb').read(), dtype='<u4')
    texel_bytes = 4 if kind == 'albedo' else 8
    count = width * height
    if kind == 'albedo':
        texels = [list(data[i * 4:(i + 1) * 4]) for i in range(count)]
    else:
        texels = [list(struct.unpack('<4H', data[i * 8:(i + 1) * 8])) for i in range(count)]

    def channel(t, c):
        return f32(t[c]) / f32(255) if kind == 'albedo' else half_to_float(t[c])

    def alpha(t):
        return f32(t[3]) / f32(255) if kind == 'albedo' else half_to_float(t[3])

    other = [[0, 0, 0, 0] for _ in range(count)]
    current = texels
    for _ in range(dilations):
        for y in range(height):
            for x in range(width):
                i = y * width + x
                if current[i][3] != 0 and alpha(current[i]) != 0:
                    other[i] = list(current[i])
                    continue
                n, weight, sums = f32(0), f32(0), [f32(0), f32(0), f32(0)]
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        nx, ny = x + dx, y + dy
                        if nx < 0 or ny < 0 or nx >= width or ny >= height:
                            continue
                        j = ny * width + nx
                        if charts is not None and charts[j] != charts[i]:
                            continue
                        t = current[j]
                        w = alpha(t)
                        if w == 0:
                            continue
                        n = f32(n + f32(1))
                        weight = f32(weight + w)
                        for c in range(3):
                            sums[c] = f32(sums[c] + f32(channel(t, c) * w))
                if n > f32(0.5):
                    if kind == 'albedo':
                        inverse_weight, inverse_count = f32(1) / weight, f32(1) / n
                        other[i] = [int(f32(f32(sums[c] * inverse_weight) * f32(255))) for c in range(3)]
                        other[i].append(int(f32(f32(weight * inverse_count) * f32(255))))
                    else:
                        other[i] = [float_to_half(f32(sums[c] / weight)) for c in range(3)] + [float_to_half(f32(weight / n))]
        current, other = other, current
    w, h = width, height
    for _ in range(downsamples):
        if w < 2 or h < 2:
            break
        halved = []
        for y in range(h // 2):
            for x in range(w // 2):
                block = [current[(2 * y) * w + 2 * x], current[(2 * y) * w + 2 * x + 1], current[(2 * y + 1) * w + 2 * x],
                         current[(2 * y + 1) * w + 2 * x + 1]]
                if kind == 'albedo':
                    halved.append([(block[0][k] + block[1][k] + block[2][k] + block[3][k]) >> 2 for k in range(4)])
                else:
                    total = [f32(f32(f32(half_to_float(block[0][k]) + half_to_float(block[1][k])) + half_to_float(block[2][k])) +
                                 half_to_float(block[3][k])) for k in range(4)]
                    halved.append([float_to_half(f32(f32(0.25) * total[k])) for k in range(4)])
        current = halved
        w, h = w // 2, h // 2
    out = bytearray()
    for t in current[:w * h]:
        out += bytes(t) if kind == 'albedo' else struct.pack('<4H', *t)
    print(out.hex())


main()
