#!/usr/bin/env python3
"""Writes the binary stored form of the test tilemap of TilemapTransferTests.cpp with Python's
struct module, from the field list of the tilemap's layout (little-endian unless "big" is given):
Behaviour's reference and enabled byte, the tile map (48-byte entries sorted by y, x, z), the
animated tiles, the four shared arrays, then the whole-map settings. Prints three hex lines:
the defaults of frame rate, colour and anchor; changed ones; changed ones with the frame-sprite
bit of the tile at (0, 0, 0) cleared.
"""
import struct
import sys

ORDER = ">" if len(sys.argv) > 1 and sys.argv[1] == "big" else "<"


def pack(fmt, *values):
    return struct.pack(ORDER + fmt, *values)


def reference(instance_id):
    return pack("iq", instance_id, 0)


def matrix(rows):
    return b"".join(pack("4f", *row) for row in rows)


IDENTITY = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]
TILE_MATRIX = [[1, 0, 0, 0.5], [0, 2, 0, -1], [0, 0, 1, 0], [0, 0, 0, 1]]
CUSTOM = [[0, 1, 0, 0], [1, 0, 0, 0], [0, 0, 1, 2], [0, 0, 0, 1]]
NONE = 0xFFFFFFFF

# cell: (asset, sprite, matrix, colour, object, flags, collider)
TILES = {
    (3, 1, 0): (0, NONE, 1, NONE, 0, 1, 0),
    (0, 0, 0): (2, 0, NONE, NONE, 0, 12, 0),
    (-2, 1, 0): (0, NONE, NONE, 0, 0, 0, 0),
    (0, 0, 1): (2, NONE, NONE, NONE, 3001, 0, 2),
    (5, -1, 2): (2, NONE, 1, NONE, 0, 0, 0),
}
ANIMATED = {
    (0, 0, 0): ([2001, 2002], 1.5, 0.25, True),
    (-2, 1, 0): ([2003], 0.5, 0.0, False),
}


def key(cell):
    return (cell[1], cell[0], cell[2])


def stored(frame_rate, color, anchor, frame_bit):
    out = reference(0) + pack("B3x", 1)
    out += pack("i", len(TILES))
    for cell in sorted(TILES, key=key):
        asset, sprite, mat, col, obj, flags, collider = TILES[cell]
        if cell == (0, 0, 0) and not frame_bit:
            flags &= ~8
        out += pack("3i", *cell) + pack("4I", asset, sprite, mat, col) + reference(obj) + pack("2i", flags, collider)
    out += pack("i", len(ANIMATED))
    for cell in sorted(ANIMATED, key=key):
        sprites, speed, offset, looping = ANIMATED[cell]
        out += pack("3i", *cell) + pack("i", len(sprites)) + b"".join(reference(s) for s in sprites)
        out += pack("ffB3x", speed, offset, 1 if looping else 0)
    out += pack("i", 3) + pack("I", 2) + reference(1001) + pack("I", 0) + reference(0) + pack("I", 3) + reference(1002)
    out += pack("i", 2) + pack("I", 1) + reference(2001) + pack("I", 0) + reference(0)
    out += pack("i", 2) + pack("I", 0) + matrix([[0] * 4] * 4) + pack("I", 2) + matrix(TILE_MATRIX)
    out += pack("i", 2) + pack("I", 1) + pack("4f", 0.5, 0.25, 1, 1) + pack("I", 0) + pack("4f", 0, 0, 0, 0)
    out += pack("f", frame_rate) + pack("4f", *color) + pack("3i", -2, -1, 0) + pack("3i", 8, 3, 3) + pack("3f", *anchor)
    out += pack("i", 6) + matrix(CUSTOM)
    return out


print(stored(1.0, (1, 1, 1, 1), (0.5, 0.5, 0), True).hex())
print(stored(12.0, (1, 0.5, 0.25, 1), (0.25, 0.75, 0), True).hex())
print(stored(12.0, (1, 0.5, 0.25, 1), (0.25, 0.75, 0), False).hex())
