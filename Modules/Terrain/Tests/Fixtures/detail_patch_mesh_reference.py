"""NumPy model of a terrain detail patch's mesh, in single precision where the engine computes in it.

  detail_patch_mesh_reference.py INPUT [--transposed-dither]

INPUT is a text of whitespace-separated tokens:

  map L SX SY SZ  W*W samples               the heightmap (16 * 2^L + 1 samples a side, sample
                                            (ix, iz) at ix * W + iz) and its scale
  grid C S                                  patches per side, cells per patch side
  size X Y Z                                the terrain size the patch is built for
  prototype MODE MESH minW maxW minH maxH spread  hr hg hb ha  dr dg db da
            NV (x y z u v r g b a)*NV
            NN (nx ny nz)*NN
            NT t*NT                          one prototype's settings and geometry cache
  patch PX PY K  (layer  S*S counts)*K      the patch, its layer entries with their blocks
  build MODE DENSITY                        what to build
  end

It prints the vertex and index counts and the count of limit warnings, then per vertex its
position x y z, normal x y z, colour r g b a, uv0 u v, uv1 u v, and (mode 0) tangent x y z w,
then the indices, then the bounds (centre x y z, extent x y z). Nothing to draw prints
"null".

The switches: --transposed-dither is the negative control (the dither table read with the row
as its row index); --no-layer-cap builds without stopping a layer at what the counting pass
counted for it and prints, after the counts line, "placed V I" (vertices and indices the
placement rule alone asks for) instead of the mesh.
"""
import math
import os
import sys

import numpy as np

f32 = np.float32
TRANSPOSED = "--transposed-dither" in sys.argv
NO_LAYER_CAP = "--no-layer-cap" in sys.argv

# The heightmap's own model, without its command line.
_heightmap_source = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "heightmap_reference.py")).read()
_heightmap_source = _heightmap_source[: _heightmap_source.rstrip().rfind("main()")]
hm = {"__name__": "heightmap_reference"}
exec(compile(_heightmap_source, "heightmap_reference.py", "exec"), hm)

LIMIT = 65000
INDEX_LIMIT = 65000 * 12
MASK32 = 0xFFFFFFFF

DITHER = [
    [1, 49, 13, 61, 4, 52, 16, 64],
    [33, 17, 45, 29, 36, 20, 48, 32],
    [9, 57, 5, 53, 12, 60, 8, 56],
    [41, 25, 37, 21, 44, 28, 40, 24],
    [3, 51, 15, 63, 2, 50, 14, 62],
    [35, 19, 47, 31, 34, 18, 46, 30],
    [11, 59, 7, 55, 10, 58, 6, 54],
    [43, 27, 39, 23, 42, 26, 38, 22],
]

PERMUTATION = [
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23,
    190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20,
    125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220,
    105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196,
    135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255,
    82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221,
    153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228,
    251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106,
    157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78,
    66, 215, 61, 156, 180,
]
P2 = PERMUTATION + PERMUTATION


def trunc_to_int(v):
    # The processor's truncation: out of range (and NaN) gives INT_MIN.
    if not (-2147483648.0 <= float(v) < 2147483648.0):
        return -2147483648
    return int(np.trunc(v))


def fade(t):
    return t * t * t * (t * (t * f32(6) - f32(15)) + f32(10))


def lerp(t, a, b):
    return a + t * (b - a)


def grad(h, x, y):
    h &= 15
    a = x if h < 8 else y
    b = y if h < 4 else (x if h in (12, 14) else f32(0))
    return (-a if h & 1 else a) + (-b if h & 2 else b)


