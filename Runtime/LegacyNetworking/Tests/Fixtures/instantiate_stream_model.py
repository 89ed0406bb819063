#!/usr/bin/env python3
"""The parameter streams of network instantiation, written from the layout in
NetworkInstantiate.h and the packed view-ID forms in NetworkViewID.h without the player. Prints
one line per case:

  NAME NBITS HEX

Instantiate: group, the GUID's four words (ints, big-endian), the component index (one byte),
position and rotation (big-endian floats), the view-ID count (int), the packed IDs. Destroy:
one packed ID.
"""
import struct


def be_int(value):
    return "".join(format(b, "08b") for b in struct.pack(">i", value))


def be_word(value):
    return "".join(format(b, "08b") for b in struct.pack(">I", value))


def be_float(value):
    return "".join(format(b, "08b") for b in struct.pack(">f", value))


def field(value, bits):
    # A packed field: the value's low byte first (high bit first), the rest right-aligned.
    out = ""
    while bits > 0:
        take = min(8, bits)
        out += format(value & ((1 << take) - 1), "0%db" % take)
        value >>= 8
        bits -= take
    return out


def view_id(prefix, number, scene):
    if scene:
        if number <= 1023 and prefix <= 15:
            return "00" + field(prefix, 4) + field(number, 10)
        return "100" + field(prefix, 15) + field(number, 14)
    if number <= 16383:
        return "01" + field(number, 14)
    return "101" + field(number, 29)


def instantiate(group, guid, index, position, rotation, ids):
    bits = be_int(group) + "".join(be_word(w) for w in guid) + format(index & 0xFF, "08b")
    bits += "".join(be_float(v) for v in position) + "".join(be_float(v) for v in rotation)
    bits += be_int(len(ids)) + "".join(view_id(*i) for i in ids)
    return bits


CASES = [
    ("ship", instantiate(3, (0x89ABCDEF, 1, 0x80000000, 0xFFFFFFFF), 255, (1.5, -2.0, 3.25), (0.0, 0.6, 0.0, 0.8),
                         [(0, 51, False), (0, 20000, False), (0, 7, True), (2, 1023, True)])),
    ("component", instantiate(0, (5, 6, 7, 8), 1, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), [(0, 100, False)])),
    ("empty", instantiate(31, (1, 2, 3, 4), 255, (-0.5, 1e6, 0.125), (0.5, -0.5, 0.5, -0.5), [])),
    ("destroy", view_id(0, 600000, False)),
]

for name, bits in CASES:
    padded = bits + "0" * (-len(bits) % 8)
    print(name, len(bits), "".join("%02x" % int(padded[i:i + 8], 2) for i in range(0, len(padded), 8)))
