#!/usr/bin/python3
"""The texels a texture copy leaves in its destination, computed apart from the engine.

Reads one line: size mips sourceSeed destinationSeed kind sourceMip destinationMip sx sy w h dx dy
(kind is whole, slice or region). Both textures are RGBA32 squares of `size` with `mips` levels,
filled level by level, bottom row first, from a linear congruential generator of their seed.
Prints the destination's bytes of destinationMip after the copy as hexadecimal.
"""
import sys


def fill(seed, size, mips):
    state = seed
    levels = []
    for mip in range(mips):
        side = max(1, size >> mip)
        data = bytearray()
        for _ in range(side * side * 4):
            state = (state * 1103515245 + 12345) % (1 << 31)
            data.append((state >> 16) & 0xFF)
        levels.append(data)
    return levels


def main():
    fields = sys.stdin.readline().split()
    size, mips, source_seed, destination_seed = (int(v) for v in fields[:4])
    kind = fields[4]
    source_mip, destination_mip, sx, sy, w, h, dx, dy = (int(v) for v in fields[5:13])
    source = fill(source_seed, size, mips)
    destination = fill(destination_seed, size, mips)
    if kind == "whole":
        destination = [bytearray(level) for level in source]
    elif kind == "slice":
        destination[destination_mip] = bytearray(source[source_mip])
    else:
        source_side = max(1, size >> source_mip)
        destination_side = max(1, size >> destination_mip)
        target = destination[destination_mip]
        for row in range(h):
            for column in range(w):
                s = ((sy + row) * source_side + sx + column) * 4
                d = ((dy + row) * destination_side + dx + column) * 4
                target[d:d + 4] = source[source_mip][s:s + 4]
    print(destination[destination_mip].hex())


main()
