#!/usr/bin/env python3
"""An independent float32 model of sprite-shape generation, written from the geometry rules:
bevels of sharp linear corners, edge sprites by heading from the angle ranges, corner types,
segments, cubic samples and strip heights, the fill outline, and the edge strips (tiles, end
caps, mitres, the fold correction, rows and columns of texture coordinates, pivot shift,
border rows) and corner quads with their strip cuts. Normalisation uses the same refined
reciprocal square root (one Newton step, capped at the largest float).

    sprite_shape_reference.py random <input> <seed> <count> [noclosing|nofold]
        writes <count> random shapes, each as its input records followed by the model's result:
            shape closed detail threshold fillOffset cutoff size disableCorners adaptive borders
            points n, then n lines: px py pz lx ly lz rx ry rz mode height cutoff size variant corner
            sprites s, then s lines: rx ry rw rh texw texh bl bb br bt ppu pivot id
            ranges r, then r lines: start end count indices...
            corners c (0 or 8), then c sprite lines
            expect
            points m, then m lines: x y mode spriteIndex cornerType firstSample
            segments k, then k lines: start end sprite
            samples q, then q lines: x y height  (heights: the first q)
            outline o, then o lines: x y
            builders b, then per builder: vcount icount, vcount lines x y u v, one line of indices
        noclosing drops the closing pass of the edge assignment, nofold the fold correction
        (the negative controls).
"""
import ctypes
import ctypes.util
import math
import random
import sys

import numpy as np

np.seterr(divide="ignore", over="ignore", invalid="ignore")

F = np.float32

# The single-precision arc cosine, arc tangent and cosine are the C library's own, called
# directly: NumPy's float32 versions take vector paths on some processors (AVX-512) whose last
# bit differs from the C library's in about a third of all inputs, and a heading on a range's
# boundary then picks another sprite. The generator's rounding is the C library's.
_libm = ctypes.CDLL(ctypes.util.find_library("m") or "libm.so.6")
for _name, _arguments in (("acosf", 1), ("atan2f", 2), ("cosf", 1)):
    getattr(_libm, _name).restype = ctypes.c_float
    getattr(_libm, _name).argtypes = [ctypes.c_float] * _arguments


def acosf(x):
    return F(_libm.acosf(float(x)))


def atan2f(y, x):
    return F(_libm.atan2f(float(y), float(x)))


def cosf(x):
    return F(_libm.cosf(float(x)))
FMAX = F(np.finfo(np.float32).max)
RAD2DEG = F(57.29578)
HALF_SQRT2 = F(0.70710677)


class V:
    __slots__ = ("x", "y", "z")

    def __init__(self, x=0.0, y=0.0, z=0.0):
        self.x, self.y, self.z = F(x), F(y), F(z)

    def __add__(self, o):
        return made(self.x + o.x, self.y + o.y, self.z + o.z)

    def __sub__(self, o):
        return made(self.x - o.x, self.y - o.y, self.z - o.z)

    def __mul__(self, s):
        if type(s) is not F:
            s = F(s)
        return made(self.x * s, self.y * s, self.z * s)

    def __neg__(self):
        return made(-self.x, -self.y, -self.z)


def made(x, y, z):
    # A vector of components that are float32 already (the results of float32 arithmetic):
    # converting them again was a fifth of the model's time.
    v = V.__new__(V)
    v.x, v.y, v.z = x, y, z
    return v


def dot(a, b):
    return F(F(F(a.x * b.x) + F(a.y * b.y)) + F(a.z * b.z))


def cross2(a, b):
    return F(a.x * b.y - a.y * b.x)


def sqrt(value):
    # The float32 square root through the double one, rounded once: a double holds more than
    # twice a float32's digits, so this is the correctly rounded float32 result, and much
    # cheaper than numpy's function on a single number.
    value = float(value)
    return F(math.sqrt(value)) if not value < 0 else F(np.nan)


def length(a):
    return sqrt(dot(a, a))


def length2(a):
    return sqrt(a.x * a.x + a.y * a.y)


ONE, HALF, THREE, ZERO = F(1.0), F(0.5), F(3.0), F(0.0)
BELOW_ONE = F(0.9999998)


def rsqrt(value):
    # Zero, infinite and NaN lengths give their infinities and NaNs without a warning (the
    # model turns the warnings off once, below: a context per call cost a quarter of its time).
    # Every operand is a float32 here, so each operation rounds to float32 as written.
    if type(value) is not F:
        value = F(value)
    r = ONE / sqrt(value)
    r = min(r, FMAX) * BELOW_ONE
    r = HALF * r * (THREE - value * r * r)
    return min(r, FMAX)


def norm(a):
    return a * rsqrt(dot(a, a))


