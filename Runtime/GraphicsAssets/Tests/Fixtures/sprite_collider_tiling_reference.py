"""A float32 port of the collider tiling of sliced and tiled sprites, written from the layout
rules: the nine-slice sections and their tiling, the split of paths into cells, the per-tile
mapping of whole and partial tiles, the combine, and the box variant (one box or a grid).

Reads one case a line on standard input (borders left, bottom, right, top; pivot; the sprite's
size; the drawn size; draw mode 1 sliced or 2 tiled; adaptive 0 or 1; its threshold):
    poly  bl bb br bt  px py  ow oh  nw nh  mode adaptive threshold  npaths (n x y ...)...
    box   bl bb br bt  px py  ow oh  nw nh  mode adaptive threshold  minx miny maxx maxy
and prints, a line each, the output: "npaths" then for each path "n x y ..." (%.9g).

    --no-d0   the negative control: partial tiles ignore the overhang shift D0.
"""
import math
import sys

import numpy as np

f32 = np.float32
INF = f32(np.inf)
TOL = f32(0.0025)
NO_D0 = "--no-d0" in sys.argv


def sections_of(border, origin, size, sprite):
    left, bottom, right, top = border
    ax, ay = abs(size[0]), abs(size[1])
    sx = ax / (left + right) if ax < left + right else f32(1)
    sy = ay / (bottom + top) if ay < bottom + top else f32(1)
    cols = [(left, left * sx), (sprite[0] - left - right, ax - left - right), (right, right * sx)]
    rows = [(bottom, bottom * sy), (sprite[1] - bottom - top, ay - bottom - top), (top, top * sy)]
    shift_x = size[0] if size[0] < 0 else f32(0)
    shift_y = size[1] if size[1] < 0 else f32(0)
    out = []
    row_target = f32(0)
    for r in range(3):
        rs, rt = rows[r]
        if not (rs > 0 and rt > 0):
            row_target = f32(row_target + (rt if rt > 0 else 0))
            continue
        col_target = f32(0)
        for c in range(3):
            cs, ct = cols[c]
            if not (cs > 0 and ct > 0):
                col_target = f32(col_target + (ct if ct > 0 else 0))
                continue
            out.append({"index": r * 3 + c, "S": (f32(cs), f32(rs)),
                        "P": (f32(f32(col_target + origin[0]) + shift_x), f32(f32(row_target + origin[1]) + shift_y)),
                        "D": (f32(ct), f32(rt))})
            col_target = f32(col_target + ct)
        row_target = f32(row_target + rt)
    return out


def tiling(sec, mode, adaptive, threshold):
    T, C = [], []
    for a in range(2):
        s, d = sec["S"][a], sec["D"][a]
        if mode != 2:
            T.append(d)
            C.append(f32(1))
        elif not adaptive:
            T.append(s)
            C.append(f32(d / s))
        else:
            ratio = f32(d / s)
            n = f32(math.floor(ratio))
            if f32(threshold * s) < f32(ratio - n):
                n = f32(n + 1)
            n = n if n > 1 else f32(1)
            C.append(n)
            T.append(f32(d / n))
    return T, C


def intersect(P, Q, A, B):
    d = f32(f32((Q[0] - P[0]) * (B[1] - A[1])) - f32((Q[1] - P[1]) * (B[0] - A[0])))
    if abs(d) <= 1e-6:
        return None
    t = f32(f32(f32((A[0] - P[0]) * (B[1] - A[1])) - f32((A[1] - P[1]) * (B[0] - A[0]))) / d)
    if t < -0.00001 or t > 1.00001:
        return None
    return (f32(P[0] + t * (Q[0] - P[0])), f32(P[1] + t * (Q[1] - P[1])))


