#!/usr/bin/env python3
"""Writes the payload of one state message as the packer model writes it (packer_model.py's
write_case, against an empty previous state when delta is 1) and prints its bits as a string
of 0 and 1.

  state_payload_writer.py DELTA OP...

An OP is b:0 or b:1 (a bool) or f:VALUE:MAXDELTA (a float, both as decimal text rounded to
single precision).
"""
import os
import struct
import sys

# The model runs its own cases on import: none, with a count of 0.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
arguments, sys.argv = sys.argv, [sys.argv[0], "0", "0"]
import packer_model  # noqa: E402

sys.argv = arguments


def float_bits(text):
    return struct.unpack("<I", struct.pack("<f", float(text)))[0]


def main():
    delta = sys.argv[1] == "1"
    ops = []
    for op in sys.argv[2:]:
        parts = op.split(":")
        if parts[0] == "b":
            ops.append(("b", parts[1] == "1", 0))
        else:
            ops.append(("f", float_bits(parts[1]), float_bits(parts[2])))
    bits, _, _ = packer_model.write_case(ops, delta, b"", 0)
    print(bits)


main()