def norm2(a):
    flat = made(a.x, a.y, ZERO)
    return flat * rsqrt(flat.x * flat.x + flat.y * flat.y)


def left_normal(d):
    return norm2(made(-d.y, d.x, ZERO))


class Sprite:
    def __init__(self, values):
        (self.rx, self.ry, self.rw, self.rh, self.texw, self.texh, self.bl, self.bb, self.br, self.bt,
         self.ppu, self.pivot) = [F(v) for v in values[:12]]
        self.id = int(values[12])
        with np.errstate(divide="ignore", invalid="ignore"):
            self.uvox, self.uvoy = F(self.rx / self.texw), F(self.ry / self.texh)
            self.uvsx, self.uvsy = F(self.rw / self.texw), F(self.rh / self.texh)

    def measures(self):
        p = self.ppu
        return (F(self.rw / p), F(self.rh / p), F(self.bl / p), F(self.bb / p), F(self.br / p), F(self.bt / p))


class Point:
    def __init__(self):
        self.pos = V()
        self.lt = V()
        self.rt = V()
        self.mode = 0
        self.height = F(1)
        self.cutoff = F(0)
        self.size = F(0)
        self.variant = 0
        self.corner = 0
        self.sprite = 0
        self.ctype = -1
        self.first = 0

    def copy(self):
        p = Point()
        p.__dict__.update(self.__dict__) if hasattr(self, "__dict__") else None
        return p


def clone(p):
    q = Point()
    for k, v in vars(p).items():
        setattr(q, k, v)
    return q


def convert_range(start, end, indices, flat):
    rec = {"s0": F(0), "e0": F(0), "s1": F(0), "e1": F(0), "sprites": []}
    if F(start) == 0 and F(end) == 0:
        return rec
    s, e = F(F(start) + F(90)), F(F(end) + F(90))
    rec["s0"], rec["e0"] = s, e
    if e > 180:
        if s > 180:
            rec["s0"], rec["e0"] = F(s - F(360)), F(e - F(360))
        else:
            rec["e0"], rec["s1"], rec["e1"] = F(180), F(-180), F(e - F(360))
    for idx in indices:
        flat.append(idx)
        rec["sprites"].append(len(flat) - 1)
    return rec


def heading(d):
    if abs(F(d.y + F(1))) <= F(0.000001):
        return F(-180)
    if abs(F(d.y - F(1))) <= F(0.000001):
        return F(0)
    h = F(F(acosf(F(min(F(1), max(F(-1), d.y))))) * RAD2DEG)
    return -h if d.x < 0 else h


def in_range(h, s, e):
    return (s <= h <= e) or (s > 0 and e < 0 and (h > s or h < e))


def select(ranges, h, variant):
    base = 0
    for r in ranges:
        if not r["sprites"]:
            continue
        g = len(r["sprites"])
        if in_range(h, r["s0"], r["e0"]) or (r["s1"] != 0 and r["e1"] != 0 and in_range(h, r["s1"], r["e1"])):
            return base + (variant if 0 <= variant < g else 0)
        base += g
    return -1


def corner_type(din, dout):
    axes = [V(0, 1), V(1, 0), V(0, -1), V(-1, 0)]
    table = [(0, 5), (1, 7), (3, 6), (2, 4)]
    result = 0
    for k in range(4):
        a = axes[(k + 1) % 4]
        result = table[k][0] if F(a.x * dout.x + a.y * dout.y) > 0 else table[k][1]
        if k == 3 or F(axes[k].x * din.x + axes[k].y * din.y) >= HALF_SQRT2:
            break
    return result


def bevel(points, S, max_h):
    n = len(points)
    out = []
    bevelled = False
    for e in range(n):
        p = points[e]
        if not S["closed"] and (e == 0 or e == n - 1):
            c = clone(p)
            if c.mode == 1:
                c.mode = 0
            out.append(c)
            continue
        prev, nxt = points[(e - 1) % n], points[(e + 1) % n]
        N = prev.pos - p.pos
        O = nxt.pos - p.pos
        rad = F(atan2f(F(N.x * O.y - O.x * N.y), dot(N, O)))
        R = F(rad * RAD2DEG)
        cutoff = p.cutoff if p.cutoff != 0 else S["cutoff"]
        size = p.size if p.size != 0 else S["size"]
        if not (prev.mode == 0 and p.mode == 0 and nxt.mode == 0) or not (abs(R) < min(cutoff, F(180))):
            out.append(clone(p))
            continue
        bevelled = True
        m, o = norm(N), norm(O)
        f = F(min(size, F(0.5))) if size > 0 else F(0)
        h = F(F(min(F(length(O) * f), F(length(N) * f))) * F(F(cosf(rad)) + HALF_SQRT2))
        h = max(h, max_h)
        A = p.pos + m * h
        C = p.pos + o * h
        E = F(F(0.2) * length(C - A))
        u = p.pos - m * F(h * F(0.5))
        v = p.pos - o * F(h * F(0.5))
        b = norm((m + o) * 0.5)
        side = F(1) if R > 0 else F(-1)
        outer = 3 if S["closed"] else 1
        a = clone(p)
        a.pos, a.lt, a.rt, a.mode, a.height = A, m * E, -(m * E), outer, F(F(p.height + prev.height) * F(0.5))
        out.append(a)
        mid = clone(nxt)
        mid.pos = (u + A * 3.0 + C * 3.0 + v) * 0.125 - b * S["size"]
        mid.rt = norm(V(-b.y, b.x, 0.0)) * F(E * side)
        mid.lt = -mid.rt
        mid.mode, mid.height = 1, nxt.height
        out.append(mid)
        c = clone(nxt)
        c.pos, c.lt, c.rt, c.mode, c.height = C, -(o * E), o * E, outer, F(F(nxt.height + p.height) * F(0.5))
        out.append(c)
    return out, bevelled


