#!/usr/bin/env python3
"""A model of the bit-stream value packer written from BitStreamSerializer.h's description and
the packer's rules (without the player): it writes random value sequences, with and without
delta state, at bit offsets 0 to 7, then reads its own streams back (some cut short), and
prints each case with what the engine must give, one a line:

  W delta offset PREV OPS -> BITS NBITS NEW changed
  R delta offset PREV NBITS BITS OPS -> VALUES NEW ok

PREV, NEW and BITS are hexadecimal ("-" when empty); OPS are kind:value[:maxdelta] separated
by commas, values as the engine's tests parse them (floats as the hex of their IEEE bits, texts
as hex). The read line's OPS carry the values the reader starts with.

  packer_model.py COUNT SEED
"""
import random
import struct
import sys

import numpy

SIZES = {"b": 1, "c": 1, "s": 2, "i": 4, "f": 4, "n": 12}


class Bits:
    def __init__(self, text=""):
        self.bits = text
        self.at = 0

    def write(self, text):
        self.bits += text

    def read(self, count):
        if len(self.bits) - self.at < count:
            return None
        out = self.bits[self.at:self.at + count]
        self.at += count
        return out


def field(value, bits):
    out, byte = "", 0
    while bits > 0:
        take = min(8, bits)
        out += format(((value >> (8 * byte)) & 0xFF) & ((1 << take) - 1), "0%db" % take)
        bits -= take
        byte += 1
    return out


def unfield(text):
    value, byte = 0, 0
    while text:
        take = min(8, len(text))
        value |= int(text[:take], 2) << (8 * byte)
        text, byte = text[take:], byte + 1
    return value


def pack_id(prefix, number, kind):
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


def unpack_id(stream):
    if len(stream.bits) - stream.at < 16:
        return None
    first, second = stream.read(1), stream.read(1)
    if first == "0":
        if second == "0":
            return (unfield(stream.read(4)), unfield(stream.read(10)), 1)
        return (0, unfield(stream.read(14)), 0)
    if len(stream.bits) - stream.at < (62 if second == "1" else 30):
        return None
    kind = 0 if stream.read(1) == "1" else 1
    if second == "1":
        return (0, 0, kind)
    if kind == 1:
        return (unfield(stream.read(15)), unfield(stream.read(14)), 1)
    return (0, unfield(stream.read(29)), 0)


def to_bytes(kind, value):
    if kind == "b":
        return bytes([1 if value else 0])
    if kind == "c":
        return bytes([value])
    if kind == "s":
        return struct.pack("<h", value)
    if kind == "i":
        return struct.pack("<i", value)
    if kind == "f":
        return struct.pack("<I", value)
    if kind == "n":
        return struct.pack("<III", *value)
    return struct.pack("<i", len(value)) + value


def stream_form(kind, value):
    if kind == "b":
        return "1" if value else "0"
    if kind == "c":
        return format(value, "08b")
    if kind == "s":
        return format(value & 0xFFFF, "016b")
    if kind == "i":
        return format(value & 0xFFFFFFFF, "032b")
    if kind == "f":
        return format(value, "032b")
    if kind == "n":
        return pack_id(*value)
    text = value[:4095]
    return format(len(text), "016b") + "".join(format(b, "08b") for b in text)


def read_form(kind, stream):
    if kind == "b":
        bit = stream.read(1)
        return None if bit is None else bit == "1"
    if kind in "csif":
        width = {"c": 8, "s": 16, "i": 32, "f": 32}[kind]
        bits = stream.read(width)
        if bits is None:
            return None
        value = int(bits, 2)
        if kind == "s" and value >= 0x8000:
            value -= 0x10000
        if kind == "i" and value >= 0x80000000:
            value -= 1 << 32
        return value
    if kind == "n":
        return unpack_id(stream)
    start = stream.at
    length = stream.read(16)
    if length is None or int(length, 2) > 4095 or len(stream.bits) - stream.at < 8 * int(length, 2):
        stream.at = start
        return None
    return bytes(int(stream.read(8), 2) for _ in range(int(length, 2)))


class State:
    def __init__(self, previous):
        self.previous, self.at, self.new = previous, 0, bytearray()

    def take(self, kind):
        if kind == "t":
            if len(self.previous) - self.at < 4:
                return b""
            length, = struct.unpack("<i", self.previous[self.at:self.at + 4])
            self.at += 4
            if length < 0 or length > len(self.previous) - self.at:
                self.at = len(self.previous)
                return b""
            text = self.previous[self.at:self.at + length]
            self.at += length
            return text
        size = SIZES[kind]
        chunk = self.previous[self.at:self.at + size] if self.at + size <= len(self.previous) else bytes(size)
        self.at += size
        if kind == "b":
            return chunk[0] != 0
        if kind == "c":
            return chunk[0]
        return struct.unpack({"s": "<h", "i": "<i", "f": "<I", "n": "<III"}[kind], chunk)[0 if kind != "n" else slice(None)] \
            if kind != "n" else struct.unpack("<III", chunk)

    def store(self, kind, value):
        self.new += to_bytes(kind, value)


