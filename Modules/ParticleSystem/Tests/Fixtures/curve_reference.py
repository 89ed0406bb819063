"""A NumPy model of the particle curve values: Hermite segments of the keys, the fast form's
two segments (segment 0 measured from time 0, segment 1 from the middle key) or the piecewise
form's segments (constant ends, the last one reaching 1.01), their first integrals through
numpy.polynomial with the extremes at numpy.roots of the value, the twenty-sample rule of the
second integral in float32, and dense sampling of all three ranges.

Usage:
  curve_reference.py curves <seed> <output>   random curves of 1, 2 and 3 keys x the four
      modes x the scalars (-2, 0, 1e-7, 3); one block per case:
        case <mode> <scalar> <minScalar>
        curve max|min <key count>, then one line per key: <time> <value> <in> <out>
        fast <0|1>                       whether the value takes the fast form
        eval <count>, then one line per sample: <t> <r> <value>
        values <min> <max>               the value range over the keys' span
        densevalues <min> <max>
        integral <min> <max>             exact, of the form the value takes
        denseintegral <min> <max>
        double20 <min> <max>             the twenty-sample rule in float32
        densedouble <min> <max> <bound>  dense maximum and minimum, and the sampling bound
        end
  valuerange <seed> <output>   random curves of 1 to 6 keys at any times (spans of 0.01 to 3,
      slopes that overshoot, steps now and then), each cubic sampled densely (10^5 points a
      segment, and every key): one block per curve:
        curve range <key count>, then one line per key: <time> <value> <in> <out>
        dense <min> <max>
        end
  random <seed> <steps> <output>   four xorshift128 lanes seeded as XorshiftRandom4 seeds them:
      one line per step, the four words and the four mapped floats' bits in hexadecimal.
"""
import sys

import numpy as np
from numpy.polynomial import Polynomial

INF = float("inf")
DENSE = 100000
MASK = 0xFFFFFFFF


def segment_poly(left, right):
    """Hermite coefficients in local time from the left key, d = max(span, 1e-4); a step for
    an outgoing or incoming slope of +infinity."""
    lt, lv, lin, lout = left
    rt, rv, rin, rout = right
    if lout == INF or rin == INF:
        return Polynomial([lv])
    d = max(rt - lt, 1e-4)
    delta = rv - lv
    m0, m1 = lout, rin
    c3 = (m0 * d + m1 * d - 2 * delta) / d**3
    c2 = (3 * delta - 2 * m0 * d - m1 * d) / d**2
    return Polynomial([lv, m0, c2, c3])


def fast_eligible(keys):
    if len(keys) > 3:
        return False
    if len(keys) > 1:
        return abs(keys[0][0]) <= 1e-4 and abs(keys[-1][0] - 1.0) <= 1e-4
    return True


class Form:
    """The function a value's curve becomes: segments [start, end) with a polynomial in local
    time measured from 'origin', scaled by the scalar. Evaluations take arrays of times."""

    def __init__(self, pieces):
        self.pieces = pieces  # (start, end, origin, poly)
        self.integ = [p.integ() for _, _, _, p in pieces]
        self.integ2 = [i.integ() for i in self.integ]

    def piece_index(self, t):
        ends = np.array([end for _, end, _, _ in self.pieces])
        return np.minimum(np.searchsorted(ends, t, side="left"), len(self.pieces) - 1)

    def value(self, t):
        t = np.asarray(t, dtype=np.float64)
        index = self.piece_index(t)
        out = np.zeros_like(t)
        for k, (start, end, origin, poly) in enumerate(self.pieces):
            m = index == k
            out[m] = poly(t[m] - origin)
        return out

    def integral(self, t):
        """F(t) = the integral from 0: the whole pieces before t's, then t's own part."""
        t = np.asarray(t, dtype=np.float64)
        out = np.zeros_like(t)
        for k, (start, end, origin, poly) in enumerate(self.pieces):
            upper = np.clip(t, start, end) if k < len(self.pieces) - 1 else np.maximum(t, start)
            out += np.where(t > start, self.integ[k](upper - origin) - self.integ[k](start - origin), 0.0)
        return out

    def double_integral(self, t):
        t = np.asarray(t, dtype=np.float64)
        out = np.zeros_like(t)
        running = 0.0
        for k, (start, end, origin, poly) in enumerate(self.pieces):
            last = k == len(self.pieces) - 1
            upper = np.maximum(t, start) if last else np.clip(t, start, end)
            length = upper - start
            base = self.integ[k](start - origin)
            part = running * length + (self.integ2[k](upper - origin) - self.integ2[k](start - origin)) - base * length
            out += np.where(t > start, part, 0.0)
            running += self.integ[k](end - origin) - base
        return out

    def end(self):
        return self.pieces[-1][1]


