"""A NumPy model of the shape module's placement, in float32 four particles at a time.

Usage:
  shape_reference.py place <input> <output>
      input: one case a line: "seed count type mode radius arc spread angle length thickness
      donut tx ty tz randomDirection spherical randomPosition phaseNow phasePrevious
      fractionStep fractionOffset batch"
      output: one line a particle: "px py pz dx dy dz" (the offset from the origin and the
      direction, in an identity emitter with an identity shape transform).
  shape_reference.py mesh <input> <output>
      input: blocks of lines, one a case: "seed count mode offset useColors colorKind topology
      randomDirection spherical randomPosition", then lines "positions ...", "normals ..." (may
      be empty), "colors ..." (bytes r g b a per vertex for kind 1, four floats for kind 2, empty
      for 0), "indices ...", "start ..." (each particle's start colour as one packed word).
      output: one line a particle: "px py pz dx dy dz color". The model builds the element table
      itself (areas or lengths in float32, largest first, the coarse lookup), then picks and
      places as the mesh placement does.
  shape_reference.py skin <input> <output>
      input: "bone x y z angle restX restY restZ" per bone (world pose: a turn about z in
      degrees; bound at the rest position), "vertex px py pz nx ny nz w0 b0 w1 b1" per vertex,
      "frame fullWeight dx dy dz ..." per blend-shape frame of the one channel (a delta per
      vertex), "weight w".
      output: one line a vertex: the blended, skinned position and the skinned normal.
  Four xorshift128 lanes seeded s + 367 i; each draw steps all four. Unit values
  (w & 0x7FFFFF) x K with K just above 2^-23. The turn-based cosine and sine, the cube root by
  exponent and mantissa polynomial and the reciprocal square root refined once follow the
  placement's recipes; the processor's estimates are taken as the correctly rounded values before
  the same refinements, so results agree to a few units in the last place while every draw agrees exactly.
"""

import sys

import numpy as np

F = np.float32
MASK = 0xFFFFFFFF
K = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]


def f4(v):
    return np.full(4, v, dtype=np.float32) if np.isscalar(v) else np.asarray(v, dtype=np.float32)


class Lanes:
    def __init__(self, seed):
        self.state = []
        for i in range(4):
            x = (seed + 367 * i) & MASK
            y = (x * 1812433253 + 1) & MASK
            z = (y * 1812433253 + 1) & MASK
            w = (z * 1812433253 + 1) & MASK
            self.state.append([x, y, z, w])

    def words(self):
        out = []
        for lane in self.state:
            x, y, z, w = lane
            t = (x ^ (x << 11)) & MASK
            w2 = (w ^ (w >> 19) ^ t ^ (t >> 8)) & MASK
            lane[:] = [y, z, w, w2]
            out.append(w2)
        return out

    def unit(self):
        return f4([F(F(w & 0x7FFFFF) * K) for w in self.words()])


def nearest(x):
    return np.rint(x).astype(np.float32)


def floor_(x):
    n = nearest(x)
    return np.where(x < n, n - F(1), n).astype(np.float32)


def cos2pi(t):
    t = f4(t)
    f = F(0.25) - np.abs(t - nearest(t))
    g = f * f
    g2 = g * g
    low = g * F(-41.3416595) + F(6.28318501)
    high = g * F(-76.5686188) + F(81.6018219)
    return (f * ((low + high * g2) + g2 * g2 * F(39.657032))).astype(np.float32)


def sin2pi(t):
    return cos2pi(f4(t) - F(0.25))


def rsqrt(m):
    m = f4(m)
    with np.errstate(divide="ignore"):
        r = (F(1) / np.sqrt(m.astype(np.float64))).astype(np.float32) * F(0.999999821)
    r = np.minimum(r, F(3.40282347e38))
    return ((r * F(0.5)) * (F(3.00000024) - m * (r * r))).astype(np.float32)


def recip(x):
    x = f4(x)
    with np.errstate(divide="ignore", invalid="ignore"):
        r0 = (F(1) / x.astype(np.float64)).astype(np.float32)
        r1 = ((F(2.00000048) - x * r0) * r0).astype(np.float32)
        r2 = ((F(2) - x * r1) * r1).astype(np.float32)
    return np.where(np.isnan(r2), r0, r2).astype(np.float32)