def corner_allowed(G, i):
    pts = G["points"]
    n = len(pts)
    p = pts[i]
    if G["S"]["disableCorners"] or p.mode != 0 or not p.corner:
        return False
    if G["S"]["closed"]:
        prev = i - 1 if i > 0 else n - 2
        nxt = i + 1 if i + 1 < n - 1 else (0 if i + 1 == n - 1 else 1)
    else:
        if i == 0 or i + 1 >= n:
            return False
        prev, nxt = i - 1, i + 1
    b, a = pts[prev], pts[nxt]
    if b.mode not in (0, 3) or a.mode not in (0, 3):
        return False
    return b.height == p.height and a.height == p.height


def assign_edges(G, closing_pass=True):
    pts, infos, S = G["points"], G["infos"], G["S"]
    n = len(pts)
    last = 0
    for i in range(n):
        c = (i + 1) % n
        closing = c == 0
        if closing:
            if not S["closed"] or not closing_pass:
                break
            c = 1
        p = pts[i]
        d = norm(pts[c].pos - p.pos)
        if corner_allowed(G, i):
            prev = i - 1 if i > 0 else n - 2
            back = norm(pts[prev].pos - p.pos)
            t = abs(F(F(atan2f(F(back.x * d.y - d.x * back.y), dot(back, d))) * RAD2DEG))
            thr = S["threshold"]
            if F(90 + thr) != 0 and F(90 - thr) != 0 and F(90 - thr) <= t <= F(90 + thr):
                ty = corner_type(norm(p.pos - pts[prev].pos), d)
                corners = G["corners"]
                if corners:
                    rec = corners[ty]
                    if rec.id != 0:
                        p.ctype = ty
        sel = select(G["ranges"], heading(d), p.variant)
        if sel < 0 or sel >= len(infos):
            p.sprite = last
            continue
        last = sel
        p.sprite = sel
        before = pts[i - 1 if i > 0 else n - 1]
        cont = False
        if p.mode != 0:
            same = before.sprite == sel or (before.sprite < len(infos) and infos[before.sprite].rh == infos[sel].rh and
                                            infos[before.sprite].ppu == infos[sel].ppu)
            if same:
                cont = True
            elif p.mode == 1:
                p.mode = 0
        if closing:
            continue
        lo, hi = min(i, c), max(i, c)
        extended = False
        if cont:
            for seg in G["segments"]:
                if seg[0] == lo + 1:
                    seg[0] = lo
                    extended = True
                    break
                if seg[1] == hi - 1:
                    seg[1] = hi
                    extended = True
                    break
        if not extended:
            G["segments"].append([lo, hi, last])


