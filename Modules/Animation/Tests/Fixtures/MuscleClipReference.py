"""NumPy float32 models for dense clip tables and muscle clips built from curves.

Usage: MuscleClipReference.py <mode> <input> <output>.

rows: input lines "<start> <stop> <rate>" (decimal floats, read as float32). Output, one line
  per case: "<rows>" then the float32 bit patterns (hex) of the first min(rows, 40) sample
  times. The row rule, all in float32: n = (stop - start) * rate; n >= 0: trunc(n + 0.99999994)
  + 1, n < 0: trunc(n) + 1; 1 or less gives 2; "none" for a non-finite n. Row f is sampled at
  f / rate + start (the division first).

bound: input lines "<rate> <key count> <time value slope>..." of one C1 cubic Hermite curve
  (in slope = out slope). Output, per curve: the largest error of linear interpolation between
  samples a frame time h apart, h^2 / 8 times the largest |f''| over the keys' segments (f'' is
  linear on a segment, so its largest magnitude is at a segment's end), plus a float32 rounding
  allowance from the largest |f| and |f'| over the curve.
"""
import sys

import numpy as np

F = np.float32


def rows(start, stop, rate):
    with np.errstate(all="ignore"):
        n = F(F(stop) - F(start)) * F(rate)
    if not np.isfinite(n):
        return None
    if n >= 0:
        count = int(np.trunc(F(n + F(0.99999994)))) + 1
    else:
        count = int(np.trunc(n)) + 1
    return 2 if count <= 1 else count


def times(start, rate, count):
    return [F(F(f) / F(rate)) + F(start) for f in range(count)]


def mode_rows(lines):
    out = []
    for line in lines:
        start, stop, rate = (float(x) for x in line.split())
        count = rows(start, stop, rate)
        if count is None:
            out.append("none")
            continue
        bits = [format(int(np.array(F(t)).view(np.uint32)), "08x") for t in times(start, rate, min(count, 40))]
        out.append(" ".join([str(count)] + bits))
    return out


def mode_bound(lines):
    out = []
    for line in lines:
        fields = [float(x) for x in line.split()]
        rate, count = fields[0], int(fields[1])
        keys = np.array(fields[2:], dtype=np.float64).reshape(count, 3)
        h = 1.0 / rate
        second = 0.0
        value = np.abs(keys[:, 1]).max()
        slope = np.abs(keys[:, 2]).max()
        for (t0, v0, m0), (t1, v1, m1) in zip(keys[:-1], keys[1:]):
            d = t1 - t0
            # p(s) = h00 v0 + h10 d m0 + h01 v1 + h11 d m1 on s in [0, 1]; f''(t) = p''(s) / d^2.
            for s in (0.0, 1.0):
                p2 = (12 * s - 6) * v0 + (6 * s - 4) * d * m0 + (6 - 12 * s) * v1 + (6 * s - 2) * d * m1
                second = max(second, abs(p2) / d**2)
            # The largest value of the cubic between keys, for the rounding allowance.
            for s in np.linspace(0.0, 1.0, 65):
                h00, h10, h01, h11 = 2 * s**3 - 3 * s**2 + 1, s**3 - 2 * s**2 + s, -2 * s**3 + 3 * s**2, s**3 - s**2
                value = max(value, abs(h00 * v0 + h10 * d * m0 + h01 * v1 + h11 * d * m1))
        bound = h * h / 8.0 * second + 4e-6 * (1.0 + value) + 1e-6 * slope
        out.append(repr(bound))
    return out


def main():
    mode, source, target = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source) as handle:
        lines = [line for line in handle.read().splitlines() if line.strip()]
    result = {"rows": mode_rows, "bound": mode_bound}[mode](lines)
    with open(target, "w") as handle:
        handle.write("\n".join(result) + "\n")


if __name__ == "__main__":
    main()
