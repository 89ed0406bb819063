#!/usr/bin/env python3
"""Writes the image readers' test files with tools independent of the engine's libraries, and
what each must decode to.

usage: make_codec_fixtures.py <folder>

PNG files come from pypng (pure Python, no libpng); their expected pixels from pypng's own
decode (asDirect: palette and tRNS applied), brought to 8-bit RGBA the way the reader is
specified to: 16-bit samples keep their high byte, grey below 8 bits is scaled to 0..255,
grey becomes RGB, a missing alpha is 255, and a file gamma g corrects the colour channels
by v' = round(255 * (v / 255) ^ (1 / (2 g))), which libpng leaves out when that exponent is
within 5 % of 1. Each case gives <name>.png and <name>.rgba (top row first), listed in
png_cases.txt as "<name> <width> <height>".

JPEG files come from Pillow and cjpeg, from one source picture (jpeg_source.rgb, RGB top row
first, and jpeg_source.gray, its Pillow "L" conversion), listed in jpeg_cases.txt as
"<name> <width> <height> <rgb|gray>"; jpeg_cmyk.jpg is a CMYK file. jpeg_large.jpg spans
several fills of the reader's buffer (jpeg_large.rgb: djpeg's decode of it); jpeg_padded.jpg
is jpeg_pil444.jpg padded to 65,535 bytes.

Damaged files: png_bad_idat_crc.png and png_bad_ihdr_crc.png (one CRC byte flipped; the first
decodes as png_rgb8 does), png_wide.png (a valid 20,000 x 1 grey image), jpeg_huge.jpg (a
header claiming 60,000 x 60,000), jpeg_progressive_huge.jpg (a progressive header claiming
16,000 x 16,000).
"""
import io
import math
import random
import os
import struct
import subprocess
import sys
import zlib

import png
from PIL import Image

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)


def path(name):
    return os.path.join(folder, name)


def pattern(width, height, planes, maxval, seed):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            for p in range(planes):
                row.append((x * 37 + y * 91 + p * 53 + seed * 11 + x * y * 7) % (maxval + 1))
        rows.append(row)
    return rows