def normalize(v, fallback):
    m = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]
    r = rsqrt(m)
    ok = m > F(1e-30)
    return [np.where(ok, v[i] * r, F(fallback[i])).astype(np.float32) for i in range(3)]


def cube_root(f):
    out = []
    for v in f4(f):
        bits = int(np.frombuffer(np.float32(v).tobytes(), dtype=np.uint32)[0])
        e = F(((bits >> 23) & 0xFF) - 127)
        m = np.frombuffer(np.uint32((bits & 0x7FFFFF) | 0x3F800000).tobytes(), dtype=np.float32)[0] - F(1)
        ll = m * m * (F(0.194381133) * m - F(0.632288218)) + (F(1.4379071) * m + e)
        y = max(F(ll * F(0.333333343)), F(-127))
        n = F(np.rint(y))
        h = n - F(1) if y < n else n
        phi = F(y - h)
        power = np.frombuffer(np.uint32((int(h) + 127) << 23).tobytes(), dtype=np.float32)[0]
        out.append(F((phi * phi * F(0.31772992) + (phi * F(0.68227011) + F(1))) * power))
    return f4(out)


def unit_vector(rng):
    u1 = rng.unit()
    u2 = rng.unit()
    z = u1 * F(-1) + (F(1) - u1)
    t = u2 * F(6.28318548) * F(0.159154937)
    s = np.sqrt(F(1) - z * z).astype(np.float32)
    return [cos2pi(t) * s, sin2pi(t) * s, z]


def in_disc(rng, a, b):
    u1 = rng.unit()
    t = u1 * F(6.28318548) * F(0.159154937)
    u2 = rng.unit()
    r = np.sqrt(u2 * F(a) + (F(1) - u2) * F(b)).astype(np.float32)
    return [cos2pi(t) * r, sin2pi(t) * r]


def in_box(rng, e):
    uz = rng.unit()
    z = uz * F(-e) + (F(1) - uz) * F(e)
    uy = rng.unit()
    y = uy * F(-e) + (F(1) - uy) * F(e)
    ux = rng.unit()
    x = ux * F(-e) + (F(1) - ux) * F(e)
    return [x, y, z]


def blend(a, b, amount):
    return [a[i] + (b[i] - a[i]) * F(amount) for i in range(3)]


def finish(rng, c, p, d, done):
    if not done:
        d = normalize(d, (0, 0, 1))
        if c["rdir"] > 0:
            d = blend(d, unit_vector(rng), c["rdir"])
        if c["sph"] > 0:
            d = blend(d, normalize(p, (0, 0, 1)), c["sph"])
        if c["rpos"] > 0:
            r = unit_vector(rng)
            p = [p[i] + r[i] * F(c["rpos"]) for i in range(3)]
    return p, normalize(d, (0, 0, 1))


def arc_position(rng, c, line, j):
    pi = F(3.14159274)
    if line:
        span, spread_step = F(c["radius"]), F(F(c["radius"]) * F(c["spread"]))
        now, before = F(c["now"]), F(c["before"])
    else:
        span = F(F(F(2) * F(F(c["arc"]) / F(360))) * pi)
        spread_step = F(F(c["spread"]) * span)
        now, before = F(F(F(c["now"]) * pi) * F(2)), F(F(F(c["before"]) * pi) * F(2))
    lanes = f4([0, 1, 2, 3])
    mode = c["mode"]
    if mode == 0:
        u = rng.unit()
        if spread_step > 0:
            q = f4(F(span / spread_step))
            n = nearest(q)
            n = np.where(n < q, n + F(1), n).astype(np.float32)
            v = u * (n * spread_step)
            return floor_(v / spread_step) * spread_step
        return u * span
    if mode in (1, 2):
        k = lanes + F(F(c["offset"]) + F(j))
        f = np.clip(k * F(c["step"]), F(0), F(1)).astype(np.float32)
        s = f4(now) + (f4(before) - now) * f
        if spread_step > 0:
            s = floor_(s / spread_step) * spread_step
        if mode == 1:
            s = s - np.trunc(s / span).astype(np.float32) * span
            return np.where(s >= 0, s, s + span).astype(np.float32)
        x = s * recip(span)[0]
        x = np.abs(x - np.trunc(x / F(2)).astype(np.float32) * F(2))
        x = np.where(x >= 1, F(2) - x - F(0.000001), x).astype(np.float32)
        return (x - floor_(x)) * span
    count = max(1, c["batch"])
    full = (not line) and F(c["arc"]) == F(360)
    inv = recip(F(count) if full else (F(1) if count == 1 else F(count - 1)))[0]
    s = (f4(inv) * (lanes + F(j))) * span
    if spread_step > 0:
        s = floor_(s / spread_step) * spread_step
    return s


