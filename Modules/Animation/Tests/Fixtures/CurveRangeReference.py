"""A NumPy model of a clip's frame-range cut: each curve cut to [start, end] and moved by the
start as given, keys inside the range kept and the ends interpolated on their Hermite segment,
curves that overlap the range by 0.001 s or less dropped, both infinities clamped, and with the
loop flag a key one sample period after the length carrying the first key's value (its tangents
and the first key's recomputed across the wrap; a quaternion's last key put on the hemisphere of
the one before).

Usage: CurveRangeReference.py range <input (unused)> <output>. Writes random cases:
  case <start> <end> <loop 0|1> <rate> <curve count>
  curve <kind q|v|f> <set> <path> <pre> <post> <order> <key count>, then one line per key:
    <time> <value...> <in slope...> <out slope...>
  expected <set> <path> <order> <key count>, then the keys as above (every kept curve in set
    order: rotation, Euler, position, scale, float; each set in source order).
"""
import sys

import numpy as np

SETS = ["rotation", "euler", "position", "scale", "float"]
KIND = {"rotation": "q", "euler": "v", "position": "v", "scale": "v", "float": "f"}
WIDTH = {"q": 4, "v": 3, "f": 1}
TOLERANCE = 0.001


def hermite_basis(t):
    return 2 * t**3 - 3 * t**2 + 1, t**3 - 2 * t**2 + t, t**3 - t**2, -2 * t**3 + 3 * t**2


def interpolate_key(left, right, time):
    lt, lv, lin, lout = left
    rt, rv, rin, rout = right
    if np.array_equal(lv, rv) and not lin.any() and not lout.any():
        return (time, lv.copy(), lin.copy(), lout.copy())
    u = (time - lt) / (rt - lt)
    zero = np.zeros_like(lv)
    if u < -1e-5:
        return (time, lv.copy(), zero, zero.copy())
    if u > 1.00001:
        return (time, rv.copy(), zero, zero.copy())
    dx = rt - lt
    m0 = lout * dx
    m1 = rin * dx
    if dx > 1.7453293e-7:
        slope = ((6 * u * u - 6 * u) * lv + (3 * u * u - 4 * u + 1) * m0 + (3 * u * u - 2 * u) * m1 + (-6 * u * u + 6 * u) * rv) / dx
    else:
        slope = np.full_like(lv, 5729578.0)
    h00, h10, h11, h01 = hermite_basis(u)
    value = h00 * lv + h10 * m0 + h11 * m1 + h01 * rv
    return (time, value, slope.copy(), slope.copy())


def nearest(times, time):
    lower = int(np.searchsorted(times, time, side="left"))
    if lower >= len(times):
        return len(times) - 1
    if lower > 0 and abs(times[lower - 1] - time) <= abs(times[lower] - time):
        return lower - 1
    return lower


def find_segment(times, time):
    if time <= times[0] or time >= times[-1]:
        return -1
    return min(max(int(np.searchsorted(times, time, side="left")) - 1, 0), len(times) - 2)


def cut(keys, start, end):
    if not keys:
        return None
    times = np.array([k[0] for k in keys])
    s = min(max(start, times[0]), times[-1])
    e = min(max(end, times[0]), times[-1])
    b = nearest(times, s)
    f = nearest(times, e)
    if abs(e - s) <= TOLERANCE:
        return None

    def end_key(index, at):
        key = keys[index]
        if abs(key[0] - at) <= TOLERANCE:
            return key, True
        segment = max(find_segment(times, at), 0)
        other = min(segment + 1, len(keys) - 1)
        return interpolate_key(keys[segment], keys[other], at), key[0] < at

    first, advance = end_key(b, s)
    if advance:
        b += 1
    last, advance = end_key(f, e)
    if advance and abs(keys[f][0] - e) > TOLERANCE:
        f += 1
    out = [first] + keys[b:f] + [last]
    return [(t - start, v.copy(), i.copy(), o.copy()) for t, v, i, o in out]


def loop_slope(keys, i):
    n = len(keys)
    left = keys[i - 1] if i > 0 else keys[n - 2]
    right = keys[i + 1] if i < n - 1 else keys[1]
    t, v = keys[i][0], keys[i][1]
    dl = t - left[0]
    dr = right[0] - t
    ql = (v - left[1]) / dl if abs(dl) > 1e-5 else np.zeros_like(v)
    qr = (right[1] - v) / dr if abs(dr) > 1e-5 else np.zeros_like(v)
    slope = 0.5 * ql + 0.5 * qr
    keys[i] = (t, v, slope.copy(), slope.copy())


