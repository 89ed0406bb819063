#!/usr/bin/python3
"""Writes bc7_reference.bin: random BC7 blocks of every mode with the RGBA8 pixels Pillow's own
BCn decoder (python3-pil) gives for them, as an independent reference for the engine's decoder.

Layout: u32 block count, then per block 16 block bytes followed by 64 pixel bytes (16 pixels,
row-major, R G B A). Run once with Debian's /usr/bin/python3; the output is checked in.
"""
import io
import random
import struct
import sys

from PIL import Image

BLOCKS_PER_MODE = 64
# Partition bits per mode: the blocks of a mode go through every partition in turn.
PARTITION_BITS = [4, 6, 6, 6, 0, 0, 0, 6]
DXGI_FORMAT_BC7_UNORM = 98


def random_block(rng, mode, serial):
    value = rng.getrandbits(128)
    # The mode is the lowest set bit; the partition follows it.
    value = (value >> (mode + 1)) << (mode + 1) | (1 << mode)
    bits = PARTITION_BITS[mode]
    if bits:
        field = ((1 << bits) - 1) << (mode + 1)
        value = (value & ~field) | ((serial % (1 << bits)) << (mode + 1))
    return value.to_bytes(16, "little")


def dds_bc7(width, height, data):
    header = bytearray(124)
    struct.pack_into("<IIIIIII", header, 0, 124, 0x1007, height, width, width * 4, 0, 1)
    # Pixel format at offset 72: size, flags (FOURCC), "DX10".
    struct.pack_into("<II4s", header, 72, 32, 4, b"DX10")
    struct.pack_into("<I", header, 104, 0x1000)
    dx10 = struct.pack("<IIIII", DXGI_FORMAT_BC7_UNORM, 3, 0, 1, 0)
    return b"DDS " + bytes(header) + dx10 + data


def main():
    rng = random.Random(7475)
    blocks = [random_block(rng, mode, serial) for mode in range(8) for serial in range(BLOCKS_PER_MODE)]
    across = 16
    down = (len(blocks) + across - 1) // across
    assert len(blocks) == across * down
    # Blocks in row-major order of a (4 x across) by (4 x down) image.
    image = Image.open(io.BytesIO(dds_bc7(4 * across, 4 * down, b"".join(blocks))))
    rgba = image.convert("RGBA")
    out = bytearray(struct.pack("<I", len(blocks)))
    for index, block in enumerate(blocks):
        bx, by = index % across, index // across
        out += block
        for y in range(4):
            for x in range(4):
                out += bytes(rgba.getpixel((4 * bx + x, 4 * by + y)))
    target = sys.argv[1] if len(sys.argv) > 1 else "bc7_reference.bin"
    with open(target, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