def fast_form(keys, scalar):
    n = len(keys)
    if n == 0:
        return Form([(0.0, 1.0, 0.0, Polynomial([0.0]))])
    if n == 1:
        return Form([(0.0, 1.0, 0.0, Polynomial([keys[0][1] * scalar]))])
    seg0 = segment_poly(keys[0], keys[1]) * scalar
    if n == 3:
        split = keys[1][0]
        seg1 = segment_poly(keys[1], keys[2]) * scalar
        return Form([(0.0, split, 0.0, seg0), (split, 1.0, split, seg1)])
    return Form([(0.0, 1.0, 0.0, seg0)])


def piecewise_form(keys, scalar):
    n = len(keys)
    if n == 0:
        return Form([(0.0, 1.01, 0.0, Polynomial([scalar]))])
    if n == 1:
        return Form([(0.0, 1.01, 0.0, Polynomial([keys[0][1] * scalar]))])
    pieces = []
    if keys[0][0] != 0.0:
        pieces.append([0.0, keys[0][0], 0.0, Polynomial([keys[0][1] * scalar])])
    for i in range(n - 1):
        start = pieces[-1][1] if pieces else 0.0
        pieces.append([start, keys[i + 1][0], start, segment_poly(keys[i], keys[i + 1]) * scalar])
    if keys[-1][0] != 1.0:
        pieces.append([pieces[-1][1], 1.01, pieces[-1][1], Polynomial([keys[-1][1] * scalar])])
    pieces[-1][1] = 1.01
    return Form([tuple(p) for p in pieces])


def hermite_value(keys, t):
    """The curve itself, held at its ends; t an array."""
    t = np.asarray(t, dtype=np.float64)
    if not keys:
        return np.zeros_like(t)
    out = np.full_like(t, keys[0][1])
    out[t >= keys[-1][0]] = keys[-1][1]
    for i in range(len(keys) - 1):
        m = (t > keys[i][0]) & (t < keys[i + 1][0])
        out[m] = segment_poly(keys[i], keys[i + 1])(t[m] - keys[i][0])
        out[t == keys[i][0]] = keys[i][1]
    return out


def value_extremes(keys):
    """The curve's smallest and largest value over its keys' span: the keys, and the roots of
    each segment's derivative strictly inside it."""
    values = [k[1] for k in keys]
    for i in range(len(keys) - 1):
        poly = segment_poly(keys[i], keys[i + 1])
        span = keys[i + 1][0] - keys[i][0]
        derivative = poly.deriv()
        if derivative.degree() >= 1 or derivative.coef[0] != 0:
            for root in np.roots(derivative.coef[::-1]) if derivative.degree() >= 1 else []:
                if abs(root.imag) < 1e-12 and 0 < root.real < span:
                    values.append(poly(root.real))
    return min(values), max(values)


def integral_range(form):
    lo = hi = 0.0
    for start, end, origin, poly in form.pieces:
        if poly.degree() >= 1:
            for root in np.roots(poly.coef[::-1]):
                if abs(root.imag) < 1e-9:
                    t = root.real + origin
                    if start <= t < end:
                        v = float(form.integral(np.array([t]))[0])
                        lo, hi = min(lo, v), max(hi, v)
        v = float(form.integral(np.array([end]))[0])
        lo, hi = min(lo, v), max(hi, v)
    return lo, hi


