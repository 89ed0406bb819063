#!/usr/bin/env python3
"""An independent writer of the navigation data asset's stored form, from its field table, and a
model of the tile replacement after a build.

    nav_data_stream.py stream [big] DESCRIPTION
        The description lines: "name TEXT", "tile HEX HASHHEX" (the blob's bytes as they are to be
        stored), "settings radius height climb cell" (a build settings record with the defaults
        otherwise), "heightmap x y z fileID pathID", "mesh" followed by "v x y z", "t a b c",
        "bounds cx cy cz ex ey ez" and "node minx miny minz maxx maxy maxz i n" lines, "link sx sy
        sz ex ey ez radius type area direction", "source cx cy cz ex ey ez", "rotation x y z w",
        "position x y z", "agent ID". Prints the stream as hexadecimal digits.
    nav_data_stream.py update CASES
        Each line of the file "tiles T... ; removed R... ; added A..." (a tile is a number, 0 for an empty one);
        prints "tiles ... ; out ..." per case.
"""

import struct
import sys

RECORD = [("agentTypeID", "i", 0), ("agentRadius", "f", 0.5), ("agentHeight", "f", 2.0), ("agentSlope", "f", 45.0),
          ("agentClimb", "f", 0.4), ("ledgeDropHeight", "f", 0.0), ("maxJumpAcrossDistance", "f", 0.0),
          ("minRegionArea", "f", 2.0), ("manualCellSize", "i", 0), ("cellSize", "f", 1.0 / 6.0),
          ("manualTileSize", "i", 0), ("tileSize", "i", 256), ("accuratePlacement", "i", 0), ("flags", "B", 0)]


def stream(order, lines):
    def pack(fmt, *values):
        return struct.pack(order + fmt, *values)

    def padded(data):
        return data + b"\0" * (-len(data) % 4)

    name, tiles, settings, heightmaps, meshes, links = "", [], {}, [], [], []
    source, rotation, position, agent = [0.0] * 6, [0.0, 0.0, 0.0, 1.0], [0.0] * 3, 0
    for fields in lines:
        kind, values = fields[0], fields[1:]
        if kind == "name":
            name = values[0] if values else ""
        elif kind == "tile":
            tiles.append((bytes.fromhex(values[0]) if values[0] != "-" else b"", bytes.fromhex(values[1])))
        elif kind == "settings":
            settings = dict(zip(["agentRadius", "agentHeight", "agentClimb", "cellSize"], map(float, values)))
        elif kind == "heightmap":
            heightmaps.append(([float(v) for v in values[:3]], int(values[3]), int(values[4])))
        elif kind == "mesh":
            meshes.append({"v": [], "t": [], "bounds": [0.0] * 6, "nodes": []})
        elif kind == "v":
            meshes[-1]["v"].append([float(v) for v in values])
        elif kind == "t":
            meshes[-1]["t"] += [int(v) for v in values]
        elif kind == "bounds":
            meshes[-1]["bounds"] = [float(v) for v in values]
        elif kind == "node":
            meshes[-1]["nodes"].append(([float(v) for v in values[:6]], int(values[6]), int(values[7])))
        elif kind == "link":
            links.append(([float(v) for v in values[:7]], int(values[7]), int(values[8]), int(values[9])))
        elif kind == "source":
            source = [float(v) for v in values]
        elif kind == "rotation":
            rotation = [float(v) for v in values]
        elif kind == "position":
            position = [float(v) for v in values]
        elif kind == "agent":
            agent = int(values[0])

    encoded = name.encode("utf-8")
    out = padded(pack("i", len(encoded)) + encoded)
    out += pack("i", len(tiles))
    for blob, hash_bytes in tiles:
        out += padded(pack("i", len(blob)) + blob) + hash_bytes  # the blob is one raw block
    fields = dict((n, d) for n, _, d in RECORD)
    fields.update(settings)
    for n, kind, _ in RECORD:
        out += pack(kind, int(fields[n]) if kind in "iB" else float(fields[n]))
    out += b"\0\0\0"
    out += pack("i", len(heightmaps))
    for where, file_id, path_id in heightmaps:
        out += pack("3f", *where) + pack("i", file_id) + pack("q", path_id)
    out += pack("i", len(meshes))
    for mesh in meshes:
        out += pack("i", len(mesh["v"])) + b"".join(pack("3f", *v) for v in mesh["v"])
        out += pack("i", len(mesh["t"])) + b"".join(pack("i", t) for t in mesh["t"])
        out += pack("6f", *mesh["bounds"])  # before the nodes, unlike the declaration
        out += pack("i", len(mesh["nodes"]))
        for box, first, count in mesh["nodes"]:
            out += pack("6f", *box) + pack("ii", first, count)
    out += pack("i", len(links))
    for floats, link_type, area, direction in links:
        out += pack("7f", *floats) + pack("HBB", link_type, area, direction)  # 32 bytes
    out += pack("6f", *source) + pack("4f", *rotation) + pack("3f", *position) + pack("i", agent)
    return out


def update(line):
    parts = [p.split() for p in line.split(";")]
    tiles, removed, added = [int(v) for v in parts[0][1:]], [int(v) for v in parts[1][1:]], [int(v) for v in parts[2][1:]]
    held = list(tiles)
    for index in removed:
        if 0 <= index < len(held):
            held[index] = 0
    result = [t for t in held if t != 0]
    out = []
    for tile in added:
        out.append(len(result))
        result.append(tile)
    return "tiles" + "".join(" %d" % t for t in result) + " ; out" + "".join(" %d" % o for o in out)


lines = open(sys.argv[-1]).read().splitlines()
if sys.argv[1] == "stream":
    order = ">" if "big" in sys.argv[2:-1] else "<"
    print(stream(order, [line.split() for line in lines if line.strip()]).hex())
else:
    for line in lines:
        if line.strip():
            print(update(line))