class Lines:
    def __init__(self, prop):
        b, pivot, old = prop["border"], prop["pivot"], prop["old"]
        self.pO = (f32(pivot[0] * old[0]), f32(pivot[1] * old[1]))
        self.xL = f32(b[0] - self.pO[0])
        self.xR = f32(f32(old[0] - b[2]) - self.pO[0])
        self.yB = f32(b[1] - self.pO[1])
        self.yT = f32(f32(old[1] - b[3]) - self.pO[1])

    def origin(self, cell):
        xs = [-self.pO[0], self.xL, self.xR]
        ys = [-self.pO[1], self.yB, self.yT]
        return (f32(xs[cell % 3]), f32(ys[cell // 3]))

    def bounds(self, cell):
        xs = [-INF, self.xL, self.xR, INF]
        ys = [-INF, self.yB, self.yT, INF]
        c, r = cell % 3, cell // 3
        return xs[c], xs[c + 1], ys[r], ys[r + 1]

    def cell_of(self, p):
        row = 2 if p[1] >= self.yT else (1 if p[1] >= self.yB else 0)
        col = 2 if p[0] >= self.xR else (1 if p[0] >= self.xL else 0)
        return row * 3 + col


def d2(a, b):
    dx, dy = f32(a[0] - b[0]), f32(a[1] - b[1])
    return f32(f32(dx * dx) + f32(dy * dy))


def sub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]))


def add(a, b):
    return (f32(a[0] + b[0]), f32(a[1] + b[1]))


def add_split(cell_list, i, p):
    while len(cell_list) <= i:
        cell_list.append([])
    path = cell_list[i]
    dup = f32(0.00001 * 0.00001)
    if not path or (d2(p, path[-1]) > dup and d2(p, path[0]) > dup):
        path.append(p)


