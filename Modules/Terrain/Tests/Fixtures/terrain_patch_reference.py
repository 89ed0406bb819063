#!/usr/bin/python3
# Checks terrain patch index lists. Input: lines "list <name> <mask> <n> i0 i1 ... i(3n-1)"
# (vertex (a, b) is 17a + b). For each list prints one line:
#   <name> <mask> triangles <n> cover <0|1> winding <0|1> even <0|1> model <0|1>
# cover: every one of 4096 sample points (16 per quad, off every possible edge line) lies in
# exactly one triangle; winding: every triangle turns as (0,0) -> (0,1) -> (1,1) in (a, b);
# even: sides whose mask bit is clear use only even vertices; model: equal, in order, to the
# list built here from the building rules. Lines "same <nameA> <nameB>" print whether two lists
# hold the same oriented triangles (as sets). "seam <nameFine> <nameCoarse>" with the fine patch
# stitched toward x + 1 and the coarse one full toward x - 1 prints whether the fine patch's
# boundary segments equal the coarse one's over the shared half.
import sys
import numpy as np

def v(a, b):
    return 17 * a + b

def model_list(mask):
    out = []
    def t(*p):
        out.extend([v(p[0], p[1]), v(p[2], p[3]), v(p[4], p[5])])
    s0, s1, s2, s3 = [(mask >> i) & 1 == 0 for i in range(4)]
    for c in range(0, 11, 2):
        if s0:
            t(1, c + 2, 0, c + 2, 1, c + 3); t(0, c + 2, 0, c + 4, 1, c + 3); t(0, c + 4, 1, c + 4, 1, c + 3)
    for c in range(0, 11, 2):
        if s1:
            t(15, c + 2, 15, c + 3, 16, c + 2); t(16, c + 2, 15, c + 3, 16, c + 4); t(16, c + 4, 15, c + 3, 15, c + 4)
    for c in range(0, 11, 2):
        if s2:
            t(c + 2, 16, c + 3, 15, c + 2, 15); t(c + 3, 15, c + 2, 16, c + 4, 16); t(c + 4, 16, c + 4, 15, c + 3, 15)
    for c in range(0, 11, 2):
        if s3:
            t(c + 2, 0, c + 2, 1, c + 3, 1); t(c + 3, 1, c + 4, 0, c + 2, 0); t(c + 4, 0, c + 3, 1, c + 4, 1)
    corners = [
        (s0, s2, [(0,14,1,15,1,14),(1,15,2,16,2,15),(0,16,1,15,0,14),(2,16,1,15,0,16)],
                 [(1,15,1,14,0,14),(0,16,1,15,0,14),(1,15,0,16,1,16)],
                 [(0,16,1,15,0,15),(1,15,2,16,2,15),(2,16,1,15,0,16)]),
        (s1, s2, [(15,15,16,14,15,14),(14,16,15,15,14,15),(15,15,16,16,16,14),(15,15,14,16,16,16)],
                 [(15,14,15,15,16,14),(15,15,16,16,16,14),(16,16,15,15,15,16)],
                 [(15,15,16,16,16,15),(14,16,15,15,14,15),(15,15,14,16,16,16)]),
        (s0, s3, [(1,1,0,2,1,2),(2,0,1,1,2,1),(1,1,0,0,0,2),(1,1,2,0,0,0)],
                 [(1,2,1,1,0,2),(1,1,0,0,0,2),(0,0,1,1,1,0)],
                 [(1,1,0,0,0,1),(2,0,1,1,2,1),(1,1,2,0,0,0)]),
        (s1, s3, [(16,2,15,1,15,2),(15,1,14,0,14,1),(16,0,15,1,16,2),(14,0,15,1,16,0)],
                 [(15,1,15,2,16,2),(16,0,15,1,16,2),(15,1,16,0,15,0)],
                 [(16,0,15,1,16,1),(15,1,14,0,14,1),(14,0,15,1,16,0)]),
    ]
    for xs, zs, both, xonly, zonly in corners:
        chosen = both if (xs and zs) else xonly if xs else zonly if zs else []
        for tri in chosen:
            t(*tri)
    a0 = 1 if s0 else 0; a1 = 15 if s1 else 16; b0 = 1 if s3 else 0; b1 = 15 if s2 else 16
    for b in range(b0, b1):
        for a in range(a0, a1):
            t(a, b, a, b + 1, a + 1, b + 1); t(a, b, a + 1, b + 1, a + 1, b)
    return out