def dense_integral(form):
    values = form.integral(np.linspace(0.0, form.end(), DENSE))
    return min(0.0, float(values.min())), max(0.0, float(values.max()))


def sample_times():
    times = np.array([0.05 * 1, 0.05 * 2, 0.05 * 3, 0.05 * 4], dtype=np.float32)
    out = []
    for _ in range(5):
        out.extend(times.tolist())
        times = (times + np.float32(0.2)).astype(np.float32)
    return out


def emit_keys(out, name, keys):
    out.append(f"curve {name} {len(keys)}")
    for k in keys:
        out.append(" ".join(repr(float(x)) for x in k))


def random_keys(rng, count):
    """Keys spanning 0..1 or nearly: ends 0, 5e-5 or 2e-4 away, steps now and then."""
    if count == 0:
        return []
    if count == 1:
        return [(np.float32(rng.uniform(0, 1)).item(), np.float32(rng.uniform(-2, 2)).item(), 0.0, 0.0)]
    first = float(rng.choice([0.0, 5e-5, 2e-4]))
    last = float(rng.choice([1.0, 1.0 - 5e-5, 1.0 - 2e-4, 0.999]))
    times = [first] + sorted(float(x) for x in rng.uniform(0.1, 0.9, count - 2)) + [last]
    keys = []
    for t in times:
        slopes = [float(rng.uniform(-4, 4)) for _ in range(2)]
        if rng.uniform() < 0.1:
            slopes[int(rng.integers(0, 2))] = INF
        keys.append((np.float32(t).item(), np.float32(rng.uniform(-2, 2)).item(), np.float32(slopes[0]).item(), np.float32(slopes[1]).item()))
    return keys


def case_lines(rng, mode, scalar, key_count):
    out = []
    min_scalar = float(np.float32(rng.uniform(-3, 3)))
    maxk = random_keys(rng, key_count) if mode in (1, 2) else []
    mink = random_keys(rng, key_count) if mode == 2 else []
    out.append(f"case {mode} {scalar!r} {min_scalar!r}")
    emit_keys(out, "max", maxk)
    emit_keys(out, "min", mink)
    curves = [maxk] + ([mink] if mode == 2 else [])
    fast = mode in (1, 2) and all(fast_eligible(k) for k in curves)
    out.append(f"fast {int(fast)}")
    samples = [(float(np.float32(t)), float(np.float32(r))) for t, r in zip(rng.uniform(0, 1, 24), rng.uniform(0, 1, 24))]
    samples += [(0.0, 0.0), (1.0, 1.0), (0.5, 0.25)]
    if len(maxk) == 3:
        samples += [(maxk[1][0], 0.5), (float(np.float32(maxk[1][0] + 0.01)), 0.5)]
    out.append(f"eval {len(samples)}")
    for t, r in samples:
        if mode == 0:
            v = scalar
        elif mode == 3:
            v = (scalar - min_scalar) * r + min_scalar
        else:
            at = np.array([t])
            if fast:
                hi = fast_form(maxk, scalar).value(at)[0]
                lo = fast_form(mink, scalar).value(at)[0] if mode == 2 else hi
            else:
                hi = hermite_value(maxk, at)[0] * scalar
                lo = hermite_value(mink, at)[0] * scalar if mode == 2 else hi
            v = float((hi - lo) * r + lo)
        out.append(f"{t!r} {r!r} {v!r}")
    if mode in (1, 2):
        forms = [(fast_form if fast else piecewise_form)(k, scalar) for k in curves]
        extremes = [value_extremes(c) for c in curves]
        lo = min(e[0] for e in extremes)
        hi = max(e[1] for e in extremes)
        dlo, dhi = INF, -INF
        for c in curves:
            vals = hermite_value(c, np.linspace(c[0][0], c[-1][0], DENSE))
            dlo, dhi = min(dlo, vals.min()), max(dhi, vals.max())
        ends = sorted([lo * scalar, hi * scalar])
        dends = sorted([dlo * scalar, dhi * scalar])
        out.append(f"values {ends[0]!r} {ends[1]!r}")
        out.append(f"densevalues {dends[0]!r} {dends[1]!r}")
        ranges = [integral_range(f) for f in forms]
        out.append(f"integral {min(r[0] for r in ranges)!r} {max(r[1] for r in ranges)!r}")
        dense = [dense_integral(f) for f in forms]
        out.append(f"denseintegral {min(r[0] for r in dense)!r} {max(r[1] for r in dense)!r}")
        times = sample_times()
        d20 = [f.double_integral(np.array(times, dtype=np.float64)) for f in forms]
        out.append(f"double20 {min(0.0, min(float(d.min()) for d in d20))!r} {max(0.0, max(float(d.max()) for d in d20))!r}")
        dd = [f.double_integral(np.linspace(0.0, 1.0, DENSE)) for f in forms]
        bound = 0.025 * max(max(abs(x) for x in r) for r in dense) + 1e-6
        out.append(f"densedouble {min(0.0, min(float(d.min()) for d in dd))!r} {max(0.0, max(float(d.max()) for d in dd))!r} {bound!r}")
    out.append("end")
    return out