def add_loop(keys, time, quaternion):
    first = keys[0]
    keys.append((time, first[1].copy(), first[3].copy(), first[3].copy()))
    loop_slope(keys, 0)
    loop_slope(keys, len(keys) - 1)
    if quaternion:
        n = len(keys)
        t, v, i, o = keys[n - 1]
        if np.dot(keys[n - 2][1], v) < 0:
            keys[n - 1] = (t, -v, i, o)
        loop_slope(keys, n - 1)


def random_keys(rng, width, count, first):
    times = first + np.cumsum(rng.uniform(0.05, 0.4, count))
    keys = []
    for t in times:
        keys.append((float(t), rng.uniform(-2, 2, width), rng.uniform(-3, 3, width), rng.uniform(-3, 3, width)))
    return keys


def key_line(key):
    t, v, i, o = key
    return " ".join(["%.9g" % t] + ["%.9g" % x for x in np.concatenate([v, i, o])])


def main():
    rng = np.random.default_rng(260)
    lines = []
    for case in range(40):
        start = float(rng.uniform(-0.3, 1.5))
        end = float(start + rng.uniform(0.1, 1.5))
        if case % 4 == 1:
            start, end = end, start
        loop = case % 2
        rate = [30.0, 24.0, 60.0, 12.5][case % 4]
        curves = []
        for set_index, name in enumerate(SETS):
            kind = KIND[name]
            for c in range(int(rng.integers(1, 4))):
                path = "%s%d" % (name, c)
                roll = rng.uniform()
                if roll < 0.1:
                    keys = []
                elif roll < 0.2:
                    # Ends within a millisecond of the range's start, or starts within one of its end.
                    low, high = min(start, end), max(start, end)
                    if rng.uniform() < 0.5:
                        last = low + rng.uniform(-0.0009, 0.0009)
                        keys = random_keys(rng, WIDTH[kind], 3, 0.0)
                        shift = last - keys[-1][0]
                        keys = [(t + shift, v, i, o) for t, v, i, o in keys]
                    else:
                        keys = random_keys(rng, WIDTH[kind], 3, high + rng.uniform(-0.0009, 0.0009) - 0.05)
                        shift = high + rng.uniform(-0.0009, 0.0009) - keys[0][0]
                        keys = [(t + shift, v, i, o) for t, v, i, o in keys]
                else:
                    keys = random_keys(rng, WIDTH[kind], int(rng.integers(2, 9)), float(rng.uniform(-0.5, 0.5)))
                    if kind == "q" and len(keys) >= 2 and rng.uniform() < 0.5:
                        # The first key on the far hemisphere of the last: the loop key flips.
                        t, v, i, o = keys[0]
                        if np.dot(v, keys[-1][1]) > 0:
                            keys[0] = (t, -v, i, o)
                pre, post = int(rng.integers(0, 4)), int(rng.integers(0, 4))
                order = int(rng.integers(0, 6))
                curves.append((kind, set_index, path, pre, post, order, keys))
        lines.append("case %.9g %.9g %d %.9g %d" % (start, end, loop, rate, len(curves)))
        for kind, set_index, path, pre, post, order, keys in curves:
            lines.append("curve %s %d %s %d %d %d %d" % (kind, set_index, path, pre, post, order, len(keys)))
            lines.extend(key_line(k) for k in keys)
        low, high = min(start, end), max(start, end)
        expected = []
        for kind, set_index, path, pre, post, order, keys in curves:
            out = cut(keys, low, high)
            if out is None:
                continue
            if loop:
                add_loop(out, (high - low) + 1.0 / rate, kind == "q")
            expected.append((set_index, path, order, out))
        expected.sort(key=lambda e: e[0])
        lines.append("expectations %d" % len(expected))
        for set_index, path, order, out in expected:
            lines.append("expected %d %s %d %d" % (set_index, path, order, len(out)))
            lines.extend(key_line(k) for k in out)
    with open(sys.argv[3], "w") as output:
        output.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "range":
        sys.exit("usage: CurveRangeReference.py range <input> <output>")
    main()
