"""A NumPy model of the main module's start values and the emission module's counts.

Usage:
  emission_reference.py spawn <input> <output>
      input: cases of eight lines. The first: "seed count has3DSize has3DRotation size3D
      rotation3D randomizeDirection lifetimeMultiplier smx smy smz rox roy roz tint_r tint_g
      tint_b tint_a time colorMode min_r min_g min_b min_a max_r max_g max_b max_a"; then seven
      curve lines (lifetime, size x, size y, size z, rotation x, rotation y, rotation z) in the
      tests' curve text.
      output: one line a particle: "seed inverseLifetime sx sy sz rx ry rz color".
  The spawn kernel's draws from four xorshift128 lanes seeded s + 367 i, one draw a group in
  the order seed, lifetime, size x, [size y, size z], rotation z, [rotation x, rotation y],
  colour; bracketed draws only with the store's 3D arrays and the module's 3D flag. The
  rotation direction is -1 unless randomizeDirection is below the particle's own draw (seed +
  0xFF2BB1A4). Colours: a fixed colour (mode 0) or two colours blended by w = trunc(255 r)
  (mode 2) in bytes, then the tint as v = c t + 128, (v + (v >> 8)) >> 8. All in float32.

  emission_reference.py emission <input> <output>
      input: cases: "seed duration burstCount", the rate curve line, then per burst "time cycles
      interval" and its count curve line, then "steps" and one "t0 t1" a line.
      output: one line a step: "n rateCount interval accumulator".
  The over-time counts: one draw a call; the rate at the end of each part of the window
  (wrapped when t0 > t1) times its length; bursts that fire in [a, b) (first shot, or a repeat
  shot in (a, b]) counted once each; a wrapped window's second pass tests first shots in
  [a, duration + 0.0001). Counts: a constant truncated, two constants lo + w mod (hi - lo), a
  curve one draw. The accumulator keeps the fraction; interval = 1 / amount, or 1 below 0.0001.

  emission_reference.py births <input> <output>
      input: "targets parents steps", the targets' constant rates, their constant start delays,
      the parents' inverse lifetimes, then one "dt age_0 ... age_p" a step.
      output: one line a step: each target's particles, then each parent's two accumulators.
  The birth windows: h = age x 0.01 - delay x l; a parent takes part while 0 <= h < 1, from
  tPrev = (0.01 (age - 100 dt l) - delay l) / l to tNow = h / l, counted as the over-time window
  of a looping child (rate x (max(tNow, 0) - max(tPrev, 0))). The first two targets keep each
  parent's accumulator from step to step; later ones start from frac(rate x tNow).
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from particle_reference import CurveSetting, particle_draws  # noqa: E402

F = np.float32
MASK = 0xFFFFFFFF
SCALE = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]


def seeded(seed):
    x = seed & MASK
    y = (x * 1812433253 + 1) & MASK
    z = (y * 1812433253 + 1) & MASK
    w = (z * 1812433253 + 1) & MASK
    return [x, y, z, w]


def step(state):
    x, y, z, w = state
    t = (x ^ (x << 11)) & MASK
    w2 = (w ^ (w >> 19) ^ t ^ (t >> 8)) & MASK
    state[:] = [y, z, w, w2]
    return w2


def to01(word):
    return F(F(word & 0x7FFFFF) * SCALE)


def trunc(value):
    value = float(value)
    if value != value:
        return 0
    return int(max(min(value, 2147483647.0), -2147483648.0))


def to_byte(c):
    c = F(min(max(float(c), 0.0), 1.0))
    return int(F(F(c * F(255.0)) + F(0.5)))


def tint_byte(c, t):
    v = c * t + 128
    return ((v + (v >> 8)) >> 8) & 0xFF


def spawn_case(words, curves):
    seed = int(words[0])
    count = int(words[1])
    has3dsize, has3drot, size3d, rot3d = (int(w) != 0 for w in words[2:6])
    rrd, lifetime_mul = F(float(words[6])), F(float(words[7]))
    size_mul = [F(float(w)) for w in words[8:11]]
    rot_off = [F(float(w)) for w in words[11:14]]
    tint = [int(w) for w in words[14:18]]
    time = F(float(words[18]))
    color_mode = int(words[19])
    lo = [to_byte(float(w)) for w in words[20:24]]
    hi = [to_byte(float(w)) for w in words[24:28]]
    lifetime, size_x, size_y, size_z, rot_x, rot_y, rot_z = curves
    lanes = [seeded((seed + 367 * i) & MASK) for i in range(4)]
    out = []
    for _ in range((count + 3) // 4):
        def draw():
            return [step(lane) for lane in lanes]

        seeds = draw()
        sign = [F(1.0) if rrd < particle_draws(s, 0xFF2BB1A4, 1)[0] else F(-1.0) for s in seeds]
        r = [to01(w) for w in draw()]
        life = [max(F(1e-5), F(lifetime.value(time, r[k]) * lifetime_mul)) for k in range(4)]
        r = [to01(w) for w in draw()]
        sx = [F(size_mul[0] * max(F(0.0), F(size_x.value(time, r[k])))) for k in range(4)]
        sy, sz = [F(0.0)] * 4, [F(0.0)] * 4
        if has3dsize:
            if size3d:
                r = [to01(w) for w in draw()]
                sy = [F(max(F(0.0), F(size_y.value(time, r[k]))) * size_mul[1]) for k in range(4)]
                r = [to01(w) for w in draw()]
                sz = [F(max(F(0.0), F(size_z.value(time, r[k]))) * size_mul[2]) for k in range(4)]
            else:
                sy = [F(max(F(0.0), sx[k]) * size_mul[1]) for k in range(4)]
                sz = [F(max(F(0.0), sx[k]) * size_mul[2]) for k in range(4)]
        r = [to01(w) for w in draw()]
        rz = [F(F(rot_z.value(time, r[k]) + rot_off[2]) * sign[k]) for k in range(4)]
        rx, ry = [F(0.0)] * 4, [F(0.0)] * 4
        if has3drot and rot3d:
            r = [to01(w) for w in draw()]
            rx = [F(F(rot_x.value(time, r[k]) + rot_off[0]) * sign[k]) for k in range(4)]
            r = [to01(w) for w in draw()]
            ry = [F(F(rot_y.value(time, r[k]) + rot_off[1]) * sign[k]) for k in range(4)]
        r = [to01(w) for w in draw()]
        for k in range(4):
            if color_mode == 0:
                c = hi
            else:
                weight = trunc(F(F(255.0) * r[k]))
                c = [lo[ch] + (((hi[ch] - lo[ch]) * weight + 128) // 256) for ch in range(4)]
            c = [tint_byte(c[ch], tint[ch]) for ch in range(4)]
            packed = c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24)
            values = [seeds[k], F(F(1.0) / life[k]), sx[k], sy[k], sz[k], rx[k], ry[k], rz[k], packed]
            out.append(" ".join(str(v) if isinstance(v, int) else "%.9g" % v for v in values))
    return out[:count]


def spawn(input_path, output_path):
    with open(input_path) as f:
        lines = [line.split() for line in f if line.strip()]
    out = []
    for i in range(0, len(lines), 8):
        curves = [CurveSetting(lines[i + 1 + c]) for c in range(7)]
        out.extend(spawn_case(lines[i], curves))
    with open(output_path, "w") as f:
        f.write("\n".join(out) + "\n")


class Burst:
    def __init__(self, words, curve):
        self.time = F(float(words[0]))
        self.cycles = int(words[1])
        self.interval = F(float(words[2]))
        self.curve = curve


def burst_fires(burst, lo, hi):
    if lo <= burst.time < hi:
        return True
    if burst.cycles == 1 or not lo > burst.time:
        return False
    k0 = F(F(lo - burst.time) / burst.interval)
    if burst.cycles != 0 and not k0 < F(burst.cycles - 1):
        return False
    k1 = F(F(hi - burst.time) / burst.interval)
    return trunc(k0) < trunc(k1)


def burst_count(state, burst, t):
    curve = burst.curve
    mode = curve.mode if 0 <= curve.mode <= 3 else 3
    if mode == 0:
        return max(0, trunc(curve.scalar))
    if mode == 3:
        lo = max(0, trunc(min(curve.scalar, curve.min_scalar)))
        hi = min(max(0, trunc(max(curve.scalar, curve.min_scalar))), 0x7FFFFFFE) + 1
        w = step(state)
        return lo + w % (hi - lo)
    r = to01(step(state))
    return max(0, trunc(curve.value(t, r)))


def rate_span(curve, duration, t_end, span, r):
    rate = F(curve.value(F(t_end / duration), r))
    if not rate > 0:
        rate = F(0.0)
    return F(rate * span)


def emission(input_path, output_path):
    with open(input_path) as f:
        lines = [line.split() for line in f if line.strip()]
    out = []
    i = 0
    while i < len(lines):
        seed, duration, burst_total = int(lines[i][0]), F(float(lines[i][1])), int(lines[i][2])
        rate = CurveSetting(lines[i + 1])
        i += 2
        bursts = []
        for _ in range(burst_total):
            bursts.append(Burst(lines[i], CurveSetting(lines[i + 1])))
            i += 2
        steps = int(lines[i][0])
        i += 1
        state = seeded(seed)
        accumulator = F(0.0)
        interval = F(0.0)
        for s in range(steps):
            t0, t1 = F(float(lines[i + s][0])), F(float(lines[i + s][1]))
            r = to01(step(state))
            a, b = max(t0, F(0.0)), max(t1, F(0.0))
            wrapped = a > b
            amount = F(0.0)
            if rate.scalar > 0:
                if not wrapped:
                    amount = rate_span(rate, duration, b, F(b - a), r)
                else:
                    first = rate_span(rate, duration, b, b, r)
                    amount = F(first + rate_span(rate, duration, duration, F(duration - a), r))
            extra = 0
            lo = F(0.0) if wrapped else a
            for burst in bursts:
                if burst_fires(burst, lo, b):
                    extra += burst_count(state, burst, F(b / duration))
            if wrapped:
                end = F(duration + F(0.0001))
                for burst in bursts:
                    if a <= burst.time < end:
                        extra += burst_count(state, burst, F(end / duration))
            accumulator = F(accumulator + amount)
            n = int(accumulator) if accumulator >= 1 else 0
            accumulator = F(accumulator - F(n))
            interval = F(F(1.0) / amount) if amount >= F(0.0001) else F(1.0)
            out.append("%d %d %.9g %.9g" % (n + extra, n, interval, accumulator))
        i += steps
    with open(output_path, "w") as f:
        f.write("\n".join(out) + "\n")


def births(input_path, output_path):
    with open(input_path) as f:
        lines = [line.split() for line in f if line.strip()]
    targets, parents, steps = (int(v) for v in lines[0])
    rates = [F(float(v)) for v in lines[1]]
    delays = [F(float(v)) for v in lines[2]]
    inverse = [F(float(v)) for v in lines[3]]
    kept = [[F(0.0)] * parents for _ in range(2)]
    out = []
    for s in range(steps):
        row = [F(float(v)) for v in lines[4 + s]]
        dt, ages = row[0], row[1:]
        counts = [0] * targets
        for k in range(targets):
            for i in range(parents):
                a, l = ages[i], inverse[i]
                h = F(F(a * F(0.01)) - F(delays[k] * l))
                if not (F(0.0) <= h < F(1.0)):
                    continue
                t_now = F(h / l)
                t_prev = F(F(F(F(0.01) * F(a - F(F(F(100.0) * dt) * l))) - F(delays[k] * l)) / l)
                scaled = F(rates[k] * t_now)
                acc = kept[k][i] if k < 2 else F(scaled - F(np.floor(scaled)))
                lo, hi = max(t_prev, F(0.0)), max(t_now, F(0.0))
                amount = F(rates[k] * F(hi - lo)) if rates[k] > 0 else F(0.0)
                acc = F(acc + amount)
                n = int(acc) if acc >= 1 else 0
                acc = F(acc - F(n))
                if not (acc >= 0) or acc >= 1:
                    acc = F(0.0)
                counts[k] += n
                if k < 2:
                    kept[k][i] = acc
        out.append(" ".join(["%d" % c for c in counts] + ["%.9g %.9g" % (kept[0][i], kept[1][i]) for i in range(parents)]))
    with open(output_path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    if sys.argv[1] == "spawn":
        spawn(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "emission":
        emission(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "births":
        births(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown mode")


if __name__ == "__main__":
    main()