def perlin(x, y):
    x, y = abs(f32(x)), abs(f32(y))
    cx, cy = trunc_to_int(x), trunc_to_int(y)
    fx, fy = x - f32(cx), y - f32(cy)
    u = fade(fx if fx < f32(1) else f32(1))
    v = fade(fy if fy < f32(1) else f32(1))
    xi, yi = cx & 255, cy & 255
    A = P2[xi] + yi
    B = P2[xi + 1] + yi
    AA, AB, BA, BB = P2[A], P2[A + 1], P2[B], P2[B + 1]
    one = f32(1)
    return lerp(v, lerp(u, grad(P2[AA], fx, fy), grad(P2[BA], fx - one, fy)),
                lerp(u, grad(P2[AB], fx, fy - one), grad(P2[BB], fx - one, fy - one)))


class Random:
    def __init__(self):
        self.s = [0, 1, 0x6C078966, 0x714ACB3F]

    def seed(self, seed):
        x = seed & MASK32
        y = (1812433253 * x + 1) & MASK32
        z = (1812433253 * y + 1) & MASK32
        w = (1812433253 * z + 1) & MASK32
        self.s = [x, y, z, w]

    def next(self):
        x, y, z, w = self.s
        t = (x ^ (x << 11)) & MASK32
        w2 = (w ^ (w >> 19) ^ t ^ (t >> 8)) & MASK32
        self.s = [y, z, w, w2]
        return w2


def unit(r):
    return f32(r & 0x7FFFFF) * f32(2.0 ** -23)


def threshold(cx, cy):
    b = DITHER[cy & 7][cx & 7] if TRANSPOSED else DITHER[cx & 7][cy & 7]
    return (f32(b) - f32(0.5)) * f32(0.015625)


def trunc_count(v):
    return int(v) if v > f32(0) else 0


def colour_byte(healthy, dry, y):
    c = y * healthy + (f32(1) - y) * dry
    c = min(max(c, f32(0)), f32(1))
    return int(c * f32(255) + f32(0.5))


def rotate(q, v):
    qx, qy, qz, qw = q
    two = f32(2)
    x2, y2, z2 = qx * two, qy * two, qz * two
    xx, yy, zz = qx * x2, qy * y2, qz * z2
    xy, xz, yz = qx * y2, qx * z2, qy * z2
    wx, wy, wz = qw * x2, qw * y2, qw * z2
    one = f32(1)
    return [(one - (yy + zz)) * v[0] + (xy - wz) * v[1] + (xz + wy) * v[2],
            (xy + wz) * v[0] + (one - (xx + zz)) * v[1] + (yz - wx) * v[2],
            (xz - wy) * v[0] + (yz + wx) * v[1] + (one - (xx + yy)) * v[2]]


def trs(p, q, s):
    qx, qy, qz, qw = q
    xx, yy, zz = qx * qx, qy * qy, qz * qz
    xy, xz, yz = qx * qy, qx * qz, qy * qz
    xw, yw, zw = qx * qw, qy * qw, qz * qw
    one, two = f32(1), f32(2)
    c0 = [one - two * (yy + zz), two * (xy + zw), two * (xz - yw)]
    c1 = [two * (xy - zw), one - two * (xx + zz), two * (yz + xw)]
    c2 = [two * (xz + yw), two * (yz - xw), one - two * (xx + yy)]
    cols = [[c * s[0] for c in c0], [c * s[1] for c in c1], [c * s[2] for c in c2]]
    return cols, p


def transform(m, v):
    cols, p = m
    return [cols[0][r] * v[0] + cols[1][r] * v[1] + cols[2][r] * v[2] + p[r] for r in range(3)]


class Prototype:
    pass


def drawable(protos, layer, mode):
    if layer >= len(protos):
        return False
    p = protos[layer]
    return p.mode == mode and len(p.verts) > 0 and len(p.tris) > 0


