#!/usr/bin/env python3
"""Sorts face keys the way Python orders (bytes, int) pairs: the family name's bytes compared as
unsigned bytes, a prefix before the longer name, then the style. Each input line is the name in
hexadecimal after an "h" and the style; the output is the input's line numbers in sorted order, one a line.

usage: face_key_order.py <input file>
"""

import sys


def main():
    keys = []
    with open(sys.argv[1]) as lines:
        for number, line in enumerate(lines):
            name, style = line.split()
            keys.append((bytes.fromhex(name[1:]), int(style), number))
    for _, _, number in sorted(keys):
        print(number)
    return 0


if __name__ == "__main__":
    sys.exit(main())