def expected_rgba(reader_result, gamma):
    width, height, rows, info = reader_result
    planes = info["planes"]
    depth = info["bitdepth"]
    out = bytearray()
    exponent = None
    if gamma is not None and abs(1.0 / (2.0 * gamma) - 1.0) > 0.05:
        exponent = 1.0 / (2.0 * gamma)
    for row in rows:
        row = list(row)
        for x in range(width):
            sample = row[x * planes:(x + 1) * planes]
            if depth == 16:
                sample = [v >> 8 for v in sample]
            elif depth < 8:
                sample = [v * 255 // ((1 << depth) - 1) for v in sample]
            if planes <= 2:
                colour = [sample[0]] * 3
                alpha = sample[1] if planes == 2 else 255
            else:
                colour = sample[:3]
                alpha = sample[3] if planes == 4 else 255
            if exponent is not None:
                colour = [int(255.0 * (v / 255.0) ** exponent + 0.5) for v in colour]
            out += bytes(colour + [alpha])
    return out


cases = []


def add_png(name, data, gamma=None):
    with open(path(name + ".png"), "wb") as f:
        f.write(data)
    decoded = png.Reader(bytes=data).asDirect()
    with open(path(name + ".rgba"), "wb") as f:
        f.write(expected_rgba(decoded, gamma))
    cases.append("%s %d %d" % (name, decoded[0], decoded[1]))


def write_png(width, height, rows, **options):
    buffer = io.BytesIO()
    png.Writer(width, height, **options).write(buffer, rows)
    return buffer.getvalue()


def chunks_of(data):
    return list(png.Reader(bytes=data).chunks())


def assemble(chunks):
    out = bytearray(b"\x89PNG\r\n\x1a\n")
    for kind, body in chunks:
        out += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    return bytes(out)


def with_chunk_after_ihdr(data, kind, body):
    chunks = chunks_of(data)
    return assemble(chunks[:1] + [(kind, body)] + chunks[1:])


# Every colour type and bit depth.
for depth in (1, 2, 4, 8, 16):
    add_png("png_gray%d" % depth, write_png(13, 5, pattern(13, 5, 1, (1 << depth) - 1, depth), greyscale=True, bitdepth=depth))
for depth in (8, 16):
    add_png("png_rgb%d" % depth, write_png(7, 6, pattern(7, 6, 3, (1 << depth) - 1, depth), greyscale=False, bitdepth=depth))
    add_png("png_rgba%d" % depth, write_png(7, 6, pattern(7, 6, 4, (1 << depth) - 1, depth), greyscale=False, alpha=True, bitdepth=depth))
    add_png("png_grayalpha%d" % depth, write_png(5, 4, pattern(5, 4, 2, (1 << depth) - 1, depth), greyscale=True, alpha=True, bitdepth=depth))
for depth in (1, 2, 4, 8):
    entries = 1 << depth
    palette = [((i * 67) % 256, (i * 29 + 3) % 256, (255 - i * 13) % 256) for i in range(entries)]
    add_png("png_palette%d" % depth, write_png(11, 3, pattern(11, 3, 1, entries - 1, 5), palette=palette, bitdepth=depth))
# Palette with a transparency chunk: per-entry alpha.
palette = [(i * 60 % 256, 255 - i * 40, i * 17, (i * 50 + 5) % 256) for i in range(6)]
add_png("png_palette_trns", write_png(6, 4, pattern(6, 4, 1, 5, 2), palette=palette, bitdepth=8))
# Grey and RGB with a transparent colour.
add_png("png_gray_trns", write_png(9, 2, pattern(9, 2, 1, 15, 1), greyscale=True, bitdepth=4, transparent=5))
rgb_rows = [[v for x in range(8) for v in ((x + y) % 2 * 200, 10, 20)] for y in range(3)]
add_png("png_rgb_trns", write_png(8, 3, rgb_rows, greyscale=False, bitdepth=8, transparent=(200, 10, 20)))
# Adam7.
add_png("png_interlaced", write_png(19, 17, pattern(19, 17, 4, 255, 3), greyscale=False, alpha=True, bitdepth=8, interlace=True))
add_png("png_interlaced_gray2", write_png(10, 9, pattern(10, 9, 1, 3, 4), greyscale=True, bitdepth=2, interlace=True))
# Gamma: a gAMA chunk of 1/2.2, 0.48 and 0.5, and an sRGB chunk alone (taken as 1/2.2).
base = write_png(16, 4, pattern(16, 4, 3, 255, 6), greyscale=False, bitdepth=8)
for name, gamma in (("png_gamma045455", 0.45455), ("png_gamma048", 0.48), ("png_gamma05", 0.5)):
    add_png(name, with_chunk_after_ihdr(base, b"gAMA", struct.pack(">I", int(round(gamma * 100000)))), gamma)
add_png("png_srgb_only", with_chunk_after_ihdr(base, b"sRGB", b"\x00"), 0.45455)

# Damaged CRCs.
rgb8 = open(path("png_rgb8.png"), "rb").read()
chunks = chunks_of(rgb8)


def corrupt_crc(data, kind):
    at = 8
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        if data[at + 4:at + 8] == kind:
            crc_at = at + 8 + length
            return data[:crc_at] + bytes([data[crc_at] ^ 0x5A]) + data[crc_at + 1:]
        at += 12 + length
    raise SystemExit("no chunk " + kind.decode())


with open(path("png_bad_idat_crc.png"), "wb") as f:
    f.write(corrupt_crc(rgb8, b"IDAT"))
with open(path("png_bad_ihdr_crc.png"), "wb") as f:
    f.write(corrupt_crc(rgb8, b"IHDR"))
with open(path("png_wide.png"), "wb") as f:
    f.write(write_png(20000, 1, [[7] * 20000], greyscale=True, bitdepth=8))

with open(path("png_cases.txt"), "w") as f:
    f.write("\n".join(cases) + "\n")

# JPEG: one smooth picture with some detail.
width, height = 64, 48
source = Image.new("RGB", (width, height))
source.putdata([(int(128 + 100 * math.sin(x / 10.0)), int(40 + 3 * y), int(110 + 60 * math.cos((x + y) / 15.0)))
                for y in range(height) for x in range(width)])
with open(path("jpeg_source.rgb"), "wb") as f:
    f.write(source.tobytes())
gray = source.convert("L")
with open(path("jpeg_source.gray"), "wb") as f:
    f.write(gray.tobytes())
jpeg_cases = []
source.save(path("jpeg_pil444.jpg"), quality=95, subsampling=0)
source.save(path("jpeg_pil420.jpg"), quality=95, subsampling=2)
source.save(path("jpeg_progressive.jpg"), quality=95, subsampling=0, progressive=True)
gray.save(path("jpeg_gray.jpg"), quality=95)
source.convert("CMYK").save(path("jpeg_cmyk.jpg"), quality=95)
source.save(path("jpeg_source.ppm"))
for name, options in (("jpeg_cjpeg444", ["-quality", "95", "-sample", "1x1"]), ("jpeg_cjpeg420", ["-quality", "95"])):
    with open(path(name + ".jpg"), "wb") as f:
        subprocess.run(["cjpeg"] + options + [path("jpeg_source.ppm")], stdout=f, check=True)
for name in ("jpeg_pil444", "jpeg_pil420", "jpeg_progressive", "jpeg_cjpeg444", "jpeg_cjpeg420"):
    jpeg_cases.append("%s %d %d rgb" % (name, width, height))
jpeg_cases.append("jpeg_gray %d %d gray" % (width, height))
with open(path("jpeg_cases.txt"), "w") as f:
    f.write("\n".join(jpeg_cases) + "\n")

# Larger than one fill of the reader's source buffer (65,536 bytes): noise at quality 100, and
# djpeg's decode of it.
noise = random.Random(104)
large = Image.frombytes("RGB", (256, 256), bytes(noise.randrange(256) for _ in range(256 * 256 * 3)))
large.save(path("jpeg_large.jpg"), quality=100, subsampling=0)
subprocess.run(["djpeg", "-ppm", "-outfile", path("jpeg_large.ppm"), path("jpeg_large.jpg")], check=True)
with open(path("jpeg_large.rgb"), "wb") as f:
    f.write(Image.open(path("jpeg_large.ppm")).tobytes())
# A file padded after its end to 65,535 bytes: one fill short of the buffer by one byte, so
# the end-of-image code appended lands on the buffer's last two bytes.
data = open(path("jpeg_pil444.jpg"), "rb").read()
with open(path("jpeg_padded.jpg"), "wb") as f:
    f.write(data + bytes(65535 - len(data)))

# A baseline header claiming 60,000 x 60,000: the size fields of the frame header replaced.
data = bytearray(open(path("jpeg_pil444.jpg"), "rb").read())
at = data.index(b"\xff\xc0")
data[at + 5:at + 9] = struct.pack(">HH", 60000, 60000)
with open(path("jpeg_huge.jpg"), "wb") as f:
    f.write(bytes(data))
# A progressive header claiming 16,000 x 16,000, within the size limit: the library would
# need about 1.5 GB of coefficients for it.
data = bytearray(open(path("jpeg_progressive.jpg"), "rb").read())
at = data.index(b"\xff\xc2")
data[at + 5:at + 9] = struct.pack(">HH", 16000, 16000)
with open(path("jpeg_progressive_huge.jpg"), "wb") as f:
    f.write(bytes(data))
