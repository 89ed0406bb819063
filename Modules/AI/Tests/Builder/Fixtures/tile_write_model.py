# An independent writer of "DNAV" version-16 tile blobs from one tile's polygon and detail meshes,
# with struct and integer maths only, single precision emulated by rounding every operation
# (a float32 result of +, -, *, / on float32 values computed in double and rounded once is exact).
# Input lines:
#   config n vertexCount polygonCount hasDetail buildTree tileX tileY agent cs ch minX minY minZ maxX maxY maxZ
#   v x y z                      (cell coordinates, one line per vertex)
#   p e0 .. e(2n-1) flags area   (one line per polygon)
#   d first count firstTri triCount   (per polygon, when hasDetail)
#   dv x y z                     (detail vertices)
#   dt a b c flags               (detail triangles)
# Output: the blob as hexadecimal digits, or "refused".
import math
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


lines = [line.split() for line in open(sys.argv[1]) if line.strip()]
c = lines[0]
n, nverts, npolys, has_detail, build_tree, tile_x, tile_y, agent = (int(v) for v in c[1:9])
cs, ch = f32(float(c[9])), f32(float(c[10]))
bmin = [f32(float(v)) for v in c[11:14]]
bmax = [f32(float(v)) for v in c[14:17]]
verts = [[int(v) for v in l[1:4]] for l in lines if l[0] == "v"]
polys = [[int(v) for v in l[1:]] for l in lines if l[0] == "p"]
subs = [[int(v) for v in l[1:5]] for l in lines if l[0] == "d"]
dverts = [[f32(float(v)) for v in l[1:4]] for l in lines if l[0] == "dv"]
dtris = [[int(v) for v in l[1:5]] for l in lines if l[0] == "dt"]


def refuse():
    print("refused")
    sys.exit(0)


if n > 6 or nverts >= 0xFFFF or nverts == 0 or npolys == 0:
    refuse()


def poly_nv(p):
    for e in range(n):
        if p[e] == 0xFFFF:
            return e
    return n


nvs = [poly_nv(p[: 2 * n]) for p in polys]
if has_detail:
    ndv = sum(subs[i][1] - nvs[i] for i in range(npolys))
    ndt = len(dtris)
    if ndv >= 65536 or any(subs[i][1] < nvs[i] or subs[i][0] + subs[i][1] > len(dverts) or subs[i][2] + subs[i][3] > len(dtris)
                           for i in range(npolys)):
        refuse()
else:
    ndv = 0
    ndt = sum(nv - 2 for nv in nvs)
nnodes = 2 * npolys if build_tree else 0

out = struct.pack("<IiiiiiiiiiI", 0x444E4156, 16, tile_x, tile_y, agent, npolys, nverts, npolys, ndv, ndt, nnodes)
out += struct.pack("<7f", *bmin, *bmax, f32(1.0 / cs))
for x, y, z in verts:
    out += struct.pack("<3f", f32(f32(x * cs) + bmin[0]), f32(f32(y * ch) + bmin[1]), f32(f32(z * cs) + bmin[2]))


def neighbour(code):
    if code & 0x8000 == 0:
        return code + 1
    return {0: 0x8004, 1: 0x8002, 2: 0x8000, 3: 0x8006}.get(code & 0xF, 0)


for i, p in enumerate(polys):
    nv = nvs[i]
    vs = p[:nv] + [0] * (6 - nv)
    ns = [neighbour(p[n + e]) for e in range(nv)] + [0] * (6 - nv)
    out += struct.pack("<6H6HIBBxx", *vs, *ns, p[2 * n], nv, p[2 * n + 1])

written_detail = []  # per polygon, its detail vertices as written
if has_detail:
    base = 0
    for i in range(npolys):
        s, m, t, k = subs[i]
        out += struct.pack("<IIHH", base, t, m - nvs[i], k)
        written_detail.append(dverts[s + nvs[i]: s + m])
        base = (base + m - nvs[i]) & 0xFFFF
    for dv in written_detail:
        for v in dv:
            out += struct.pack("<3f", *v)
    for t in dtris:
        out += struct.pack("<4H", *t)
else:
    tb = 0
    for i in range(npolys):
        nv = nvs[i]
        out += struct.pack("<IIHH", 0, tb, 0, nv - 2)
        tb += nv - 2
        written_detail.append([])
    for i in range(npolys):
        nv = nvs[i]
        for j in range(2, nv):
            out += struct.pack("<4H", 0, j - 1, j, 4 + (1 if j == 2 else 0) + (16 if j == nv - 1 else 0))

if build_tree:
    def clamp_trunc(x):
        if not x > 0:
            return 0
        return min(65535, int(x))

    items = []
    for i, p in enumerate(polys):
        ids = p[: nvs[i]]
        ys = [f32(f32(verts[v][1] * ch) + bmin[1]) for v in ids] + [v[1] for v in written_detail[i]]
        lo, hi = min(ys), max(ys)
        qlo = clamp_trunc(f32(math.floor(f32(lo - bmin[1])) / cs))
        qhi = clamp_trunc(f32(math.ceil(f32(hi - bmin[1])) / cs))
        xs = [verts[v][0] for v in ids]
        zs = [verts[v][2] for v in ids]
        items.append([min(xs), qlo, min(zs), max(xs), qhi, max(zs), i])
    nodes = []

    def subdivide(part):
        slot = len(nodes)
        nodes.append(None)
        if len(part) == 1:
            nodes[slot] = list(part[0])
            return
        lo = [min(it[a] for it in part) for a in range(3)]
        hi = [max(it[3 + a] for it in part) for a in range(3)]
        ext = [hi[a] - lo[a] for a in range(3)]
        axis = 0 if ext[0] >= ext[1] and ext[0] >= ext[2] else (1 if ext[1] >= ext[2] else 2)
        part = sorted(part, key=lambda it: it[axis])
        half = len(part) // 2
        subdivide(part[:half])
        subdivide(part[half:])
        nodes[slot] = lo + hi + [slot - len(nodes)]

    subdivide(items)
    nodes.append([0] * 7)
    for nd in nodes:
        out += struct.pack("<6Hi", *nd)

assert len(out) == 72 + 12 * nverts + 44 * npolys + 12 * ndv + 8 * ndt + 16 * nnodes
print(out.hex())
