"""A NumPy model of the particle colour evaluation, in float32 throughout.

Usage:
  ParticleColorReference.py <seed> <output>

Writes random cases, one block each:
  gradient <mode> <colour count> <alpha count>
  keys <r g b a> x 8            (float32, %.9g)
  ctimes <8 uint16>  atimes <8 uint16>
  times <t0 t1 t2 t3>
  bytes <16 bytes: r g b a of each time>
and MinMaxGradient cases:
  minmax <state> <t> <r>
  colors <min r g b a> <max r g b a>
  then two gradient blocks (min, max) without times, and
  bytes <r g b a>

The rules: T = 65535 t; a key list of fewer than two keys gives 1; else T is clamped to the
first and last key time; blend takes the first key j >= 1 with T <= time[j] (the last segment
when none before it) and lerps by min((T - time[j-1]) / max(time[j] - time[j-1], 1e-6), 1); fixed
takes the first key j >= 0 with T <= time[j] (the last key when none before it). Counts above 8
read 8 keys. A channel becomes a byte as trunc(clamp(c, 0, 1) * 255 + 0.5). The 8-bit blend of
A to B by f: k = trunc(255 f), A + floor(((B - A) k + 128) / 256). MinMaxGradient: state 0 max
colour, 1 max gradient at t, 2 blend of the colours by r, 3 blend of the gradients at t by r, and
4 (and every other state) the max gradient at r.
"""
import sys

import numpy as np

F = np.float32


def to_byte(c):
    c = F(c)
    clamped = c if c > F(0) else F(0)
    clamped = clamped if clamped < F(1) else F(1)
    return int(F(clamped * F(255)) + F(0.5))


def evaluate_list(T, times, count, values, fixed):
    count = min(count, 8)
    if count < 2:
        return F(1)
    lo = F(times[0])
    hi = F(times[count - 1])
    t = T if T > lo else lo
    t = t if t < hi else hi
    first = 0 if fixed else 1
    for j in range(first, count):
        if j == count - 1 or t <= F(times[j]):
            if fixed:
                return F(values[j])
            previous = F(times[j - 1])
            span = F(times[j]) - previous
            span = span if span > F(1e-6) else F(1e-6)
            f = F((t - previous) / span)
            f = f if f < F(1) else F(1)
            a = F(values[j - 1])
            b = F(values[j])
            return F(a + F(F(b - a) * f))
    raise AssertionError("unreachable")


def evaluate_gradient(gradient, time):
    mode, ccount, acount, keys, ctimes, atimes = gradient
    fixed = mode != 0
    T = F(F(time) * F(65535))
    out = []
    for channel in range(3):
        out.append(to_byte(evaluate_list(T, ctimes, ccount, [k[channel] for k in keys], fixed)))
    out.append(to_byte(evaluate_list(T, atimes, acount, [k[3] for k in keys], fixed)))
    return out


def lerp_bytes(a, b, f):
    f = F(f)
    clamped = f if f > F(0) else F(0)
    clamped = clamped if clamped < F(1) else F(1)
    k = int(F(clamped * F(255)))
    return [x + ((y - x) * k + 128) // 256 for x, y in zip(a, b)]


def random_gradient(rng):
    mode = int(rng.choice([0, 0, 1, 7]))
    ccount = int(rng.integers(0, 9))
    acount = int(rng.integers(0, 9))
    if rng.random() < 0.05:
        ccount = int(rng.integers(9, 40))  # damaged: more than eight
    keys = rng.uniform(-0.2, 1.2, size=(8, 4)).astype(np.float32)
    if rng.random() < 0.3:
        keys = np.round(keys * 4).astype(np.float32) / F(4)
    ctimes = np.sort(rng.integers(0, 65536, size=8))
    atimes = np.sort(rng.integers(0, 65536, size=8))
    if rng.random() < 0.2:
        ctimes[:3] = ctimes[0]  # repeated times
    if rng.random() < 0.2:
        ctimes[0] = 0
        ctimes[min(ccount, 8) - 1 if ccount > 0 else 0] = 65535
    return (mode, ccount, acount, [tuple(F(v) for v in k) for k in keys], [int(t) for t in ctimes], [int(t) for t in atimes])


def random_time(rng):
    choice = rng.random()
    if choice < 0.1:
        return F(rng.choice([0.0, 1.0, 0.5, -0.25, 1.75, 1e-9]))
    if choice < 0.3:
        # A key time's own T, and its neighbours.
        return F(rng.integers(0, 65536) / 65535.0)
    return F(rng.uniform(-0.1, 1.1))


def write_gradient(out, gradient):
    mode, ccount, acount, keys, ctimes, atimes = gradient
    out.write("gradient %d %d %d\n" % (mode, ccount, acount))
    out.write("keys " + " ".join("%.9g" % v for k in keys for v in k) + "\n")
    out.write("ctimes " + " ".join(str(t) for t in ctimes) + "\n")
    out.write("atimes " + " ".join(str(t) for t in atimes) + "\n")


def main():
    seed = int(sys.argv[1])
    rng = np.random.default_rng(seed)
    with open(sys.argv[2], "w") as out:
        for _ in range(3000):
            gradient = random_gradient(rng)
            times = [random_time(rng) for _ in range(4)]
            write_gradient(out, gradient)
            out.write("times " + " ".join("%.9g" % t for t in times) + "\n")
            values = []
            for t in times:
                values += evaluate_gradient(gradient, t)
            out.write("bytes " + " ".join(str(v) for v in values) + "\n")
        for _ in range(2000):
            state = int(rng.choice([0, 1, 2, 3, 4, 5, 9]))
            t = random_time(rng)
            r = F(rng.choice([0.0, 1.0, rng.random(), rng.random()]))
            low = [F(v) for v in rng.uniform(-0.2, 1.2, size=4)]
            high = [F(v) for v in rng.uniform(-0.2, 1.2, size=4)]
            lower = random_gradient(rng)
            upper = random_gradient(rng)
            out.write("minmax %d %.9g %.9g\n" % (state, t, r))
            out.write("colors " + " ".join("%.9g" % v for v in low + high) + "\n")
            write_gradient(out, lower)
            write_gradient(out, upper)
            if state == 0:
                result = [to_byte(v) for v in high]
            elif state == 1:
                result = evaluate_gradient(upper, t)
            elif state == 2:
                result = lerp_bytes([to_byte(v) for v in low], [to_byte(v) for v in high], r)
            elif state == 3:
                result = lerp_bytes(evaluate_gradient(lower, t), evaluate_gradient(upper, t), r)
            else:
                result = evaluate_gradient(upper, r)
            out.write("bytes " + " ".join(str(v) for v in result) + "\n")


if __name__ == "__main__":
    main()