def count_layers(protos, S, layers, mode, d):
    vc = ic = 0
    warnings = 0
    objects = []
    for layer, counts in layers:
        if not drawable(protos, layer, mode):
            objects.append(0)
            continue
        p = protos[layer]
        v, m = len(p.verts), len(p.tris)
        total = 0
        for cy in range(S):
            for cx in range(S):
                n = counts[cx + S * cy]
                if n:
                    total += trunc_count(f32(n) * d + threshold(cx, cy))
        fit = (LIMIT - vc) // v
        if total > fit:
            warnings += 1
            total = fit
        total = min(total, (INDEX_LIMIT - ic) // m)
        objects.append(total)
        vc += total * v
        ic += total * m
    return objects, vc, ic, warnings


def build(hmap, C, S, size, protos, px, py, layers, mode, d):
    objects, vc, ic, warnings = count_layers(protos, S, layers, mode, d)
    if vc == 0 or ic == 0:
        return None, warnings
    rnd = Random()
    out_v = []
    out_i = []
    U = I = 0
    max_hw = max_hh = f32(0)
    cells = f32(C * S)
    for k, (layer, counts) in enumerate(layers):
        if not drawable(protos, layer, mode):
            continue
        p = protos[layer]
        v, m = len(p.verts), len(p.tris)
        remaining = objects[k] if not NO_LAYER_CAP else -1
        for cy in range(S):
            for cx in range(S):
                if remaining == 0:
                    break
                i = k * S * S + cy * S + cx
                n = counts[cx + S * cy]
                if n == 0:
                    continue
                rnd.seed(i + 1013 * (px * C + py))
                nx0 = f32(px) / f32(C) + f32(cx) / cells
                nz0 = f32(py) / f32(C) + f32(cy) / cells
                fit = (LIMIT - U) // v
                c = trunc_count(threshold(cx, cy) + f32(min(fit, n)) * d)
                if NO_LAYER_CAP:
                    while c > 0:
                        c -= 1
                        rnd.next(), rnd.next()
                        if mode != 0:
                            rnd.next()
                        U += v
                        I += m
                    continue
                while c > 0 and remaining > 0 and U + v <= vc and I + m <= ic:
                    c -= 1
                    remaining -= 1
                    u1, u2 = unit(rnd.next()), unit(rnd.next())
                    nx, nz = nx0 + u1 / cells, nz0 + u2 / cells
                    h0 = hm["interpolated_height"](hmap, nx, nz)
                    P = [nx * size[0], f32(h0), nz * size[2]]
                    N = perlin(P[0] * p.spread, P[2] * p.spread)
                    Y = (N + f32(0.69)) / f32(1.483)
                    tint = [colour_byte(p.healthy[j], p.dry[j], Y) for j in range(4)]
                    verts = []
                    for j in range(v):
                        col = [(p.colors[j][c2] * (tint[c2] + 1)) >> 8 for c2 in range(4)]
                        verts.append({"col": col, "uv0": p.uvs[j], "uv1": [nx, nz]})
                    if mode == 0:
                        hw = f32(0.5) * p.minW + f32(0.5) * (p.maxW - p.minW) * Y
                        hh = p.minH + (p.maxH - p.minH) * Y
                        max_hw, max_hh = max(max_hw, hw), max(max_hh, hh)
                        normal = hm["interpolated_normal"](hmap, nx, nz)
                        corners = [[-hw, f32(0)], [-hw, hh], [hw, hh], [hw, f32(0)]]
                        for j in range(v):
                            verts[j]["pos"] = P
                            verts[j]["nor"] = normal
                            verts[j]["tan"] = corners[j] + [f32(0), f32(0)] if j < 4 else [f32(0)] * 4
                    else:
                        theta = unit(rnd.next()) * f32(6.283185)
                        half = theta / f32(2)
                        q = [f32(0), f32(math.sin(float(half))), f32(0), f32(math.cos(float(half)))]
                        sw = (f32(1) - Y) * p.minW + Y * p.maxW
                        sh = (f32(1) - Y) * p.minH + Y * p.maxH
                        M = trs(P, q, [sw, sh, sw])
                        for j in range(v):
                            verts[j]["pos"] = transform(M, p.verts[j])
                            if mode == 2:
                                verts[j]["nor"] = hm["interpolated_normal"](hmap, nx, nz)
                            elif p.mesh and len(p.normals) == v:
                                verts[j]["nor"] = rotate(q, p.normals[j])
                            else:
                                verts[j]["nor"] = [f32(0), f32(1), f32(0)]
                    out_v.extend(verts)
                    out_i.extend([(t + U) & 0xFFFF for t in p.tris])
                    U += v
                    I += m
            if remaining == 0:
                break
    if NO_LAYER_CAP:
        return ([], [], U, I), warnings
    if U:
        lo = [min(vv["pos"][a] for vv in out_v) for a in range(3)]
        hi = [max(vv["pos"][a] for vv in out_v) for a in range(3)]
    else:
        lo = hi = [f32(0)] * 3
    centre = [(lo[a] + hi[a]) * f32(0.5) for a in range(3)]
    extent = [(hi[a] - lo[a]) * f32(0.5) for a in range(3)]
    if mode == 0:
        g = max(max_hw, max_hh)
        centre = [centre[0], centre[1] + max_hh / f32(2), centre[2]]
        extent = [extent[0] + g, extent[1] + max_hh / f32(2), extent[2] + g]
    return (out_v, out_i, centre, extent), warnings


def main():
    tokens = open(sys.argv[1]).read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return tokens[pos - 1]

    hmap = None
    protos = []
    C = S = 0
    size = None
    px = py = 0
    layers = []
    out = []
    while pos < len(tokens):
        kind = take()
        if kind == "end":
            break
        if kind == "map":
            levels = int(take())
            scale = [float(take()) for _ in range(3)]
            side = 16 * (1 << levels) + 1
            samples = [int(take()) for _ in range(side * side)]
            hmap = hm["Map"](levels, scale, [1, 1, 1], [-1, -1, -1, -1], samples)
        elif kind == "grid":
            C, S = int(take()), int(take())
        elif kind == "size":
            size = [f32(take()) for _ in range(3)]
        elif kind == "prototype":
            p = Prototype()
            p.mode, p.mesh = int(take()), int(take())
            p.minW, p.maxW, p.minH, p.maxH, p.spread = [f32(take()) for _ in range(5)]
            p.healthy = [f32(take()) for _ in range(4)]
            p.dry = [f32(take()) for _ in range(4)]
            p.verts, p.uvs, p.colors = [], [], []
            for _ in range(int(take())):
                p.verts.append([f32(take()) for _ in range(3)])
                p.uvs.append([f32(take()) for _ in range(2)])
                p.colors.append([int(take()) for _ in range(4)])
            p.normals = [[f32(take()) for _ in range(3)] for _ in range(int(take()))]
            p.tris = [int(take()) for _ in range(int(take()))]
            protos.append(p)
        elif kind == "patch":
            px, py = int(take()), int(take())
            layers = []
            for _ in range(int(take())):
                layer = int(take())
                layers.append((layer, [int(take()) for _ in range(S * S)]))
        elif kind == "build":
            mode, d = int(take()), f32(take())
            result, warnings = build(hmap, C, S, size, protos, px, py, layers, mode, d)
            if result is None:
                out.append("null %d" % warnings)
                continue
            verts, idx, centre, extent = result
            if NO_LAYER_CAP:
                out.append("placed %d %d" % (centre, extent))
                continue
            out.append("%d %d %d" % (len(verts), len(idx), warnings))
            for vv in verts:
                row = list(vv["pos"]) + list(vv["nor"])
                text = " ".join("%.9g" % float(x) for x in row)
                text += " " + " ".join(str(c) for c in vv["col"])
                text += " " + " ".join("%.9g" % float(x) for x in list(vv["uv0"]) + list(vv["uv1"]))
                if mode == 0:
                    text += " " + " ".join("%.9g" % float(x) for x in vv["tan"])
                out.append(text)
            out.append(" ".join(str(i) for i in idx))
            out.append(" ".join("%.9g" % float(x) for x in centre + extent))
    print("\n".join(out))


main()
