#!/usr/bin/env python3
"""The packed form of a network view ID, written from the form table in NetworkViewID.h without
the player: prints rows the tests compare with the engine, one a line.

  P prefix number type BITS     the bits Pack writes ("-" for nothing)
  U nbits HEX ok prefix number type consumed
                                Unpack of a stream of nbits bits (HEX its bytes, high bits first)

  viewid_model.py COUNT SEED    the boundary rows, then COUNT random IDs and COUNT random streams
"""
import random
import sys


def field(value, bits):
    # Right-aligned from the little-endian value: whole low bytes first, each high bit first,
    # then the remaining low bits of the next byte.
    out = ""
    byte = 0
    while bits > 0:
        take = min(8, bits)
        part = (value >> (8 * byte)) & 0xFF
        out += format(part & ((1 << take) - 1), "0%db" % take)
        bits -= take
        byte += 1
    return out


def unfield(text):
    value = 0
    byte = 0
    while text:
        take = min(8, len(text))
        value |= int(text[:take], 2) << (8 * byte)
        text = text[take:]
        byte += 1
    return value


def pack(prefix, number, kind):
    if kind != 0:
        if number <= 1023 and prefix <= 15:
            return "00" + field(prefix, 4) + field(number, 10)
        if number <= 16383 and prefix <= 32767:
            return "100" + field(prefix, 15) + field(number, 14)
        return ""
    if number <= 16383:
        return "01" + field(number, 14)
    if number <= 536870911:
        return "101" + field(number, 29)
    return ""


def unpack(bits):
    if len(bits) < 16:
        return (0, 0, 0, 0, 0)
    if bits[0] == "0":
        if bits[1] == "0":
            return (1, unfield(bits[2:6]), unfield(bits[6:16]), 1, 16)
        return (1, 0, unfield(bits[2:16]), 0, 16)
    wide = bits[1] == "1"
    if len(bits) - 2 < (62 if wide else 30):
        return (0, 0, 0, 0, 2)
    kind = 0 if bits[2] == "1" else 1
    if wide:
        return (1, 0, 0, kind, 3)
    if kind == 1:
        return (1, unfield(bits[3:18]), unfield(bits[18:32]), 1, 32)
    return (1, 0, unfield(bits[3:32]), 0, 32)


def hexbytes(bits):
    padded = bits + "0" * (-len(bits) % 8)
    return "".join("%02x" % int(padded[i:i + 8], 2) for i in range(0, len(padded), 8)) or "-"


count, seed = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)
ids = [(0, 16383, 0), (0, 16384, 0), (0, 536870911, 0), (0, 536870912, 0), (15, 1023, 1), (16, 1023, 1), (0, 16384, 1),
       (32767, 16383, 1), (32768, 5, 1), (0, 0, 0), (0, 0, 1)]
for _ in range(count):
    kind = rng.choice((0, 1))
    bound = rng.choice((15, 1023, 16383, 32767, 536870911, 1 << 32))
    ids.append((rng.randrange(0, 40000), rng.randrange(0, min(bound + 2, 1 << 32)), kind))
for prefix, number, kind in ids:
    print("P %d %d %d %s" % (prefix, number, kind, pack(prefix, number, kind) or "-"))
streams = ["0" * 15, "110" + "0" * 13, "110" + "1" * 61, "100" + "1" * 28, "100" + "1" * 29]
for _ in range(count):
    streams.append("".join(rng.choice("01") for _ in range(rng.choice((15, 16, 31, 32, 33, 63, 64, 70)))))
for bits in streams:
    ok, prefix, number, kind, consumed = unpack(bits)
    print("U %d %s %d %d %d %d %d" % (len(bits), hexbytes(bits), ok, prefix, number, kind, consumed))