def sample(G):
    pts, D = G["points"], G["S"]["detail"]
    segs = len(pts) - 1
    # Whole segments at a time in float32 arrays: the same operations in the same order as one
    # sample at a time, so the same roundings.
    G["heights"] = []
    along = np.arange(D, dtype=F) / F(D)
    rest = F(1) - along
    for i in range(segs):
        a, b = pts[i].height, pts[i + 1].height
        G["heights"].extend(a * rest + b * along)
    if G["S"]["closed"]:
        G["heights"].append(pts[0].height)
    G["samples"] = []
    t = np.arange(D, dtype=F) / F(max(D - 1, 1))
    s = F(1) - t
    weights = (s * s * s, F(3) * s * s * t, F(3) * s * t * t, t * t * t)
    for i in range(segs):
        p, q = pts[i], pts[i + 1]
        P0, P3 = p.pos, q.pos
        P1, P2 = P0 + p.rt, P3 + q.lt
        p.first = len(G["samples"])
        xs, ys, zs = [c0 * weights[0] + c1 * weights[1] + c2 * weights[2] + c3 * weights[3] for c0, c1, c2, c3 in
                      ((P0.x, P1.x, P2.x, P3.x), (P0.y, P1.y, P2.y, P3.y), (P0.z, P1.z, P2.z, P3.z))]
        G["samples"].extend(made(x, y, z) for x, y, z in zip(xs, ys, zs))
    pts[-1].first = len(G["samples"])
    G["outline"] = []
    if not G["S"]["closed"] or len(G["samples"]) < 3:
        return
    smp = G["samples"]
    cnt = len(smp)
    out = [None] * cnt
    push = F(G["maxh"] * G["S"]["fillOffset"])
    s = 0
    while s < cnt:
        prev = cnt - 2 if s == 0 else s - 1
        pair = False
        if s == cnt - 1:
            nxt = 1
        elif (s + 1) % D == 0:
            nxt, pair = s + 2, True
        else:
            nxt = s + 1
        n1 = left_normal(norm2(smp[s] - smp[prev]))
        n2 = left_normal(norm2(smp[nxt] - smp[s]))
        f = norm2(n1 + n2)
        out[s] = smp[s] + f * push
        if pair:
            out[s + 1] = out[s]
            s += 2
        else:
            s += 1
    G["outline"] = out


def strip_offsets(p, q, sy, reversed_, hh):
    d = p - q if reversed_ else q - p
    if length2(d) < F(0.00001):
        return None
    o = left_normal(d) * F(hh * sy)
    return (p - o, p + o)


def sprite_of_sample(G, s):
    pts = G["points"]
    for b in range(len(pts) - 1):
        if pts[b].first <= s and pts[b + 1].first >= s:
            return pts[b].sprite
    return pts[-1].sprite


PATTERN = [0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5, 4, 7, 5, 4, 6, 7]


def build_edges(G, fold=True):
    pts, smp, hts, infos = G["points"], G["samples"], G["heights"], G["infos"]
    n, S = len(pts), len(smp)
    closed = G["S"]["closed"]
    if n < 2 or S < 2:
        return
    for seg in G["segments"]:
        info = infos[seg[2]]
        if info.id == 0:
            continue
        w, H, left, bottom, right, top = info.measures()
        with np.errstate(invalid="ignore"):
            t = F(F(w - left) - right)
        if not (t > 0) or not np.isfinite(t):
            continue
        sp, ep = pts[seg[0]], pts[seg[1]]
        closing_run = closed and seg[0] == 0 and seg[1] == n - 1 and sp.mode == 1
        caps = sp.ctype == -1 and ep.ctype == -1 and G["endCaps"] and not closing_run
        scap, ecap = caps and left > 0, caps and right > 0
        first, last = sp.first, ep.first - 1
        if first < 0 or last >= S or last <= first:
            continue
        before = first - 2
        if before < 0:
            before = S - 2 if closed else S - 1
        after = last + 2
        if after >= S:
            after = 1 if closed else 0
        scont = smp[before] if sp.mode == 1 else None
        econt = smp[after] if ep.mode == 1 else None
        L = F(0)
        for l in range(first, last):
            L = F(L + length(smp[l + 1] - smp[l]))
        ratio = F(L / t)
        k = F(math.floor(ratio))
        if F(ratio - k) > 0.5:
            k = F(k + 1)
        tile = F(L / (F(1) if k == 0 else k)) if G["S"]["adaptive"] else t
        strip = []

        def add(pos, h, spr):
            if strip and length(pos - strip[-1][0]) < F(0.01):
                return
            strip.append((pos, h, spr))

        if scap:
            outward = norm(smp[first] - smp[first + 1])
            strip.append((smp[first] + outward * left, hts[first], sp.sprite))
        cur = sp.sprite
        covered = F(0)
        for l in range(first, last):
            p = smp[l]
            stretch = smp[l + 1] - p
            P = length(stretch)
            r = norm(stretch)
            add(p, hts[l], cur)
            cur = sprite_of_sample(G, l + 1)
            q = F(covered + P)
            along = F(tile - covered)
            while q > tile and tile > 0:
                tt = F(along / P) if P > 0 else F(0)
                h = F(hts[l] + F(F(hts[l + 1] - hts[l]) * tt))
                add(p + r * along, h, cur)
                q = F(q - tile)
                along = F(along + tile)
            covered = q
        add(smp[last], hts[last], cur)
        if ecap:
            outward = norm(smp[last] - smp[last - 1])
            strip.append((smp[last] + outward * right, hts[last], ep.sprite))
        quads = geometry(strip, scont, econt, H, fold)
        uvs(G, strip, quads, scap, ecap, tile)
        for quad in quads:
            emit(G, quad, (bottom, top))


