#!/usr/bin/python3
"""Writes tracker modules byte by byte from their formats' layouts. OUT.mod: a 4-channel
ProTracker module ("M.K."): a title, 31 sample headers, the order table, the tag at 1080, 64-row
patterns of 4-byte cells and signed 8-bit sample data. OUT.xm: a 6-channel FastTracker 2 module:
the "Extended Module: " header, patterns of 5-byte cells, one instrument of one sample stored as
8-bit deltas. OUT.s3m: a 4-channel Scream Tracker 3 module: the "SCRM" header, parapointers
(offsets in 16-byte paragraphs) to one "SCRS" sample and to packed 64-row patterns.
Usage: tracker_model.py OUT.mod|OUT.xm|OUT.s3m"""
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


def write_xm(out):
    channels, rows = 6, 32
    data = bytearray(b'Extended Module: ' + struct.pack('20s', b'morix xm') + b'\x1a' +
                     struct.pack('20s', b'tracker_model.py') + struct.pack('<H', 0x0104))
    orders = [0, 1, 0]
    # Header size (counted from its own field), song length, restart, channels, patterns,
    # instruments, flags (linear periods), speed, tempo, the order table.
    data += struct.pack('<IHHHHHHHH', 276, len(orders), 0, channels, 2, 1, 1, 4, 125)
    data += bytes(orders + [0] * (256 - len(orders)))
    for pattern in range(2):
        cells = bytearray()
        for row in range(rows):
            for channel in range(channels):
                note = 0
                if row % 4 == channel % 4 and channel < 5:
                    note = 49 + (channel * 4 + row // 4 + pattern * 7) % 24  # 49 is C-4
                volume = 0x10 + 0x30 - channel * 4 if note else 0             # volume column
                cells += bytes([note, 1 if note else 0, volume, 0, 0])
        data += struct.pack('<IBHH', 9, 0, rows, len(cells)) + cells
    # One instrument of one looping sample: a 16-byte-period sine, stored as deltas.
    wave = [int(round(90 * math.sin(2 * math.pi * i / 32))) for i in range(32)]
    deltas, previous = bytearray(), 0
    for value in wave:
        deltas.append((value - previous) & 0xFF)
        previous = value
    instrument = struct.pack('<I22sBH', 263, b'sine', 0, 1) + struct.pack('<I', 40) + bytes(96)
    instrument += bytes(48) + bytes(48) + bytes(14) + struct.pack('<H', 0) + bytes(22)
    data += instrument
    # Length, loop start, loop length, volume, finetune, type (forward loop), panning, relative
    # note, reserved, name.
    data += struct.pack('<IIIBbBBbB22s', len(wave), 0, len(wave), 64, 0, 1, 128, 0, 0, b'sine')
    data += deltas
    with open(out, 'wb') as stream:
        stream.write(data)


def write_s3m(out):
    def pad(data):
        data += bytes(-len(data) % 16)
    orders = [0, 1, 0, 255]
    header = bytearray(struct.pack('28s', b'morix s3m') + bytes([0x1A, 16, 0, 0]))
    # Orders, instruments, patterns, flags, created-with, unsigned samples, the tag, global
    # volume, speed, tempo, master volume (stereo), click removal, no pan table, reserved, special.
    header += struct.pack('<HHHHHH4sBBBBBB8sH', len(orders), 1, 2, 0, 0x1320, 2, b'SCRM', 64, 4, 125, 0xB0, 0, 0, bytes(8), 0)
    header += bytes([0, 8, 1, 9] + [255] * 28)     # channels 1-4: left, right, left, right
    header += bytes(orders)
    pointers_at = len(header)
    header += bytes(2 * 3)                           # one instrument and two pattern pointers
    pad(header)
    data = header
    patterns = []
    for pattern in range(2):
        rows = bytearray()
        for row in range(64):
            for channel in range(4):
                if row % 4 == channel:
                    octave, semitone = 4 + (row // 16) % 2, (channel * 3 + pattern * 5 + row // 4) % 12
                    rows += bytes([32 | 64 | channel, octave << 4 | semitone, 1, 48 - channel * 6])
            if row == 47 and pattern == 1:
                rows += bytes([128 | 0, ord('C') - 64, 0])   # break to the next order
            rows += bytes([0])
        patterns.append(struct.pack('<H', len(rows) + 2) + rows)
    instrument_at = len(data)
    data += bytes(80)
    pad(data)
    pattern_at = []
    for body in patterns:
        pattern_at.append(len(data))
        data += body
        pad(data)
    sample_at = len(data)
    # A looping unsigned 8-bit triangle of 64 bytes.
    wave = bytes(128 + (4 * i if i < 32 else 4 * (64 - i)) - 64 for i in range(64))
    data += wave
    instrument = struct.pack('<B12sBHIIIBBBBI12s28s4s', 1, b'tri.smp', sample_at >> 20, (sample_at >> 4) & 0xFFFF, len(wave), 0,
                             len(wave), 60, 0, 0, 1, 8363, bytes(12), b'triangle', b'SCRS')
    data[instrument_at:instrument_at + 80] = instrument
    struct.pack_into('<HHH', data, pointers_at, instrument_at >> 4, pattern_at[0] >> 4, pattern_at[1] >> 4)
    with open(out, 'wb') as stream:
        stream.write(data)


def main():
    out = sys.argv[1]
    if out.endswith('.xm'):
        write_xm(out)
        return
    if out.endswith('.s3m'):
        write_s3m(out)
        return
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