def curves(seed, path):
    rng = np.random.default_rng(seed)
    lines = []
    for key_count in (1, 2, 3):
        for mode in range(4):
            for scalar in (-2.0, 0.0, 1e-7, 3.0):
                for _ in range(3):
                    lines += case_lines(rng, mode, float(np.float32(scalar)), key_count)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def xorshift_lanes(seed):
    lanes = []
    for i in range(4):
        x = (seed + 367 * i) & MASK
        y = (x * 1812433253 + 1) & MASK
        z = (y * 1812433253 + 1) & MASK
        w = (z * 1812433253 + 1) & MASK
        lanes.append([x, y, z, w])
    return np.array(lanes, dtype=np.uint32)


def random_stream(seed, steps, path):
    state = xorshift_lanes(seed)
    x, y, z, w = (state[:, k].copy() for k in range(4))
    scale = np.array([0x34000001], dtype=np.uint32).view(np.float32)[0]
    lines = []
    for _ in range(steps):
        t = x ^ (x << np.uint32(11))
        x, y, z = y, z, w
        w = w ^ (w >> np.uint32(19)) ^ t ^ (t >> np.uint32(8))
        mapped = ((w & np.uint32(0x7FFFFF)).astype(np.float32) * scale).astype(np.float32)
        lines.append(" ".join(f"{v:08x}" for v in w.tolist()) + " " + " ".join(f"{v:08x}" for v in mapped.view(np.uint32).tolist()))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def value_ranges(seed, path):
    rng = np.random.default_rng(seed)
    out = []
    for _ in range(400):
        count = int(rng.integers(1, 7))
        time = float(rng.uniform(-2, 2))
        keys = []
        for _ in range(count):
            slopes = [float(rng.uniform(-12, 12)) for _ in range(2)]
            if rng.uniform() < 0.08:
                slopes[int(rng.integers(0, 2))] = INF
            keys.append(tuple(np.float32(x).item() for x in (time, rng.uniform(-3, 3), slopes[0], slopes[1])))
            time += float(rng.choice([rng.uniform(0.01, 0.2), rng.uniform(0.2, 3.0)]))
        values = [k[1] for k in keys]
        for i in range(len(keys) - 1):
            span = keys[i + 1][0] - keys[i][0]
            u = np.linspace(0.0, span, DENSE)
            values.extend(segment_poly(keys[i], keys[i + 1])(u[:-1]).tolist())
        emit_keys(out, "range", keys)
        out.append(f"dense {min(values)!r} {max(values)!r}")
        out.append("end")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    if sys.argv[1] == "valuerange":
        value_ranges(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "curves":
        curves(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "random":
        random_stream(int(sys.argv[2]) & MASK, int(sys.argv[3]), sys.argv[4])
    else:
        sys.exit("unknown mode")


if __name__ == "__main__":
    main()