def as_float(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def float_changed(value, previous, delta):
    # The engine subtracts in single precision.
    with numpy.errstate(all="ignore"):
        difference = abs(numpy.float32(as_float(value)) - numpy.float32(as_float(previous)))
    return not (difference <= numpy.float32(as_float(delta)))


def write_case(ops, delta, previous, offset):
    stream = Bits("1" * offset)
    state = State(previous)
    changed = False
    for kind, value, maxdelta in ops:
        if not delta:
            stream.write(stream_form(kind, value))
            changed = True
            continue
        old = state.take(kind)
        if kind == "b":
            stream.write("1" if value else "0")
            state.store(kind, value)
            changed |= value != old
        elif (float_changed(value, old, maxdelta) if kind == "f" else value != old):
            stream.write("1" + stream_form(kind, value))
            state.store(kind, value)
            changed = True
        else:
            stream.write("0")
            state.store(kind, old)
    return stream.bits, bytes(state.new), changed


def read_case(ops, delta, previous, offset, bits):
    stream = Bits(bits)
    stream.read(offset)
    state = State(previous)
    ok = True
    values = []
    for kind, value, maxdelta in ops:
        if not delta:
            got = read_form(kind, stream)
            if got is None:
                if kind == "t":
                    got = b""
                else:
                    ok = False
                    got = value
            values.append(got)
            continue
        old = state.take(kind)
        if kind == "b":
            bit = stream.read(1)
            if bit is None:
                ok = False
                got = value
            else:
                got = bit == "1"
        elif kind == "t":
            bit = stream.read(1)
            decoded = read_form(kind, stream) if bit == "1" else None
            got = decoded if decoded is not None else old
        else:
            bit = stream.read(1)
            if bit is None:
                ok, got = False, old
            elif bit == "1":
                got = read_form(kind, stream)
                if got is None:
                    ok, got = False, old
            else:
                got = old
        state.store(kind, got)
        values.append(got)
    return values, bytes(state.new), ok


def random_float(rng, near=None):
    if near is not None and rng.random() < 0.6:
        return struct.unpack("<I", struct.pack("<f", as_float(near) + rng.choice((0.0, 0.01, -0.04, 0.2, 3.0))))[0]
    return struct.unpack("<I", struct.pack("<f", rng.choice((0.0, 1.0, -2.5, 1e-3, 123456.0, float("nan"), float("inf")))))[0] \
        if rng.random() < 0.5 else rng.getrandbits(32) & 0xBFFFFFFF


def random_value(rng, kind):
    if kind == "b":
        return rng.random() < 0.5
    if kind == "c":
        return rng.randrange(256)
    if kind == "s":
        return rng.randrange(-32768, 32768)
    if kind == "i":
        return rng.choice((0, 1, -1, rng.randrange(-2**31, 2**31)))
    if kind == "f":
        return random_float(rng)
    if kind == "n":
        kind_bit = rng.randrange(2)
        return (rng.randrange(0, 20) if kind_bit else 0, rng.choice((0, 5, 1023, 16383, 16384, 536870911, 536870912)), kind_bit)
    return bytes(rng.randrange(1, 256) for _ in range(rng.choice((0, 1, 5, 40))))


def text(kind, value):
    if kind == "b":
        return "1" if value else "0"
    if kind in "csi":
        return str(value)
    if kind == "f":
        return "%08x" % value
    if kind == "n":
        return "%d.%d.%d" % value
    return value.hex() or "-"


def hexbits(bits):
    padded = bits + "0" * (-len(bits) % 8)
    return "".join("%02x" % int(padded[i:i + 8], 2) for i in range(0, len(padded), 8)) or "-"


def bits_of(data):
    return "".join(format(b, "08b") for b in data)


count, seed = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)
for case in range(count):
    delta = case % 3 != 0
    offset = case % 8
    kinds = [rng.choice("bcsifnt") for _ in range(rng.randrange(1, 9))]
    # A previous state from an earlier pass of the same kinds, sometimes cut or empty.
    earlier = [(k, random_value(rng, k), 0) for k in kinds]
    previous = b"".join(to_bytes(k, v) for k, v, _ in earlier)
    if rng.random() < 0.2:
        previous = previous[:rng.randrange(len(previous) + 1)]
    ops = []
    for (k, v, _) in earlier:
        value = random_value(rng, k)
        if k == "f":
            value = random_float(rng, v)
        elif rng.random() < 0.4 and k != "t":
            value = v
        maxdelta = struct.unpack("<I", struct.pack("<f", rng.choice((0.0, 0.05, 0.1, 1.0))))[0]
        ops.append((k, value, maxdelta))
    bits, new, changed = write_case(ops, delta, previous, offset)
    optext = ",".join("%s:%s:%08x" % (k, text(k, v), d) for k, v, d in ops)
    print("W %d %d %s %s -> %s %d %s %d" % (delta, offset, previous.hex() or "-", optext, hexbits(bits), len(bits), new.hex() or "-",
                                             changed))
    cut = len(bits) if rng.random() < 0.7 else rng.randrange(len(bits) + 1)
    start = [(k, random_value(rng, k), d) for k, _, d in ops]
    values, new, ok = read_case(start, delta, previous, offset, bits[:cut])
    starttext = ",".join("%s:%s:%08x" % (k, text(k, v), d) for k, v, d in start)
    print("R %d %d %s %d %s %s -> %s %s %d" % (delta, offset, previous.hex() or "-", cut, hexbits(bits[:cut]), starttext,
                                                ",".join(text(k, v) for (k, _, _), v in zip(start, values)), new.hex() or "-", ok))