def geometry(strip, scont, econt, H, fold):
    n = len(strip)
    quads = []
    if n < 2:
        return quads
    count = n - 1
    prev_end = None
    for q in range(count):
        half = F(F(0.5) * strip[q][1])
        p = strip[q][0]
        end = (strip[q + 1][0], strip[q + 1][0])
        if q == 0:
            start = None
            if scont is not None:
                start = strip_offsets(p, scont, H, True, half)
            if start is None:
                start = strip_offsets(p, strip[1][0], H, False, half) or (p, p)
            if count > 1:
                end = strip_offsets(strip[1][0], strip[2][0], H, False, half) or end
        else:
            start = prev_end
        if q + 1 == count:
            lastp = strip[n - 1][0]
            e = strip_offsets(lastp, econt, H, False, half) if econt is not None else None
            if e is None:
                e = strip_offsets(lastp, strip[n - 2][0], H, True, half)
            if e is None:
                e = prev_end if q > 0 else (lastp, lastp)
            end = e
        elif q > 0:
            a, b, c = strip[q][0], strip[q + 1][0], strip[q + 2][0]
            m = norm2(left_normal(b - a) + left_normal(c - b))
            if length2(m) < F(0.00001):
                end = prev_end
            else:
                off = m * F(half * H)
                end = (b - off, b + off)
        if q > 0 and fold:
            across = prev_end[1] - prev_end[0]
            eb, et = end
            if cross2(eb - prev_end[0], across) < 0:
                eb = prev_end[0]
            if cross2(et - prev_end[0], across) < 0:
                et = prev_end[1]
            end = (eb, et)
        verts = [[F(0)] * 5 for _ in range(8)]
        for idx, pos in ((0, start[0]), (1, end[0]), (6, start[1]), (7, end[1])):
            verts[idx] = [pos.x, pos.y, F(0), F(0), F(0)]
        quads.append({"v": verts, "sprite": strip[q][2], "height": strip[q][1]})
        prev_end = end
    return quads


