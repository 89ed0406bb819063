"""A NumPy model of the shape module's placement, in float32 four particles at a time.

Usage:
  shape_reference.py place <input> <output>
      input: one case a line: "seed count type mode radius arc spread angle length thickness
      donut tx ty tz randomDirection spherical randomPosition phaseNow phasePrevious
      fractionStep fractionOffset batch"
      output: one line a particle: "px py pz dx dy dz" (the offset from the origin and the
      direction, in an identity emitter with an identity shape transform).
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


def main():
    if sys.argv[1] != "place":
        sys.exit("unknown mode")
    out = []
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
