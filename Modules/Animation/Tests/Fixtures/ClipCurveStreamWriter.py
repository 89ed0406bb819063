#!/usr/bin/env python3
"""Hand-written binary streams of a clip's curve elements and of an animation event, from the
field tables of the stored clip: little-endian, strings as a 32-bit length, the bytes and zero
padding to 4, object references as an int32 file ID (the instance ID) and an int64 path ID 0,
curves as their key count, keys float by float, then the three int32 wrap and order fields.

    ClipCurveStreamWriter.py > ClipCurveStreams.h
"""

import struct


def text(value):
    data = value.encode()
    out = struct.pack("<i", len(data)) + data
    return out + b"\0" * (-len(out) % 4)


def reference(instance_id):
    return struct.pack("<iq", instance_id, 0)


def curve(keys, pre, post, order):
    out = struct.pack("<i", len(keys))
    for key in keys:
        out += struct.pack("<%df" % len(key), *key)
    return out + struct.pack("<iii", pre, post, order)


def quaternion_curve():
    keys = [(0.0, 0, 0, 0, 1, 0.5, 0, 0, 0, 0, 0, 0.25, 0), (1.5, 0, 0.6, 0, 0.8, 0, 0, 0, 0, 0, 0, 0, 0)]
    return curve(keys, 2, 1, 4) + text("Root/Hips")


def vector3_curve():
    keys = [(0.25, 1, 2, 3, 0.5, -0.5, 0, 0, 0, 1), (2.0, -1, -2, -3, 0, 0, 0, 4, 5, 6)]
    return curve(keys, 8, 2, 4) + text("Root/Hips/Spine")


def float_curve(class_id, script):
    keys = [(0.0, 1.0, 0, 0), (0.5, 2.0, 3.0, -3.0), (1.0, 0.0, 0, 0)]
    return curve(keys, 2, 2, 4) + text("m_Intensity") + text("Lamp") + struct.pack("<i", class_id) + reference(script)


def pptr_curve(class_id, script):
    out = struct.pack("<i", 2) + struct.pack("<f", 0.0) + reference(101) + struct.pack("<f", 0.75) + reference(102)
    return out + text("m_Sprite") + text("Body") + struct.pack("<i", class_id) + reference(script)


def byte_list(data):
    out = struct.pack("<i", len(data)) + bytes(data)
    return out + b"\0" * (-len(out) % 4)


def compressed_curve():
    # Times: 2 items of 7 bits; values: 2 packed quaternions; slopes: 8 items of 6 bits.
    times = struct.pack("<I", 2) + byte_list([0x80, 0x3d]) + struct.pack("<B", 7) + b"\0" * 3
    values = struct.pack("<I", 2) + byte_list([1, 2, 3, 4, 5, 6, 7, 8])
    slopes = struct.pack("<Iff", 8, 2.0, -1.0) + byte_list([0xff] * 6) + struct.pack("<B", 6) + b"\0" * 3
    return text("Hips") + times + values + slopes + struct.pack("<ii", 1, 2)


def event():
    return (struct.pack("<f", 0.625) + text("OnStep") + text("left foot") + reference(55) +
            struct.pack("<f", 1.5) + struct.pack("<i", -7) + struct.pack("<i", 1))


STREAMS = [
    ("kQuaternionCurveStream", quaternion_curve()),
    ("kVector3CurveStream", vector3_curve()),
    ("kFloatCurveStream", float_curve(-1, 9)),
    # A class ID no player registers: read back as a placeholder type of that ID.
    ("kFloatCurveUnknownClassStream", float_curve(987654, 0)),
    ("kPPtrCurveStream", pptr_curve(4, 11)),
    ("kAnimationEventStream", event()),
    ("kCompressedCurveStream", compressed_curve()),
]


def main():
    print("#pragma once")
    print("// Written by ClipCurveStreamWriter.py; do not edit.")
    print("#include <cstdint>")
    print("namespace morix::test\n{")
    for name, data in STREAMS:
        print("inline constexpr uint8_t %s[] = {" % name)
        for start in range(0, len(data), 16):
            print("    " + ", ".join("0x%02x" % b for b in data[start:start + 16]) + ",")
        print("};")
    print("} // namespace morix::test")


if __name__ == "__main__":
    main()
