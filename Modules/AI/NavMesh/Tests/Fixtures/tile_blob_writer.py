# Writes a "DNAV" tile blob (version 16) with Python's struct module from the layout table of
# the tile format, and prints it as hexadecimal digits. Input: the text the tests' tile writer
# describes a tile with (order, header, vertex, polygon, detailvertex, triangle and node lines).
import struct
import sys

lines = [line.split() for line in open(sys.argv[1]) if line.strip()]
order = "<" if lines[0][1] == "native" else ">"
header = lines[0 + 1]
vertices, polygons, nodes = [], [], []
for fields in lines[2:]:
    kind = fields[0]
    if kind == "vertex":
        vertices.append([float(v) for v in fields[1:4]])
    elif kind == "polygon":
        count = int(fields[3])
        pairs = [int(v) for v in fields[4:4 + 2 * count]]
        polygons.append({"flags": int(fields[1]), "area": int(fields[2]), "verts": pairs[0::2], "neis": pairs[1::2],
                         "detail": [], "tris": []})
    elif kind == "detailvertex":
        polygons[-1]["detail"].append([float(v) for v in fields[1:4]])
    elif kind == "triangle":
        polygons[-1]["tris"].append([int(v) for v in fields[1:4]])
    elif kind == "node":
        nodes.append([int(v) for v in fields[1:8]])

P = len(polygons)
V = len(vertices)
DV = sum(len(p["detail"]) for p in polygons)
DT = sum(len(p["tris"]) for p in polygons)
B = len(nodes)
tile_x, tile_y, agent = (int(v) for v in header[1:4])
bounds = [float(v) for v in header[4:10]]
quant = float(header[10])

# Header: 18 words at offsets 0..68.
out = struct.pack(order + "IIiiiiiiiii", 0x444E4156, 16, tile_x, tile_y, agent, P, V, P, DV, DT, B)
out += struct.pack(order + "6ff", *bounds, quant)
assert len(out) == 72
for v in vertices:  # V x 12
    out += struct.pack(order + "3f", *v)
for p in polygons:  # P x 32: 6 vertex indices, 6 neighbour codes, flags, vertex count, area, 2 zero bytes
    verts = p["verts"] + [0] * (6 - len(p["verts"]))
    neis = p["neis"] + [0] * (6 - len(p["neis"]))
    out += struct.pack(order + "6H6HIBBxx", *verts, *neis, p["flags"], len(p["verts"]), p["area"])
vbase = tbase = 0
for p in polygons:  # P x 12: vertex base, triangle base, vertex count, triangle count
    out += struct.pack(order + "IIHH", vbase, tbase, len(p["detail"]), len(p["tris"]))
    vbase += len(p["detail"])
    tbase += len(p["tris"])
for p in polygons:  # DV x 12
    for v in p["detail"]:
        out += struct.pack(order + "3f", *v)
for p in polygons:  # DT x 8: three indices and a fourth value
    for t in p["tris"]:
        out += struct.pack(order + "4H", *t, 0)
for n in nodes:  # B x 16: 3 + 3 quantised coordinates, signed index
    out += struct.pack(order + "6Hi", *n)
assert len(out) == 72 + 12 * V + 32 * P + 12 * P + 12 * DV + 8 * DT + 16 * B
print(out.hex())