def split(prop, paths):
    L = Lines(prop)
    cells = [[] for _ in range(9)]
    for i, path in enumerate(paths):
        if not path:
            continue
        prev = path[-1]
        for cur in path:
            pc, cc = L.cell_of(prev), L.cell_of(cur)
            add_split(cells[pc], i, sub(prev, L.origin(pc)))
            if cc != pc:
                collected = [[] for _ in range(9)]
                lo, hi = min(pc // 3, cc // 3), max(pc // 3, cc // 3)
                for line, y in enumerate([L.yB, L.yT]):
                    if lo <= line and hi >= line + 1:
                        x = intersect(cur, prev, (L.xL, y), (L.xR, y))
                        if x is not None:
                            for r in (line, line + 1):
                                for c in range(3):
                                    cell = r * 3 + c
                                    b = L.bounds(cell)
                                    collected[cell].append((min(max(x[0], b[0]), b[1]), min(max(x[1], b[2]), b[3])))
                lo, hi = min(pc % 3, cc % 3), max(pc % 3, cc % 3)
                for line, xv in enumerate([L.xL, L.xR]):
                    if lo <= line and hi >= line + 1:
                        x = intersect(cur, prev, (xv, L.yT), (xv, L.yB))
                        if x is not None:
                            for c in (line, line + 1):
                                for r in range(3):
                                    cell = r * 3 + c
                                    b = L.bounds(cell)
                                    collected[cell].append((min(max(x[0], b[0]), b[1]), min(max(x[1], b[2]), b[3])))
                for cell in range(9):
                    if collected[cell]:
                        pts = sorted(collected[cell], key=lambda q: d2(q, prev))
                        for q in pts:
                            add_split(cells[cell], i, sub(q, L.origin(cell)))
            prev = cur
    for cell in range(9):
        if not any(len(p) > 1 for p in cells[cell]):
            cells[cell] = []
    return cells


def find_within(points, p):
    t2 = f32(TOL * TOL)
    return any(d2(q, p) <= t2 for q in points)


def map_whole(q, s, h, k, near_outer):
    if q <= s and (q >= 0 or not near_outer):
        return f32(f32(q - h) * k)
    sign = f32(1) if q > 0 else f32(-1)
    return f32(sign * f32(f32(k * h) + f32(f32(abs(f32(q - h))) - h)))


def tile_section(job, sec):
    g = sec["index"]
    paths = job["cells"][g]
    if not paths:
        return
    prop = job["prop"]
    S, P, D = sec["S"], sec["P"], sec["D"]
    T, C = tiling(sec, prop["mode"], prop["adaptive"], prop["threshold"])
    if not all(math.isfinite(v) for v in T + C) or math.ceil(C[0]) * math.ceil(C[1]) > 65534 // 4:
        return
    H = (f32(S[0] / 2), f32(S[1] / 2))
    K = (f32(T[0] / S[0]), f32(T[1] / S[1]))
    D0 = (min(f32(D[0] - S[0]), f32(0)), min(f32(D[1] - S[1]), f32(0)))
    if NO_D0:
        D0 = (f32(0), f32(0))
    left_o, right_o, bottom_o, top_o = g % 3 == 0, g % 3 == 2, g // 3 == 0, g // 3 == 2
    outputs = job["outputs"][g]
    k = 0
    while k < C[1]:
        fy = f32(1) if (prop["adaptive"] or f32(C[1] - k) > 1) else f32(C[1] - k)
        l = 0
        while l < C[0]:
            fx = f32(1) if (prop["adaptive"] or f32(C[0] - l) > 1) else f32(C[0] - l)
            tile = (f32(l * T[0]), f32(k * T[1]))
            whole = fx == 1 and fy == 1
            lim = (f32(fx * T[0]), f32(fy * T[1]))
            offset = (f32(f32(f32(f32(T[0] - S[0]) / 2) + P[0]) + tile[0]), f32(f32(f32(f32(T[1] - S[1]) / 2) + P[1]) + tile[1]))
            for path in paths:
                if not path:
                    continue
                out = []
                prev = path[-1]
                for q in path:
                    if whole:
                        x = map_whole(q[0], S[0], H[0], K[0], left_o)
                        y = map_whole(q[1], S[1], H[1], K[1], bottom_o)
                        pt = (f32(f32(f32(x + P[0]) + f32(T[0] / 2)) + tile[0]), f32(f32(f32(y + P[1]) + f32(T[1] / 2)) + tile[1]))
                        if not find_within(out, pt):
                            out.append(pt)
                    else:
                        pending = []

                        def push(p):
                            if not find_within(out, p) and not find_within(pending, p):
                                pending.append(p)
                        qp = q
                        if q[0] <= lim[0] and q[1] <= lim[1]:
                            qp = (max(q[0], f32(0)) if not left_o else q[0], max(q[1], f32(0)) if not bottom_o else q[1])
                            push(add(qp, offset))
                        elif right_o or top_o:
                            def limit(v, s, d0, li):
                                return f32(v + d0) if v > s else (li if v > li else v)
                            qp = (limit(q[0], S[0], D0[0], lim[0]), limit(q[1], S[1], D0[1], lim[1]))
                            push(add(qp, offset))
                            prev = (limit(prev[0], S[0], D0[0], lim[0]), limit(prev[1], S[1], D0[1], lim[1]))
                        if job["box"]:
                            cx, cy = qp
                            if not left_o:
                                cx = max(cx, f32(0))
                            if not bottom_o:
                                cy = max(cy, f32(0))
                            if not right_o:
                                cx = min(cx, lim[0])
                            if not top_o:
                                cy = min(cy, lim[1])
                            push(add((cx, cy), offset))
                        else:
                            if not right_o:
                                x = intersect(qp, prev, (lim[0], f32(0)), (lim[0], lim[1]))
                                if x is not None:
                                    x = (min(x[0], lim[0]), x[1] if top_o else min(x[1], lim[1]))
                                    push(add(x, offset))
                            if not top_o:
                                x = intersect(qp, prev, (f32(0), lim[1]), (lim[0], lim[1]))
                                if x is not None:
                                    x = (x[0] if right_o else min(x[0], lim[0]), min(x[1], lim[1]))
                                    push(add(x, offset))
                        ref = add(add(prev, P), tile)
                        pending.sort(key=lambda p: d2(p, ref))
                        out.extend(pending)
                    prev = q
                if len(out) >= job["min"]:
                    outputs.append(out)
            l += 1
        k += 1


def finite_prop(prop):
    vals = list(prop["border"]) + list(prop["pivot"]) + list(prop["old"]) + list(prop["new"]) + [prop["threshold"]]
    return all(math.isfinite(v) for v in vals)


def make_job(prop, box):
    origin = (f32(-(prop["pivot"][0] * prop["new"][0])), f32(-(prop["pivot"][1] * prop["new"][1])))
    return {"prop": prop, "box": box, "min": 1 if box else 3, "cells": [[] for _ in range(9)],
            "outputs": [[] for _ in range(9)],
            "sections": sections_of(prop["border"], origin, prop["new"], prop["old"])}


def tile_polygon(prop, paths):
    if not finite_prop(prop):
        return []
    job = make_job(prop, False)
    job["cells"] = split(prop, paths)
    for sec in job["sections"]:
        tile_section(job, sec)
    result = []
    for sec in job["sections"]:
        result.extend(p for p in job["outputs"][sec["index"]] if p)
    return result


def classify(p, L, smin, smax):
    def on(line, edge):
        return abs(f32(line - edge)) <= 1e-6
    if p[1] >= L.yT and not on(L.yT, smax[1]):
        row = 2
    elif p[1] >= L.yB and not on(L.yB, smax[1]):
        row = 1
    elif on(L.yB, smin[1]) or L.yB < smin[1]:
        row = 1
    else:
        row = 0
    if p[0] >= L.xR and not on(L.xR, smax[0]):
        col = 2
    elif p[0] >= L.xL and not on(L.xL, smax[0]):
        col = 1
    elif on(L.xL, smin[0]) or L.xL < smin[0]:
        col = 1
    else:
        col = 0
    return row * 3 + col


ACCEPTED = {1: [0, 2], 3: [6, 0], 4: [1, 3, 5, 7], 5: [8, 2], 7: [8, 6]}


def tile_box(prop, bmin, bmax):
    if not finite_prop(prop):
        return []
    job = make_job(prop, True)
    secs = job["sections"]
    L = Lines(prop)
    old = prop["old"]
    smin = (-L.pO[0], -L.pO[1])
    smax = (f32(old[0] - L.pO[0]), f32(old[1] - L.pO[1]))
    corners = [bmin, bmax]

    def frac(v, lo, hi, from_low):
        if not (lo <= v <= hi):
            return f32(0)
        return f32(f32(v - lo) / f32(hi - lo)) if from_low else f32(f32(hi - v) / f32(hi - lo))
    ccol = abs(f32(L.xL - L.xR)) > 1e-6
    crow = abs(f32(L.yB - L.yT)) > 1e-6
    fL = frac(bmin[0], L.xL, L.xR, True) if ccol else f32(0)
    fR = frac(bmax[0], L.xL, L.xR, False) if ccol else f32(0)
    fB = frac(bmin[1], L.yB, L.yT, True) if crow else f32(0)
    fT = frac(bmax[1], L.yB, L.yT, False) if crow else f32(0)
    cell = [classify(c, L, smin, smax) for c in corners]

    def first_sec(c):
        for j, s in enumerate(secs):
            if s["index"] == c:
                return j
        return -1
    sec = [first_sec(c) for c in cell]
    if sec[0] < 0 and sec[1] < 0:
        return []
    for i in range(2):
        if sec[i] >= 0:
            continue
        if cell[i] in (0, 2, 6, 8):
            sec[i] = sec[1 - i]
        else:
            sec[i] = -1
            for j, s in enumerate(secs):
                if s["index"] in ACCEPTED[cell[i]]:
                    sec[i] = j
                    break
        if sec[i] >= 0:
            cell[i] = secs[sec[i]]["index"]
    if cell[0] in (3, 4, 5) and cell[1] in (3, 4, 5) and (bmax[1] < L.yB or bmin[1] > L.yT):
        return []
    if cell[0] in (1, 4, 7) and cell[1] in (1, 4, 7) and (bmax[0] < L.xL or bmin[0] > L.xR):
        return []
    sliced = prop["mode"] == 1
    mapped = [[], []]
    TS, TC = [None, None], [None, None]
    for i in range(2):
        if sec[i] < 0:
            sec[i] = sec[1 - i]
            cell[i] = cell[1 - i]
            job["outputs"][cell[i]] = []
        cx, cy = corners[i]
        if cell[i] in (3, 4, 5):
            cy = min(max(cy, L.yB), L.yT)
        if cell[i] in (1, 4, 7):
            cx = min(max(cx, L.xL), L.xR)
        TS[i], TC[i] = tiling(secs[sec[i]], prop["mode"], prop["adaptive"], prop["threshold"])
        job["cells"][cell[i]] = [[sub((cx, cy), L.origin(cell[i]))]]
        tile_section(job, secs[sec[i]])
        outs = job["outputs"][cell[i]]
        single = sliced or ((fL <= 0 and fB <= 0) if i == 0 else (fR <= 0 and fT <= 0))
        if single:
            if outs and outs[-1]:
                mapped[i].append(outs[0][0] if i == 0 else outs[-1][-1])
            TC[i] = [f32(1), f32(1)]
        else:
            for p in outs:
                mapped[i].extend(p)
        if i == 0 and cell[0] == cell[1]:
            job["outputs"][cell[0]] = []
    if not mapped[0] or not mapped[1]:
        return []

    def box(l, b, r, t):
        return [(l, b), (l, t), (r, t), (r, b)]
    if sliced or (fL <= 0 and fR <= 0 and fB <= 0 and fT <= 0):
        return [box(mapped[0][0][0], mapped[0][0][1], mapped[1][0][0], mapped[1][0][1])]
    nx0, ny0 = math.ceil(TC[0][0]), math.ceil(TC[0][1])
    nx1, ny1 = math.ceil(TC[1][0]), math.ceil(TC[1][1])
    T0, P0 = TS[0], secs[sec[0]]["P"]
    T1, P1 = TS[1], secs[sec[1]]["P"]
    result = []
    for r in range(max(ny0, ny1)):
        for c in range(max(nx0, nx1)):
            i0 = min(r, ny0 - 1) * nx0 + min(c, nx0 - 1)
            if i0 >= len(mapped[0]):
                continue
            left, bottom = mapped[0][i0]
            if c >= nx0:
                left = f32(f32(T1[0] * c) + P1[0])
            if r >= ny0:
                bottom = f32(f32(T1[1] * r) + P1[1])
            i1 = min(r, ny1 - 1) * nx1 + min(c, nx1 - 1)
            if i1 < len(mapped[1]):
                right, top = mapped[1][i1]
            else:
                right = f32(f32((c + 1) * T0[0]) + P0[0])
                top = f32(f32((r + 1) * T0[1]) + P0[1])
            if fR <= 0 and c < nx0 - 1:
                right = f32(f32((c + 1) * T0[0]) + P0[0])
            if fT <= 0 and r < ny0 - 1:
                top = f32(f32((r + 1) * T0[1]) + P0[1])
            result.append(box(left, bottom, right, top))
    return result


def main():
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        v = [f32(float(x)) for x in f[1:14]]
        prop = {"border": tuple(v[0:4]), "pivot": tuple(v[4:6]), "old": tuple(v[6:8]), "new": tuple(v[8:10]),
                "mode": int(v[10]), "adaptive": int(v[11]) != 0, "threshold": v[12]}
        if f[0] == "poly":
            at = 14
            n = int(f[at])
            at += 1
            paths = []
            for _ in range(n):
                m = int(f[at])
                at += 1
                paths.append([(f32(float(f[at + 2 * j])), f32(float(f[at + 2 * j + 1]))) for j in range(m)])
                at += 2 * m
            out = tile_polygon(prop, paths)
        else:
            c = [f32(float(x)) for x in f[14:18]]
            out = tile_box(prop, (c[0], c[1]), (c[2], c[3]))
        text = [str(len(out))]
        for p in out:
            text.append(str(len(p)))
            for q in p:
                text.append("%.9g %.9g" % (float(q[0]), float(q[1])))
        print(" ".join(text))


if __name__ == "__main__":
    main()
