#!/usr/bin/python3
# The stored bytes of a VideoClip, written field by field with Python's struct module from the
# clip's field table: little-endian, strings as a 32-bit length and their bytes, arrays as a
# 32-bit count and their elements, the stream padded to 4 bytes after every string and array.
# Input (one "key value" per line): name, original_path, six 32-bit sizes, frame_rate,
# frame_count, format, channels / rates / languages (comma-separated, may be empty), source,
# offset, size, split_alpha. Prints "bytes <hex>" and then "<field> <offset>" for every field.
import struct
import sys

values = {}
with open(sys.argv[1]) as source:
    for line in source:
        line = line.rstrip("\n")
        if line:
            key, _, value = line.partition(" ")
            values[key] = value

out = bytearray()
offsets = []


def mark(field):
    offsets.append((field, len(out)))


def align():
    while len(out) % 4:
        out.append(0)


def string(text):
    data = text.encode()
    out.extend(struct.pack("<i", len(data)))
    out.extend(data)
    align()


def items(key):
    text = values.get(key, "")
    return [] if text == "" else text.split(",")


mark("m_Name")
string(values["name"])
mark("m_OriginalPath")
string(values["original_path"])
for field in ("m_ProxyWidth", "m_ProxyHeight", "Width", "Height", "m_PixelAspecRatioNum", "m_PixelAspecRatioDen"):
    mark(field)
    out.extend(struct.pack("<I", int(values[field])))
mark("m_FrameRate")
out.extend(struct.pack("<d", float(values["frame_rate"])))
mark("m_FrameCount")
out.extend(struct.pack("<Q", int(values["frame_count"])))
mark("m_Format")
out.extend(struct.pack("<i", int(values["format"])))
mark("m_AudioChannelCount")
channels = items("channels")
out.extend(struct.pack("<i", len(channels)))
for c in channels:
    out.extend(struct.pack("<H", int(c)))
align()
mark("m_AudioSampleRate")
rates = items("rates")
out.extend(struct.pack("<i", len(rates)))
for r in rates:
    out.extend(struct.pack("<I", int(r)))
align()
mark("m_AudioLanguage")
languages = items("languages")
out.extend(struct.pack("<i", len(languages)))
for language in languages:
    string(language)
align()
mark("m_ExternalResources")
string(values["source"])
out.extend(struct.pack("<QQ", int(values["offset"]), int(values["size"])))
mark("m_HasSplitAlpha")
out.extend(struct.pack("<?", values["split_alpha"] == "1"))

print("bytes", out.hex())
for field, offset in offsets:
    print(field, offset)