def coords(indices):
    idx = np.asarray(indices, dtype=np.int64).reshape(-1, 3)
    return np.stack([idx // 17, idx % 17], axis=-1).astype(np.float64)  # (n, 3, 2)

def cover_ok(tris):
    s = (np.arange(64) + np.array([[0.37], [0.61]])) / 4.0
    px, pz = np.meshgrid(s[0], s[1], indexing='ij')
    px = px.ravel(); pz = pz.ravel()
    hits = np.zeros(px.shape, dtype=np.int64)
    for tri in tris:
        (ax, az), (bx, bz), (cx, cz) = tri
        d1 = (bx - ax) * (pz - az) - (bz - az) * (px - ax)
        d2 = (cx - bx) * (pz - bz) - (cz - bz) * (px - bx)
        d3 = (ax - cx) * (pz - cz) - (az - cz) * (px - cx)
        inside = ((d1 > 0) & (d2 > 0) & (d3 > 0)) | ((d1 < 0) & (d2 < 0) & (d3 < 0))
        hits += inside
    return bool(np.all(hits == 1))

def winding_ok(tris):
    e1 = tris[:, 1] - tris[:, 0]; e2 = tris[:, 2] - tris[:, 0]
    cross = e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]
    # (0,0) -> (0,1) -> (1,1): cross of (0,1) and (1,1) is -1.
    return bool(np.all(cross < 0))

def even_ok(tris, mask):
    pts = tris.reshape(-1, 2).astype(int)
    ok = True
    if mask & 1 == 0: ok &= bool(np.all(pts[pts[:, 0] == 0][:, 1] % 2 == 0))
    if mask & 2 == 0: ok &= bool(np.all(pts[pts[:, 0] == 16][:, 1] % 2 == 0))
    if mask & 4 == 0: ok &= bool(np.all(pts[pts[:, 1] == 16][:, 0] % 2 == 0))
    if mask & 8 == 0: ok &= bool(np.all(pts[pts[:, 1] == 0][:, 0] % 2 == 0))
    return ok

def oriented_set(indices):
    out = set()
    idx = list(indices)
    for i in range(0, len(idx) - 2, 3):
        t = idx[i:i + 3]
        k = t.index(min(t))
        out.add(tuple(t[k:] + t[:k]))
    return out

def boundary_segments(tris, a_line, scale, offset):
    segs = set()
    for tri in tris:
        for i in range(3):
            p, q = tri[i], tri[(i + 1) % 3]
            if p[0] == a_line and q[0] == a_line:
                lo, hi = sorted([p[1], q[1]])
                segs.add((offset + lo * scale, offset + hi * scale))
    return segs

lists = {}
for line in open(sys.argv[1]):
    parts = line.split()
    if not parts:
        continue
    if parts[0] == 'list':
        name, mask, n = parts[1], int(parts[2]), int(parts[3])
        indices = [int(x) for x in parts[4:4 + 3 * n]]
        lists[name] = (mask, indices)
        tris = coords(indices)
        print(name, mask, 'triangles', n, 'cover', int(cover_ok(tris)), 'winding', int(winding_ok(tris)),
              'even', int(even_ok(tris, mask)), 'model', int(indices == model_list(mask)))
    elif parts[0] == 'same':
        a, b = lists[parts[1]][1], lists[parts[2]][1]
        print('same', parts[1], parts[2], int(oriented_set(a) == oriented_set(b) and len(a) == len(b)))
    elif parts[0] == 'seam':
        # Fine patch (0, 0) at level 0 touches, at a = 16, the coarse patch (1, 0) at level 1,
        # whose a = 0 side runs over z = 0 .. 32; the fine patch covers z = 0 .. 16 of it.
        fine = coords(lists[parts[1]][1]); coarse = coords(lists[parts[2]][1])
        fs = boundary_segments(fine, 16, 1.0, 0.0)
        cs = {s for s in boundary_segments(coarse, 0, 2.0, 0.0) if s[1] <= 16.0}
        fine_points = {p for s in fs for p in s}
        print('seam', parts[1], parts[2], int(fs == cs and len(fine_points) == 9))