def uvs(G, strip, quads, scap, ecap, tile):
    if not quads:
        return
    infos = G["infos"]
    fi = infos[strip[0][2]]
    w, H, left, bottom, right, top = fi.measures()
    lo = left
    if fi.rw == fi.texw:
        lo = F(lo - F(fi.rx / fi.ppu))
    hi = F(w - right)
    span = F(hi - lo)
    dist = F(0)
    prev_end = F(lo / w)
    count = len(quads)
    for q, quad in enumerate(quads):
        own = infos[quad["sprite"]]
        ow, oh, ol, ob, orr, ot = own.measures()
        rows = [F(0), F(ob / oh), F(F(oh - ot) / oh), F(1)]
        for k in range(8):
            quad["v"][k][4] = rows[k // 2]
        if q == 0 and scap:
            su, eu = F(0), F(ol / ow)
        elif q + 1 == count and ecap:
            su, eu = F(F(ow - orr) / ow), F(1)
        else:
            su = prev_end
            if F(span - dist) < F(0.01):
                su = F(lo / w)
                dist = F(0)
            dist = F(dist + F(F(length2(strip[q + 1][0] - strip[q][0]) * span) / tile))
            if F(dist - span) <= F(0.01):
                eu = F(F(dist + lo) / w)
            else:
                eu = F(hi / w)
                dist = hi
        prev_end = eu
        for k in range(8):
            quad["v"][k][3] = su if k % 2 == 0 else eu
        for k in range(8):
            quad["v"][k][3] = F(F(quad["v"][k][3] * own.uvsx) + own.uvox)
            quad["v"][k][4] = F(F(quad["v"][k][4] * own.uvsy) + own.uvoy)


def emit(G, quad, borders):
    bottom, top = borders
    b = quad["sprite"] + 1
    if b >= len(G["builders"]):
        return
    builder = G["builders"][b]
    shift = F(F(0.5) - builder["pivot"])
    v = quad["v"]
    P = lambda k: made(v[k][0], v[k][1], v[k][2])

    def move(k, p):
        v[k][0], v[k][1], v[k][2] = p.x, p.y, p.z

    sa = P(6) - P(0)
    ea = P(7) - P(1)
    move(0, P(0) + sa * shift)
    move(6, P(6) + sa * shift)
    move(1, P(1) + ea * shift)
    move(7, P(7) + ea * shift)
    sd = V() if length(sa) < F(0.00001) else norm(sa)
    ed = V() if length(ea) < F(0.00001) else norm(ea)
    h = quad["height"]
    move(2, P(0) + sd * F(bottom * h))
    move(3, P(1) + ed * F(bottom * h))
    move(4, P(6) - sd * F(top * h))
    move(5, P(7) - ed * F(top * h))
    hb, ht = bottom > 0, top > 0
    first = 0 if hb else 2
    lastv = 7 if ht else 5
    count = (18 if ht else 12) if hb else (12 if ht else 6)
    base = len(builder["v"])
    for k in range(first, lastv + 1):
        builder["v"].append(list(v[k]))
    for k in range(count):
        builder["i"].append((base + PATTERN[k]) & 0xFFFF)


def intersect(fa, ta, fb, tb):
    r = (ta - fa) * F(1048576)
    s = (tb - fb) * F(1048576)
    det = cross2(r, s)
    if not (abs(det) > F(0.000001)):
        return None
    between = fb - fa
    t = F(cross2(between, s) / det)
    u = F(cross2(between, r) / det)
    if not (F(-0.00001) <= t <= F(1.00001)) or not (F(-0.00001) <= u <= F(1.00001)):
        return None
    c = fa + r * t
    return V(c.x, c.y, 0.0)


def cut(smp, edge, inner, amount):
    if not (amount > 0) or edge == inner:
        return
    step = 1 if inner > edge else -1
    covered = F(0)
    i = edge + step
    while i != inner:
        covered = F(covered + length(smp[i] - smp[i - step]))
        if covered > amount:
            over = F(covered - amount)
            if over <= F(0.000001):
                return
            toward = norm(smp[i] - smp[i + step])
            moved = (i - edge) * step
            anchor = smp[i]
            for k in range(1, moved + 1):
                smp[i - k * step] = anchor + toward * F(F(F(k) * over) / F(moved))
            return
        i += step


CORNER_UV = {0: (1, 0, 1, 0), 7: (1, 0, 1, 0), 1: (1, 0, 0, 1), 6: (1, 0, 0, 1), 3: (0, 1, 0, 1), 4: (0, 1, 0, 1), 2: (0, 1, 1, 0),
             5: (0, 1, 1, 0)}


def build_corner(G, a, n, ty):
    out = inc = None
    for seg in G["segments"]:
        if out is None and seg[0] == a:
            out = seg
        if inc is None and (seg[1] == a or (a == 0 and seg[1] + 1 == n)):
            inc = seg
    if out is None or inc is None or not G["corners"]:
        return
    pts, smp, infos = G["points"], G["samples"], G["infos"]
    S = len(smp)
    of, ol = pts[out[0]].first, pts[out[1]].first - 1
    inf_, il = pts[inc[0]].first, pts[inc[1]].first - 1
    if of < 0 or ol >= S or ol <= of or inf_ < 0 or il >= S or il <= inf_:
        return
    hw = F(F(0.5) * pts[a].height)
    oi, ii = infos[out[2]], infos[inc[2]]
    osy, isy = F(oi.rh / oi.ppu), F(ii.rh / ii.ppu)
    rec = G["corners"][ty]
    e = F(F(F(0.5) * rec.rw) / rec.ppu)
    B, Fp = smp[of], smp[il]
    od = norm(smp[of + 1] - B)
    idr = norm(smp[il - 1] - Fp)
    bf, ff = B + od * e, Fp + idr * e
    o0 = strip_offsets(B, bf, osy, False, hw)
    o1 = strip_offsets(bf, bf + od, osy, False, hw)
    i0 = strip_offsets(Fp, ff, isy, True, hw)
    i1 = strip_offsets(ff, ff + idr, isy, True, hw)
    if o0 is None or o1 is None or i0 is None or i1 is None:
        return
    bc = intersect(o1[0], o0[0], i1[0], i0[0])
    if bc is None:
        return
    tc = intersect(o1[1], o0[1], i1[1], i0[1])
    if tc is None:
        return
    inner = ty < 4
    oc = length2(bc - o0[0]) if inner else length2(tc - o0[1])
    ic = length2(bc - i0[0]) if inner else length2(tc - i0[1])
    cut(smp, of, ol, oc)
    cut(smp, il, inf_, ic)
    sy = osy if inner else isy
    co = strip_offsets(smp[of], smp[of + 1], sy, False, hw) or (smp[of], smp[of])
    ci = strip_offsets(smp[il], smp[il - 1], sy, True, hw) or (smp[il], smp[il])
    pos = [co[1], tc, bc, ci[1]] if inner else [ci[0], bc, tc, co[0]]
    m, o, t, s = CORNER_UV[ty]
    table = [(m, t), (s, m), (t, o), (o, s)]
    builder = G["builders"][G["cornerBase"] + ty]
    base = len(builder["v"])
    for k in range(4):
        u, v = table[k if inner else 3 - k]
        builder["v"].append([pos[k].x, pos[k].y, F(0), F(F(F(u) * rec.uvsx) + rec.uvox), F(F(F(v) * rec.uvsy) + rec.uvoy)])
    for entry in (0, 3, 1, 0, 2, 3):
        builder["i"].append((base + entry) & 0xFFFF)


def generate(S, points, infos, ranges, corners, closing_pass=True, fold=True):
    maxh = F(0)
    for info in infos:
        maxh = max(maxh, F(info.rh / info.ppu))
    bev, bevelled = bevel(points, S, maxh)
    if len(bev) < 2:
        return None
    pts = []
    for p in bev:
        c = clone(p)
        if c.mode == 0:
            c.lt, c.rt = V(), V()
        c.sprite, c.ctype = 0, -1
        pts.append(c)
    if S["closed"]:
        pts.append(clone(pts[0]))
    G = {"S": S, "points": pts, "infos": infos, "ranges": ranges, "corners": corners, "segments": [], "maxh": maxh,
         "endCaps": S["borders"] and not bevelled}
    G["builders"] = [{"v": [], "i": [], "pivot": F(0)} for _ in range(len(infos) + len(corners) + 1)]
    for k, info in enumerate(infos):
        G["builders"][k + 1]["pivot"] = info.pivot
    for k, info in enumerate(corners):
        G["builders"][len(infos) + 1 + k]["pivot"] = info.pivot
    assign_edges(G, closing_pass)
    G["cornerBase"] = 0 if S["disableCorners"] else len(infos) + 1
    n = len(pts)
    for i in range(n):
        if pts[i].mode == 3:
            pts[i].sprite = pts[i - 1 if i > 0 else n - 1].sprite
    sample(G)
    if corners:
        for i in range(0 if S["closed"] else 1, n - 1):
            if pts[i].ctype >= 0:
                build_corner(G, i, n, pts[i].ctype)
    build_edges(G, fold)
    return G


def fmt(v):
    return "%.9g" % float(v)


def random_shape(rng):
    closed = rng.random() < 0.6
    S = {"closed": closed, "detail": rng.randint(4, 16), "threshold": F(rng.choice([0, 10, 30])), "fillOffset": F(rng.uniform(-0.5, 0.5)),
         "cutoff": F(rng.choice([0, 0, 30, 60])), "size": F(rng.choice([0, 0.1, 0.25, 0.4])), "disableCorners": rng.random() < 0.2,
         "adaptive": rng.random() < 0.5, "borders": rng.random() < 0.6}
    n = rng.randint(3, 40)
    curved = rng.random() < 0.5
    points = []
    radius = rng.uniform(2, 20)
    grid = rng.random() < 0.3
    rect = rng.random() < 0.3
    if rect:
        # Axis-aligned outlines (rectangles and steps, either winding) for the corners.
        w, h = rng.choice([2, 3, 5, 8]), rng.choice([2, 3, 6])
        outline = [(0, 0), (w, 0), (w, h), (0, h)] if rng.random() < 0.5 else [(0, 0), (w, 0), (w, h), (w / 2, h), (w / 2, h * 2), (0, h * 2)]
        if rng.random() < 0.5:
            outline.reverse()
        n = len(outline)
        S["cutoff"] = F(0)
        S["threshold"] = F(10)
        S["disableCorners"] = rng.random() < 0.1
    for i in range(n):
        p = Point()
        if rect:
            p.pos = V(outline[i][0], outline[i][1], 0)
            p.corner = 1
            p.height = F(1) if rng.random() < 0.9 else F(1.5)
            p.variant = rng.choice([0, 1])
            points.append(p)
            continue
        if grid:
            angle = 2 * math.pi * i / n
            p.pos = V(round(radius * math.cos(angle)), round(radius * math.sin(angle)), 0)
        else:
            angle = 2 * math.pi * i / n + rng.uniform(-0.2, 0.2)
            r = radius * rng.uniform(0.5, 1.2)
            p.pos = V(r * math.cos(angle), r * math.sin(angle), 0)
        p.mode = rng.choice([1, 2]) if curved and rng.random() < 0.7 else 0
        if p.mode != 0:
            tx, ty = -math.sin(angle) * rng.uniform(0.2, 2), math.cos(angle) * rng.uniform(0.2, 2)
            p.lt, p.rt = V(-tx, -ty, 0), V(tx, ty, 0)
        p.height = F(rng.choice([0, 1, 1, 0.5, 1.5]))
        if p.height == 0:
            p.height = F(1)
        p.cutoff = F(rng.choice([0, 0, 45, 170]))
        p.size = F(rng.choice([0, 0, 0.2]))
        p.variant = rng.choice([0, 0, 1, 2, 5, -1])
        p.corner = 1 if rng.random() < 0.7 else 0
        points.append(p)
    base = []
    for k in range(rng.randint(1, 4)):
        rw = rng.choice([16, 32, 64, 128])
        rh = rng.choice([16, 32, 64])
        texw = rw if rng.random() < 0.3 else rw * 2
        texh = rh * 2
        rx = 0 if texw == rw else rng.choice([0, rw])
        vals = [rx, rng.choice([0, rh]), rw, rh, texw, texh, rng.choice([0, 2, 4]), rng.choice([0, 3]), rng.choice([0, 2, 5]),
                rng.choice([0, 3]), rng.choice([32, 64, 100]), rng.choice([0, 0.25, 0.5, 1]), 0 if rng.random() < 0.1 else k + 1]
        base.append(vals)
    ranges = []
    for r in range(rng.randint(1, 6)):
        start = rng.choice([-180, -135, -90, -45, 0, 10, 45, 80, 100])
        end = start + rng.choice([30, 45, 90, 120, 180])
        if rng.random() < 0.1:
            start = end = 0
        ranges.append((start, end, [rng.randrange(len(base)) for _ in range(rng.randint(0, 3))]))
    corners = []
    if rect or rng.random() < 0.6:
        bad = rng.randrange(8)
        for k in range(8):
            vals = [0, 0, 32, 32, 64, 64, 0, 0, 0, 0, 32, 0.5, 0 if k == bad else 100 + k]
            corners.append(vals)
    return S, points, base, ranges, corners


def main():
    mode = sys.argv[1]
    if mode != "random":
        raise SystemExit("unknown mode")
    seed, count = int(sys.argv[3]), int(sys.argv[4])
    control = sys.argv[5] if len(sys.argv) > 5 else ""
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        S, points, base, ranges, corners = random_shape(rng)
        lines.append("shape %d %d %s %s %s %s %d %d %d" % (S["closed"], S["detail"], fmt(S["threshold"]), fmt(S["fillOffset"]), fmt(S["cutoff"]),
                                                          fmt(S["size"]), S["disableCorners"], S["adaptive"], S["borders"]))
        lines.append("points %d" % len(points))
        for p in points:
            lines.append(" ".join(fmt(x) for x in (p.pos.x, p.pos.y, p.pos.z, p.lt.x, p.lt.y, p.lt.z, p.rt.x, p.rt.y, p.rt.z)) +
                         " %d %s %s %s %d %d" % (p.mode, fmt(p.height), fmt(p.cutoff), fmt(p.size), p.variant, p.corner))
        lines.append("sprites %d" % len(base))
        for vals in base:
            lines.append(" ".join(fmt(v) for v in vals[:12]) + " %d" % vals[12])
        lines.append("ranges %d" % len(ranges))
        for start, end, idx in ranges:
            lines.append("%s %s %d %s" % (fmt(start), fmt(end), len(idx), " ".join(str(i) for i in idx)))
        lines.append("corners %d" % len(corners))
        for vals in corners:
            lines.append(" ".join(fmt(v) for v in vals[:12]) + " %d" % vals[12])
        # The model's own inputs: linear points lose their tangents, the flat list follows the ranges.
        for p in points:
            if p.mode == 0:
                p.lt, p.rt = V(), V()
        flat = []
        recs = [convert_range(s, e, idx, flat) for s, e, idx in ranges]
        infos = [Sprite(base[k]) for k in flat]
        cinfos = [Sprite(v) for v in corners]
        G = generate(S, points, infos, recs, cinfos, control != "noclosing", control != "nofold")
        lines.append("expect")
        if G is None:
            lines.append("none")
            continue
        lines.append("points %d" % len(G["points"]))
        for p in G["points"]:
            lines.append("%s %s %d %d %d %d" % (fmt(p.pos.x), fmt(p.pos.y), p.mode, p.sprite, p.ctype, p.first))
        lines.append("segments %d" % len(G["segments"]))
        for s in G["segments"]:
            lines.append("%d %d %d" % tuple(s))
        lines.append("samples %d" % len(G["samples"]))
        for k, s in enumerate(G["samples"]):
            lines.append("%s %s %s" % (fmt(s.x), fmt(s.y), fmt(G["heights"][k])))
        lines.append("outline %d" % len(G["outline"]))
        for o in G["outline"]:
            lines.append("%s %s" % (fmt(o.x), fmt(o.y)))
        lines.append("builders %d" % len(G["builders"]))
        for b in G["builders"][1:]:
            lines.append("%d %d" % (len(b["v"]), len(b["i"])))
            for v in b["v"]:
                lines.append(" ".join(fmt(x) for x in (v[0], v[1], v[3], v[4])))
            lines.append(" ".join(str(i) for i in b["i"]))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
