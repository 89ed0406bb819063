#!/usr/bin/python3
"""Writes a 4-channel ProTracker module ("M.K.") byte by byte from the format's layout: a
title, 31 sample headers, the order table, the tag at 1080, 64-row patterns of 4-byte cells and
signed 8-bit sample data. Usage: tracker_model.py OUT.mod"""
import math
import struct
import sys


def sample_header(name, length_bytes, volume, loop_start_bytes, loop_length_bytes):
    # Lengths are counted in 16-bit words, big-endian; a loop length of one word means no loop.
    return struct.pack('>22sHBBHH', name.encode('ascii'), length_bytes // 2, 0, volume,
                       loop_start_bytes // 2, max(loop_length_bytes // 2, 1))


def cell(sample, period, effect=0, parameter=0):
    return bytes([(sample & 0xF0) | ((period >> 8) & 0x0F), period & 0xFF,
                  ((sample & 0x0F) << 4) | (effect & 0x0F), parameter & 0xFF])


def main():
    out = sys.argv[1]
    # Sample 1: a looping square of 32 bytes; sample 2: a one-shot decaying sawtooth.
    square = bytes([0, 0] + [0x50] * 15 + [0xB0] * 15)
    saw = bytes(((int(100 * (1 - i / 2000) * (((i % 40) / 20.0) - 1)) + 256) % 256) for i in range(2000))
    samples = [(b'square', square, 48, 2, 30), (b'saw', saw, 64, 0, 0)]
    data = bytearray(struct.pack('20s', b'morix test module'))
    for index in range(31):
        if index < len(samples):
            name, body, volume, loop_start, loop_length = samples[index]
            data += sample_header(name.decode(), len(body), volume, loop_start, loop_length)
        else:
            data += sample_header('', 0, 0, 0, 0)
    data += bytes([2, 127]) + bytes([0, 1] + [0] * 126) + b'M.K.'
    # Periods of C-2, E-2, G-2 and C-3; each channel starts its note on a row of its own.
    periods = [428, 339, 285, 214]
    for pattern in range(2):
        for row in range(64):
            for channel in range(4):
                sample, period, effect, parameter = 0, 0, 0, 0
                if row % 8 == channel * 2:
                    sample = 1 + (channel + pattern) % 2
                    period = periods[(channel + row // 8 + pattern) % 4]
                if row == 0 and channel == 0:
                    effect, parameter = 0xF, 3          # speed: 3 ticks a row
                if row == 3 and channel == 1:
                    effect, parameter = 0xC, 32          # channel volume
                if row == 5 and channel == 2:
                    effect, parameter = 0x8, 0x20        # panning (ignored by some players)
                if row == 31 and channel == 3:
                    effect, parameter = 0xD, 0           # pattern break: 32 rows a pattern
                data += cell(sample, period, effect, parameter)
    for _, body, _, _, _ in samples:
        data += body
    with open(out, 'wb') as stream:
        stream.write(data)


if __name__ == '__main__':
    main()
