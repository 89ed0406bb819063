#!/usr/bin/env python3
"""The parameter streams of remote procedure calls into scripts, written from the stream forms
in ScriptRPC.h without the player: for each argument set of the test scripts' RPCArguments
(NetworkCalls.cs) it prints the stream a sender packs, one a line:

  NAME NBITS HEX

Scalars travel big-endian (bool as one bit, int, float, each float of Vector3 and Quaternion,
NetworkPlayer as its index); a string is a 16-bit big-endian byte count and its UTF-8 bytes; an
array is its element count (big-endian int) and then its elements' bytes in little-endian host
order (bool one byte, NetworkViewID as prefix, number, type).
"""
import struct


def be_int(value):
    return "".join(format(b, "08b") for b in struct.pack(">i", value))


def be_float(value):
    return "".join(format(b, "08b") for b in struct.pack(">f", value))


def raw(data):
    return "".join(format(b, "08b") for b in data)


def text(value):
    data = value.encode("utf-8")[:4095]
    return raw(struct.pack(">H", len(data)) + data)


def array(count, data):
    return be_int(count) + raw(data)


CASES = [
    ("bool", "1"),
    ("int", be_int(-123456789)),
    ("float", be_float(2.5)),
    ("string", text("h\u00e9llo")),
    ("longString", text("x" * 5000)),
    ("player", be_int(3)),
    ("vector3", be_float(1.5) + be_float(-2.0) + be_float(3.25)),
    ("quaternion", be_float(0.5) + be_float(-0.5) + be_float(0.25) + be_float(0.75)),
    ("mix", be_int(7) + be_float(0.125) + be_float(1) + be_float(2) + be_float(3)),
    ("ints", array(3, struct.pack("<iii", 1, -2, 3))),
    ("arrays", array(3, bytes([1, 0, 1])) + array(2, bytes([0, 255])) + array(3, struct.pack("<iii", 1, -2, 3))
     + array(1, struct.pack("<f", 0.5)) + array(2, struct.pack("<ii", 1, -1)) + array(1, struct.pack("<iii", 0, 0, 0))
     + array(1, struct.pack("<fff", 1, 2, 3)) + array(2, struct.pack("<ffffffff", 0, 0, 0, 1, 1, 0, 0, 0))),
]

if __name__ == "__main__":
    for name, bits in CASES:
        padded = bits + "0" * (-len(bits) % 8)
        print(name, len(bits), "".join("%02x" % int(padded[i:i + 8], 2) for i in range(0, len(padded), 8)))
