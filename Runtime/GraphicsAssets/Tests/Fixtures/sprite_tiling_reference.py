"""A float32 NumPy model of a sprite's sliced and tiled mesh: the nine slice of the sprite's
borders at a target size, the tiles of each cell (sliced, continuous, adaptive), the counts, the
limits with their fallback quad, and the writer's vertex and index order.

Reads one case a line on standard input:
    W H rect.w rect.h left bottom right top pivot.x pivot.y ppu size.x size.y drawMode adaptive threshold
(the sprite covers the texture from its origin, without packing) and prints a line each:
    "job <vertex hex> <index hex>"   when the mesh is scheduled,
    "fallback <vertex hex> <index hex> <logged>"  otherwise (logged 1 when the error is said).
Vertices are position x y z then u v, 20 bytes each.

    --full-last-row       negative control: the partial last row is written whole (fy = 1)
    --bare-threshold      negative control: the adaptive fraction compared with the bare threshold
"""
import math
import sys

import numpy as np

f32 = np.float32
MAX_VERTICES, MAX_INDICES = 65534, 196604


def sections_of(border, origin, size, S):
    left, bottom, right, top = border
    ax, ay = abs(size[0]), abs(size[1])
    sx = ax / (left + right) if ax < left + right else f32(1)
    sy = ay / (bottom + top) if ay < bottom + top else f32(1)
    columns = [(left, left * sx), (S[0] - left - right, ax - left - right), (right, right * sx)]
    rows = [(bottom, bottom * sy), (S[1] - bottom - top, ay - bottom - top), (top, top * sy)]
    shift_x = size[0] if size[0] < 0 else f32(0)
    shift_y = size[1] if size[1] < 0 else f32(0)
    out = []
    row_src, row_dst = f32(0), f32(0)
    for r, (rs, rt) in enumerate(rows):
        if not (rs > 0 and rt > 0):
            row_src += max(rs, f32(0))
            row_dst += max(rt, f32(0))
            continue
        col_src, col_dst = f32(0), f32(0)
        for c, (cs, ct) in enumerate(columns):
            if not (cs > 0 and ct > 0):
                col_src += max(cs, f32(0))
                col_dst += max(ct, f32(0))
                continue
            out.append(dict(index=r * 3 + c, src_off=(col_src, row_src), src=(cs, rs),
                            pos=(col_dst + origin[0] + shift_x, row_dst + origin[1] + shift_y), dst=(ct, rt)))
            col_src += cs
            col_dst += ct
        row_src += rs
        row_dst += rt
    return out


def tiling(section, mode, adaptive, threshold, bare_threshold):
    size, count = [], []
    for axis in range(2):
        src, dst = section["src"][axis], section["dst"][axis]
        if mode != 2:
            size.append(dst)
            count.append(f32(1))
        elif not adaptive:
            size.append(src)
            count.append(dst / src)
        else:
            ratio = dst / src
            n = f32(math.floor(ratio))
            limit = threshold if bare_threshold else threshold * src
            if limit < ratio - n:
                n += f32(1)
            n = max(n, f32(1))
            count.append(n)
            size.append(dst / n)
    return size, count


def model(case, full_last_row, bare_threshold):
    W, H, rw, rh, left, bottom, right, top, px, py, ppu, size_x, size_y = (f32(v) for v in case[:13])
    mode, adaptive, threshold = int(case[13]), int(case[14]) != 0, f32(case[15])
    S = (rw / ppu, rh / ppu)
    border = (left / ppu, bottom / ppu, right / ppu, top / ppu)
    size = (size_x, size_y)
    origin = (-px * size_x, -py * size_y)
    # The sprite's own mapping: uvTransform of its quad, pixels over the texture size.
    ox = (px * rw + f32(0)) - (f32(0.5) * rw + f32(0))
    oy = (py * rh + f32(0)) - (f32(0.5) * rh + f32(0))
    ux, uy, uz, uw = ppu, f32(0) + rw / f32(2) + ox, ppu, f32(0) + rh / f32(2) + oy
    bl = (-px * S[0], -py * S[1])
    tr = ((f32(1) - px) * S[0], (f32(1) - py) * S[1])
    uBL, vBL = (bl[0] * ux + uy) / W, (bl[1] * uz + uw) / H
    uTR, vTR = (tr[0] * ux + uy) / W, (tr[1] * uz + uw) / H
    sections = sections_of(border, origin, size, S)
    vertices_total, indices_total = 0, 0
    for s in sections:
        quads = f32(1)
        if mode == 2:
            _, c = tiling(s, mode, adaptive, threshold, bare_threshold)
            quads = c[0] * c[1] if adaptive else f32(math.ceil(c[0])) * f32(math.ceil(c[1]))
        vertices_total = int(f32(vertices_total) + f32(4) * quads)
        indices_total = int(f32(indices_total) + f32(6) * quads)
    if not (1 <= vertices_total <= MAX_VERTICES and 1 <= indices_total <= MAX_INDICES):
        logged = 1 if (vertices_total != 0 and indices_total != 0) else 0
        o, z = origin, size
        verts = [(o[0], o[1], uBL, vBL), (o[0], o[1] + z[1], uBL, vTR), (o[0] + z[0], o[1] + z[1], uTR, vTR), (o[0] + z[0], o[1], uTR, vBL)]
        vb = np.array([(x, y, 0, u, v) for x, y, u, v in verts], dtype=np.float32).tobytes()
        ib = np.array([0, 1, 3, 1, 2, 3], dtype="<u2").tobytes()
        return "fallback %s %s %d" % (vb.hex(), ib.hex(), logged)
    verts, idx = [], []
    for s in sections:
        T, C = tiling(s, mode, adaptive, threshold, bare_threshold)
        uA = uBL + (uTR - uBL) * s["src_off"][0] / S[0]
        uB = uBL + (uTR - uBL) * (s["src_off"][0] + s["src"][0]) / S[0]
        vA = vBL + (vTR - vBL) * s["src_off"][1] / S[1]
        vB = vBL + (vTR - vBL) * (s["src_off"][1] + s["src"][1]) / S[1]
        P = s["pos"]
        k = f32(0)
        while k < C[1]:
            fy = f32(1) if (adaptive or C[1] - k > 1 or full_last_row) else C[1] - k
            vTop = vB * fy + (f32(1) - fy) * vA
            l = f32(0)
            while l < C[0]:
                fx = f32(1) if (adaptive or C[0] - l > 1) else C[0] - l
                uRight = uB * fx + (f32(1) - fx) * uA
                n = len(verts)
                x0, x1 = l * T[0] + P[0], (l + fx) * T[0] + P[0]
                y0, y1 = k * T[1] + P[1], (k + fy) * T[1] + P[1]
                verts += [(x0, y0, 0, uA, vA), (x1, y0, 0, uRight, vA), (x1, y1, 0, uRight, vTop), (x0, y1, 0, uA, vTop)]
                idx += [n, n + 2, n + 1, n, n + 3, n + 2]
                l += f32(1)
            k += f32(1)
    vb = np.array(verts, dtype=np.float32).tobytes()
    ib = np.array(idx, dtype="<u2").tobytes()
    return "job %s %s" % (vb.hex() or "-", ib.hex() or "-")


def main():
    full_last_row = "--full-last-row" in sys.argv
    bare_threshold = "--bare-threshold" in sys.argv
    with np.errstate(all="ignore"):
        for line in sys.stdin:
            fields = line.split()
            if fields:
                print(model([float(v) for v in fields], full_last_row, bare_threshold))


if __name__ == "__main__":
    main()
