#!/usr/bin/env python3
"""An independent writer of the binary stream of one 2D physics settings object, from the field
table of its stored form (little-endian): gravity x, y; the default material reference (32-bit
file index, 64-bit path ID); velocity and position iterations (int32); eleven floats; six one-byte
booleans; zero bytes to a multiple of 4; the row count and the rows of the layer matrix (uint32);
zero bytes to a multiple of 4.

    SettingsStreamWriter.py [field=value ...]

prints the stream as hexadecimal digits. A field given on the command line replaces its default;
"rows" is a comma-separated list of the matrix rows in hexadecimal.
"""

import struct
import sys

FIELDS = [
    ("gravity_x", "f", 0.0),
    ("gravity_y", "f", -9.81),
    ("material_file", "i", 0),
    ("material_path", "q", 0),
    ("velocity_iterations", "i", 8),
    ("position_iterations", "i", 3),
    ("velocity_threshold", "f", 1.0),
    ("max_linear_correction", "f", 0.2),
    ("max_angular_correction", "f", 8.0),
    ("max_translation_speed", "f", 100.0),
    ("max_rotation_speed", "f", 360.0),
    ("baumgarte_scale", "f", 0.2),
    ("baumgarte_toi_scale", "f", 0.75),
    ("time_to_sleep", "f", 0.5),
    ("linear_sleep_tolerance", "f", 0.01),
    ("angular_sleep_tolerance", "f", 2.0),
    ("default_contact_offset", "f", 0.01),
    ("auto_simulation", "?", True),
    ("queries_hit_triggers", "?", True),
    ("queries_start_in_colliders", "?", True),
    ("change_stops_callbacks", "?", False),
    ("callbacks_on_disable", "?", True),
    ("auto_sync_transforms", "?", True),
]


def align(data):
    return data + b"\0" * (-len(data) % 4)


def main(arguments):
    values = {name: default for name, _, default in FIELDS}
    rows = [0xFFFFFFFF] * 32
    for argument in arguments:
        name, value = argument.split("=", 1)
        if name == "rows":
            rows = [int(row, 16) for row in value.split(",")] if value else []
            continue
        kind = next(kind for field, kind, _ in FIELDS if field == name)
        values[name] = float(value) if kind == "f" else (value == "1" if kind == "?" else int(value))
    data = b""
    for name, kind, _ in FIELDS:
        data += struct.pack("<" + kind, values[name])
    data = align(data)
    data += struct.pack("<i", len(rows))
    for row in rows:
        data += struct.pack("<I", row)
    data = align(data)
    print(data.hex())


if __name__ == "__main__":
    main(sys.argv[1:])
