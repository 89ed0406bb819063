#!/usr/bin/env python3
"""A model of the session layer's bit stream in plain integers: reads one operation a line
from the file named by its first argument and prints the packed bytes as hex, a space, and the bit count.

Operations: "bit B", "u8 V", "u16 V", "u32 V", "u64 V" (big-endian, most significant bit
first), "float F" (IEEE single, big-endian), "wbits N V" (the low N bits of V written from its
32-bit little-endian bytes: whole bytes in memory order, then the low N % 8 bits of the next
byte), "str N C" (a text of N copies of character code C: 16-bit count then the bytes, cut to
4095), "addr A B C D PORT" (the IPv4 number inverted, then the port)."""
import struct
import sys

bits = []


def emit(value, count):
    for i in range(count - 1, -1, -1):
        bits.append((value >> i) & 1)


for line in open(sys.argv[1]):
    parts = line.split()
    if not parts:
        continue
    op = parts[0]
    if op == "bit":
        emit(int(parts[1]), 1)
    elif op in ("u8", "u16", "u32", "u64"):
        emit(int(parts[1]), int(op[1:]))
    elif op == "float":
        emit(struct.unpack(">I", struct.pack(">f", float(parts[1])))[0], 32)
    elif op == "wbits":
        count, value = int(parts[1]), int(parts[2])
        data = value.to_bytes(4, "little")
        for i in range(count // 8):
            emit(data[i], 8)
        if count % 8:
            emit(data[count // 8] & ((1 << (count % 8)) - 1), count % 8)
    elif op == "str":
        count = min(int(parts[1]), 4095)
        emit(count, 16)
        for _ in range(count):
            emit(int(parts[2]), 8)
    elif op == "addr":
        a, b, c, d, port = (int(p) for p in parts[1:6])
        emit(~((a << 24) | (b << 16) | (c << 8) | d) & 0xFFFFFFFF, 32)
        emit(port, 16)
    else:
        sys.exit("unknown operation " + op)

padded = bits + [0] * (-len(bits) % 8)
data = bytes(int("".join(str(b) for b in padded[i:i + 8]), 2) for i in range(0, len(padded), 8))
print(data.hex(), len(bits))