def place(c):
    rng = Lanes(c["seed"])
    out = []
    r = F(c["radius"])
    t = F(c["thickness"])
    for g in range((c["count"] + 3) // 4):
        kind = c["type"]
        done = False
        if kind in (0, 2):
            inner = F(1) - t if F(0.01) < F(1) - t else F(0.01)
            v = unit_vector(rng)
            u3 = rng.unit()
            root = cube_root(u3 * inner + (F(1) - u3) * F(1))
            p = [v[i] * root * r for i in range(3)]
            if kind == 2:
                p[2] = np.abs(p[2])
            d = list(p)
        elif kind == 5:
            p = in_box(rng, F(0.5))
            d = [f4(0), f4(0), f4(1)]
        elif kind in (15, 16):
            p = in_box(rng, F(0.5))
            words = rng.words()
            axis = [w % 3 for w in words]
            for lane in range(4):
                for comp in range(3):
                    if (axis[lane] == comp) == (kind == 15):
                        p[comp][lane] = np.copysign(F(0.5), p[comp][lane])
            shell = [F(1) - F(c["box"][i]) for i in range(3)]
            for comp in range(3):
                u = rng.unit()
                p[comp] = p[comp] * (u * shell[comp] + (F(1) - u))
            d = [f4(0), f4(0), f4(1)]
        else:
            line = kind == 12
            s = arc_position(rng, c, line, g * 4)
            turns = s * F(0.159154937)
            a = F(F(F(2) * F(F(c["angle"]) / F(360))) * F(3.14159274))
            sin_a = sin2pi(f4(F(a * F(0.159154937))))[0]
            cos_a = cos2pi(f4(F(a * F(0.159154937))))[0]
            core = F(1) - t if F(0.01) < F(1) - t else F(0.01)
            if kind == 4:
                u = rng.unit()
                rad = np.sqrt(u * core + (F(1) - u)).astype(np.float32)
                cc = cos2pi(turns) * rad
                ee = sin2pi(turns) * rad
                cd, ed = cc, ee
                if c["rdir"] > 0:
                    q = in_disc(rng, 0.01, 1.0)
                    cd = cc + (q[0] - cc) * F(c["rdir"])
                    ed = ee + (q[1] - ee) * F(c["rdir"])
                p = [cc * r, ee * r, f4(0)]
                d = normalize([cd * sin_a, ed * sin_a, f4(cos_a)], (0, 0, 1))
                if c["sph"] > 0:
                    d = blend(d, normalize([p[0], p[1], f4(0)], (0, 0, 1)), c["sph"])
                if c["rpos"] > 0:
                    q = unit_vector(rng)
                    p = [p[i] + q[i] * F(c["rpos"]) for i in range(3)]
                done = True
            elif kind == 8:
                u1 = rng.unit()
                rad = np.sqrt(u1 * core + (F(1) - u1)).astype(np.float32)
                cc = cos2pi(turns) * rad
                ee = sin2pi(turns) * rad
                u2 = rng.unit()
                ll = u2 * F(c["length"])
                gv = [cc * sin_a, ee * sin_a, f4(cos_a)]
                m = normalize(gv, (0, 0, 0))
                p = [cc * r + m[0] * ll, ee * r + m[1] * ll, m[2] * ll]
                d = gv
            elif kind == 10:
                disc_core = max(F(r - t * r), F(0.01))
                u = rng.unit()
                rho = u * disc_core + (F(1) - u) * r
                p = [cos2pi(turns) * rho, sin2pi(turns) * rho, f4(0)]
                d = list(p)
            elif kind == 17:
                tube = F(c["donut"])
                tube_core = max(F(tube - t * tube), F(0.01))
                u1 = rng.unit()
                phi = u1 * F(6.28318548) * F(0.159154937)
                cphi, sphi = cos2pi(phi), sin2pi(phi)
                u2 = rng.unit()
                rho = u2 * tube_core + (F(1) - u2) * tube
                cs, ss = cos2pi(turns), sin2pi(turns)
                d = [cphi * cs, cphi * ss, sphi]
                ring = cphi * rho + r
                p = [ring * cs, ring * ss, sphi * rho]
            else:
                p = [s * F(2) - r, f4(0), f4(0)]
                d = [f4(0), f4(1), f4(0)]
        p, d = finish(rng, c, p, d, done)
        for lane in range(4):
            out.append(" ".join("%.9g" % float(v[lane]) for v in p + d))
    return out[: c["count"]]


def mesh_elements(pos, idx, topology):
    """The elements (weight, v0, v1, v2) in build order, their float32 total and the corner count."""
    out = []
    tri = topology in (0, 1)
    if topology == 1:
        flat = []
        for i in range(len(idx) - 2):
            a, b, c = idx[i], idx[i + 1], idx[i + 2]
            if a == b or b == c or a == c:
                continue
            flat += [b, a, c] if i % 2 else [a, b, c]
        idx, topology = flat, 0
    if topology == 4:
        flat = []
        for i in range(len(idx) - 1):
            a, b = idx[i], idx[i + 1]
            if a == b:
                continue
            flat += [a, b] if i % 2 == 0 else [b, a]
        idx, topology = flat, 3
    total = F(0)
    if topology == 0:
        for i in range(0, len(idx) - 2, 3):
            a, b, c = idx[i], idx[i + 1], idx[i + 2]
            e1 = pos[b] - pos[a]
            e2 = pos[c] - pos[a]
            cx = F(e1[1] * e2[2]) - F(e1[2] * e2[1])
            cy = F(e1[2] * e2[0]) - F(e1[0] * e2[2])
            cz = F(e1[0] * e2[1]) - F(e1[1] * e2[0])
            w = F(np.sqrt(F(F(F(cx * cx) + F(cy * cy)) + F(cz * cz)))) * F(0.5)
            out.append((F(w), a, b, c))
            total = F(total + F(w))
    else:
        for i in range(0, len(idx) - 1, 2):
            a, b = idx[i], idx[i + 1]
            d = pos[b] - pos[a]
            w = F(np.sqrt(F(F(F(d[0] * d[0]) + F(d[1] * d[1])) + F(d[2] * d[2]))))
            out.append((w, a, b, b))
            total = F(total + w)
    return out, total, 3 if tri else 2


def mesh_lookup(elements, total):
    n = min(len(elements), 50)
    if n == 0:
        return []
    step = F(total / F(n))
    j, s, out = 0, F(0), []
    for i in range(n):
        threshold = F(F(i) * step)
        while j < len(elements) and F(s + elements[j][0]) <= threshold:
            s = F(s + elements[j][0])
            j += 1
        out.append((s, j))
    return out


def pick_by_weight(elements, lookup, total, u):
    target = F(u * total)
    j, s = 0, F(0)
    if lookup:
        bucket = min(int(np.rint(F(u * F(len(lookup))))), len(lookup) - 1)
        s, j = lookup[bucket]
    if s <= target:
        while j < len(elements):
            s = F(s + elements[j][0])
            if s >= target:
                return j
            j += 1
        return 0
    for k in range(j - 1, -1, -1):
        s = F(s - elements[k][0])
        if target > s:
            return k
    return 0


def byte_product(x, y):
    t = x * y + 128
    return (t + (t >> 8)) >> 8


def float_color_bytes(c):
    return [int(F(F(min(max(F(v), F(0)), F(1))) * F(255)) + F(0.5)) for v in c]


def mesh_place(c):
    rng = Lanes(c["seed"])
    pos, nrm, col = c["positions"], c["normals"], c["colors"]
    elements, total, corners = mesh_elements(pos, c["indices"], c["topology"])
    elements.sort(key=lambda e: -e[0])
    lookup = mesh_lookup(elements, total) if c["mode"] != 0 else []
    offset = F(c["offset"])
    out = []
    for g in range((c["count"] + 3) // 4):
        corners_of = []
        if c["mode"] == 0:
            e = [w % len(elements) for w in rng.words()]
            k = [w % corners for w in rng.words()] if corners else [0] * 4
            corners_of = [[elements[e[lane]][1 + k[lane]]] for lane in range(4)]
            weights = [[F(1)]] * 4
        else:
            u = rng.unit()
            picked = [pick_by_weight(elements, lookup, total, u[lane]) for lane in range(4)]
            corners_of = [list(elements[picked[lane]][1:4]) for lane in range(4)]
            if c["mode"] == 1:
                cc = rng.unit() * F(3)
                p_ = np.clip(cc - F(1), F(0), F(1)).astype(np.float32)
                q_ = np.clip(cc - F(2), F(0), F(1)).astype(np.float32)
                w0 = np.clip(F(1) - cc, F(0), F(1)).astype(np.float32) + q_
                w1 = np.clip(cc, F(0), F(1)).astype(np.float32) - p_
                w2 = p_ - q_
            else:
                u1 = rng.unit()
                u2 = rng.unit()
                outside = (u1 + u2) > F(1)
                a = np.where(outside, F(1) - u1, u1).astype(np.float32)
                b = np.where(outside, F(1) - u2, u2).astype(np.float32)
                w0, w1, w2 = a, b, ((F(1) - a) - b).astype(np.float32)
            weights = [[w0[lane], w1[lane], w2[lane]] for lane in range(4)]
        p = [np.zeros(4, np.float32) for _ in range(3)]
        n = [np.zeros(4, np.float32) for _ in range(3)]
        surface = []
        for lane in range(4):
            vs, ws = corners_of[lane], weights[lane]
            for axis in range(3):
                if len(vs) == 1:
                    p[axis][lane] = pos[vs[0]][axis]
                    n[axis][lane] = nrm[vs[0]][axis] if nrm is not None else F(0)
                else:
                    acc = F(F(pos[vs[0]][axis] * ws[0]) + F(pos[vs[1]][axis] * ws[1]))
                    p[axis][lane] = F(acc + F(pos[vs[2]][axis] * ws[2]))
                    if nrm is not None:
                        acc = F(F(nrm[vs[0]][axis] * ws[0]) + F(nrm[vs[1]][axis] * ws[1]))
                        n[axis][lane] = F(acc + F(nrm[vs[2]][axis] * ws[2]))
            if col is None or not c["useColors"]:
                surface.append([255, 255, 255, 255])
            elif len(vs) == 1:
                surface.append(col[vs[0]])
            else:
                total_c = [0, 0, 0, 0]
                for k2 in range(3):
                    wb = int(F(ws[k2] * F(255)))
                    for ch in range(4):
                        total_c[ch] += byte_product(col[vs[k2]][ch], wb)
                surface.append([min(v, 255) for v in total_c])
        start = [p[axis] + n[axis] * offset for axis in range(3)]
        fp, fd = finish(rng, c, start, n, False)
        for lane in range(4):
            word = c["start"][min(g * 4 + lane, len(c["start"]) - 1)]
            x = [(word >> (8 * ch)) & 0xFF for ch in range(4)]
            packed = sum(byte_product(x[ch], surface[lane][ch]) << (8 * ch) for ch in range(4))
            out.append(" ".join("%.9g" % float(v[lane]) for v in fp + fd) + " %d" % packed)
    return out[: c["count"]]


def skin_vertices(path):
    bones, vertices, frames, weight = [], [], [], 0.0
    for line in open(path):
        w = line.split()
        if not w:
            continue
        v = [float(x) for x in w[1:]]
        if w[0] == "bone":
            a = np.radians(v[3])
            world = np.array([[np.cos(a), -np.sin(a), 0, v[0]], [np.sin(a), np.cos(a), 0, v[1]], [0, 0, 1, v[2]], [0, 0, 0, 1]])
            bind = np.eye(4)
            bind[:3, 3] = [-v[4], -v[5], -v[6]]
            bones.append(world @ bind)
        elif w[0] == "vertex":
            vertices.append(v)
        elif w[0] == "frame":
            frames.append((v[0], np.array(v[1:]).reshape(-1, 3)))
        elif w[0] == "weight":
            weight = v[0]
    deltas = np.zeros((len(vertices), 3))
    full = [f[0] for f in frames]
    if weight > 1e-4 and frames:
        if weight < full[0] or len(frames) == 1:
            deltas += frames[0][1] * min(weight / full[0], 1.0)
        else:
            j = 0
            while j < len(frames) - 2 and weight > full[j + 1]:
                j += 1
            f = (weight - full[j]) / (full[j + 1] - full[j])
            deltas += frames[j][1] * min(1.0 - f, 1.0) if 1.0 - f > 1e-4 else 0.0
            deltas += frames[j + 1][1] * min(f, 1.0) if f > 1e-4 else 0.0
    out = []
    for k, v in enumerate(vertices):
        m = v[6] * bones[int(v[7])] + v[8] * bones[int(v[9])]
        p = m @ np.array([v[0] + deltas[k][0], v[1] + deltas[k][1], v[2] + deltas[k][2], 1.0])
        n = m @ np.array([v[3], v[4], v[5], 0.0])
        n = n[:3] / np.linalg.norm(n[:3])
        out.append(" ".join("%.9g" % x for x in list(p[:3]) + list(n)))
    return out


def read_mesh_cases(path):
    lines = [line.split() for line in open(path)]
    cases, i = [], 0
    while i < len(lines):
        w = lines[i]
        if not w:
            i += 1
            continue
        c = {"seed": int(w[0]), "count": int(w[1]), "mode": int(w[2]), "offset": float(w[3]), "useColors": int(w[4]),
             "colorKind": int(w[5]), "topology": int(w[6]), "rdir": float(w[7]), "sph": float(w[8]), "rpos": float(w[9])}
        block = {line[0]: [float(v) for v in line[1:]] for line in lines[i + 1:i + 6]}
        c["positions"] = np.array(block["positions"], dtype=np.float32).reshape(-1, 3)
        c["normals"] = np.array(block["normals"], dtype=np.float32).reshape(-1, 3) if block["normals"] else None
        if c["colorKind"] == 1:
            c["colors"] = [[int(v) for v in block["colors"][k:k + 4]] for k in range(0, len(block["colors"]), 4)]
        elif c["colorKind"] == 2:
            c["colors"] = [float_color_bytes(block["colors"][k:k + 4]) for k in range(0, len(block["colors"]), 4)]
        else:
            c["colors"] = None
        c["indices"] = [int(v) for v in block["indices"]]
        c["start"] = [int(v) for v in block["start"]]
        cases.append(c)
        i += 6
    return cases


def main():
    out = []
    if sys.argv[1] == "skin":
        with open(sys.argv[3], "w") as f:
            f.write("\n".join(skin_vertices(sys.argv[2])) + "\n")
        return
    if sys.argv[1] == "mesh":
        for c in read_mesh_cases(sys.argv[2]):
            out.extend(mesh_place(c))
        with open(sys.argv[3], "w") as f:
            f.write("\n".join(out) + "\n")
        return
    if sys.argv[1] != "place":
        sys.exit("unknown mode")
    with open(sys.argv[2]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            c = {
                "seed": int(w[0]), "count": int(w[1]), "type": int(w[2]), "mode": int(w[3]), "radius": float(w[4]),
                "arc": float(w[5]), "spread": float(w[6]), "angle": float(w[7]), "length": float(w[8]),
                "thickness": float(w[9]), "donut": float(w[10]), "box": [float(v) for v in w[11:14]],
                "rdir": float(w[14]), "sph": float(w[15]), "rpos": float(w[16]), "now": float(w[17]),
                "before": float(w[18]), "step": float(w[19]), "offset": float(w[20]), "batch": int(w[21]),
            }
            out.extend(place(c))
    with open(sys.argv[3], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
