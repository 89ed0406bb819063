#!/usr/bin/env python3
"""An independent writer of the stored forms of the navigation settings, from their field tables.

    NavSettingsStreams.py record [big] [field=value ...]
        one build settings record: agentTypeID (int32), agentRadius, agentHeight, agentSlope,
        agentClimb, ledgeDropHeight, maxJumpAcrossDistance, minRegionArea (float), manualCellSize
        (int32), cellSize (float), manualTileSize, tileSize, accuratePlacement (int32), the debug
        flags byte and three zero bytes; "big" writes the other byte order.
    NavSettingsStreams.py project [areas=N] [area0=NAME] [last=ID] [types=ID:NAME,ID:NAME...]
        a project settings object: the areas array (count, then per area the name as a length and
        its bytes padded to 4 and the float cost), the last agent type ID, the records (count and
        56-byte records of default values with the given IDs, climb 0.75 for ID 0) and the names
        (count, then each padded to 4). Areas: "Walkable" 1.0, "Not Walkable" 1.0, "Jump" 2.0, the
        rest empty with cost 1.0; with areas=N the first N, area i (i >= 3) named "Area i" with cost
        i + 0.5. A type name "-" is left out of the names.
    NavSettingsStreams.py reference FILE PATH
        a scene's reference to its navigation data: int32 file index, int64 path ID.

Each prints the bytes as hexadecimal digits.
"""

import struct
import sys

RECORD = [
    ("agentTypeID", "i", 0),
    ("agentRadius", "f", 0.5),
    ("agentHeight", "f", 2.0),
    ("agentSlope", "f", 45.0),
    ("agentClimb", "f", 0.4),
    ("ledgeDropHeight", "f", 0.0),
    ("maxJumpAcrossDistance", "f", 0.0),
    ("minRegionArea", "f", 2.0),
    ("manualCellSize", "i", 0),
    ("cellSize", "f", 1.0 / 6.0),
    ("manualTileSize", "i", 0),
    ("tileSize", "i", 256),
    ("accuratePlacement", "i", 0),
    ("flags", "B", 0),
]


def record(order, values):
    fields = dict((name, default) for name, _, default in RECORD)
    fields.update(values)
    out = b""
    for name, kind, _ in RECORD:
        value = fields[name]
        out += struct.pack(order + kind, int(value) if kind in "iB" else float(value))
    return out + b"\0\0\0"


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def string(text):
    data = text.encode("utf-8")
    return padded(struct.pack("<i", len(data)) + data)


def project(arguments):
    options = dict(argument.split("=", 1) for argument in arguments)
    names = ["Walkable", "Not Walkable", "Jump"] + [""] * 29
    costs = [1.0, 1.0, 2.0] + [1.0] * 29
    count = 32
    if "areas" in options:
        count = int(options["areas"])
        names = [names[i] if i < 3 else "Area %d" % i for i in range(count)]
        costs = [costs[i] if i < 3 else i + 0.5 for i in range(count)]
    if "area0" in options:
        names[0] = options["area0"]
    out = struct.pack("<i", count)
    for i in range(count):
        out += string(names[i]) + struct.pack("<f", costs[i])
    out += struct.pack("<i", int(options.get("last", "-1372625422")))
    types = [t.split(":", 1) for t in options.get("types", "0:Humanoid,-1372625422:New Agent").split(",") if t]
    out += struct.pack("<i", len(types))
    for type_id, _ in types:
        values = {"agentTypeID": int(type_id)}
        if int(type_id) == 0:
            values["agentClimb"] = 0.75
        out += record("<", values)
    kept = [name for _, name in types if name != "-"]
    out += struct.pack("<i", len(kept))
    for name in kept:
        out += string(name)
    return out


def main():
    command = sys.argv[1]
    if command == "record":
        arguments = sys.argv[2:]
        order = "<"
        if arguments and arguments[0] == "big":
            order = ">"
            arguments = arguments[1:]
        values = dict((key, float(value)) for key, value in (argument.split("=", 1) for argument in arguments))
        data = record(order, values)
    elif command == "project":
        data = project(sys.argv[2:])
    elif command == "reference":
        data = struct.pack("<iq", int(sys.argv[2]), int(sys.argv[3]))
    else:
        raise SystemExit("unknown command " + command)
    print(data.hex())


main()
