"""A NumPy model of the texture-sheet frames and the custom data streams, in float32 with uint32
wrapping for the draws; curves by their keys' own Hermite segments (curve_reference.py through
MotionModuleReference.py), gradients by their own key search, never the engine's forms.

Usage:
  SheetCustomDataReference.py frames <input> <output>
  SheetCustomDataReference.py frames_truncated <input> <output>
      input: blocks of "case <n> <mode> <animation type> <tiles x> <tiles y> <row index>
      <random row> <cycles>", "curve frame <curve>", "curve start <curve>", n lines
      "p <seed> <age percent>", "end"; a curve is "mode scalar minScalar n (time value in out)*
      n (time value in out)*".
      output: float32, every case's n frame values. Each particle: t = age x 0.01; S = start at
      0 with the first draw of seed + 0x56B3DBB0; F = frame at t with seed + 0x13740583;
      x = S + F x cycles; p = x - floor(x), the floor as x rounded to nearest-even less one where
      above x (frames_truncated: truncation toward 0, a model that must disagree below 0). Whole
      sheet (sprites, or animation type 0): p. Single row: g = (1 / (ty tx)) tx, the row
      min(floor(r3 ty), ty - 1) with r3 from seed + 0xAF502044 when random, else the row index
      clamped to [0, ty - 1]; row g + p g.

  SheetCustomDataReference.py custom <input> <output>
      input: blocks of "case <n> <steps> <mode0> <count0> <mode1> <count1> <rate>", eight lines
      "curve v<s>_<c> <curve>", two colour blocks "color <s> <state> <min r g b a> <max r g b a>"
      followed by two gradients (min, then max) each "gradient <mode> <colour keys> <alpha keys>",
      eight key lines "r g b a", a line of eight colour times and a line of eight alpha times;
      n lines "p <seed> <age percent>", "end".
      output: float32, per step and particle the eight custom data columns (stream 0 x, y, z, w,
      stream 1 x, y, z, w), starting from zeros. Step k: ages first advance by rate (less 100
      from 100 up) when k > 0; vector streams write their components below the count for the
      particles from 4 on odd steps (a spawn group's call) and from 0 on even ones; colour
      streams write every particle.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from MotionModuleReference import Curve, draws  # noqa: E402

F = np.float32


def first_draw(seeds, constant):
    return draws(seeds, constant)[0]


def floor_nearest_even(x):
    rounded = np.rint(x).astype(np.float32)
    return np.where(rounded > x, rounded - F(1), rounded).astype(np.float32)


def parse_curve(words):
    return Curve(words)


def frames_case(case, truncated):
    seeds, ages = case["seeds"], case["ages"]
    t = (ages * F(0.01)).astype(np.float32)
    start = case["start"].own(np.zeros_like(t), first_draw(seeds, 0x56B3DBB0))
    frame = case["frame"].own(t, first_draw(seeds, 0x13740583))
    x = (start + (frame * F(case["cycles"])).astype(np.float32)).astype(np.float32)
    floor = np.trunc(x).astype(np.float32) if truncated else floor_nearest_even(x)
    p = (x - floor).astype(np.float32)
    if case["mode"] == 1 or case["type"] == 0:
        return p
    tx, ty = case["tx"], case["ty"]
    g = F(F(1) / F(ty * tx)) * F(tx)
    if case["random_row"]:
        r3 = first_draw(seeds, 0xAF502044)
        row = np.minimum(np.floor((r3 * F(ty)).astype(np.float32)), F(ty - 1)).astype(np.float32)
    else:
        row = np.full(t.shape, F(min(max(case["row"], 0), ty - 1)), dtype=np.float32)
    return ((row * g).astype(np.float32) + (p * g).astype(np.float32)).astype(np.float32)


def parse_frames(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases, i = [], 0
    while i < len(lines):
        head = lines[i]
        n = int(head[1])
        case = {
            "mode": int(head[2]),
            "type": int(head[3]),
            "tx": int(head[4]),
            "ty": int(head[5]),
            "row": int(head[6]),
            "random_row": int(head[7]),
            "cycles": F(float(head[8])),
            "frame": parse_curve(lines[i + 1][2:]),
            "start": parse_curve(lines[i + 2][2:]),
        }
        rows = lines[i + 3 : i + 3 + n]
        case["seeds"] = np.array([int(r[1]) for r in rows], dtype=np.uint32)
        case["ages"] = np.array([float(r[2]) for r in rows], dtype=np.float32)
        cases.append(case)
        i += 4 + n
    return cases


def gradient_value(gradient, p):
    """r, g, b, a of a gradient at parameters p (float32 arrays)."""
    mode, nc, na, keys, ctimes, atimes = gradient
    T = (p * F(65535)).astype(np.float32)
    out = [np.ones(p.shape, dtype=np.float32) for _ in range(4)]

    def channel_set(count, times, channels):
        if count < 2:
            return
        tc = np.minimum(np.maximum(T, F(times[0])), F(times[count - 1])).astype(np.float32)
        blend = mode == 0
        # Every lane at once: each lane's key is the first from the start whose time is not below
        # its parameter (the last key when there is none), and the blend the same float32
        # operations in the same order as one lane at a time.
        stamps = np.array(times[:count], dtype=np.float32)
        k = np.full(p.shape, 1 if blend else 0, dtype=np.int64)
        going = np.ones(p.shape, dtype=bool)
        for j in range(1 if blend else 0, count - 1):
            going &= ~(stamps[j] >= tc)
            k += going
        for c in channels:
            values = np.array([keys[i][c] for i in range(count)], dtype=np.float32)
            if blend:
                span = np.maximum(stamps[k] - stamps[k - 1], F(0.000001))
                f = np.minimum((tc - stamps[k - 1]) / span, F(1))
                a, b = values[k - 1], values[k]
                out[c][:] = a + (b - a) * f
            else:
                out[c][:] = values[k]

    channel_set(nc, ctimes, (0, 1, 2))
    channel_set(na, atimes, (3,))
    return out


def color_value(color, t, r):
    state, lo, hi, gmin, gmax = color
    state = state if 0 <= state <= 4 else 2
    if state == 0:
        return [np.full(t.shape, F(v), dtype=np.float32) for v in hi]
    if state == 1:
        return gradient_value(gmax, t)
    if state == 2:
        return [(F(a) + (F(F(b) - F(a)) * r).astype(np.float32)).astype(np.float32) for a, b in zip(lo, hi)]
    if state == 3:
        low = gradient_value(gmin, t)
        high = gradient_value(gmax, t)
        return [(l + ((h - l) * r).astype(np.float32)).astype(np.float32) for l, h in zip(low, high)]
    return gradient_value(gmax, r)


def parse_gradient(lines, i):
    head = lines[i]
    keys = [tuple(float(v) for v in lines[i + 1 + k]) for k in range(8)]
    ctimes = [int(v) for v in lines[i + 9]]
    atimes = [int(v) for v in lines[i + 10]]
    return (int(head[1]), int(head[2]), int(head[3]), keys, ctimes, atimes), i + 11


def parse_custom(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases, i = [], 0
    while i < len(lines):
        head = lines[i]
        n = int(head[1])
        case = {
            "steps": int(head[2]),
            "modes": (int(head[3]), int(head[5])),
            "counts": (int(head[4]), int(head[6])),
            "rate": F(float(head[7])),
            "curves": [parse_curve(lines[i + 1 + k][2:]) for k in range(8)],
        }
        i += 9
        colors = []
        for _ in range(2):
            words = lines[i]
            state = int(words[2])
            lo = [float(v) for v in words[3:7]]
            hi = [float(v) for v in words[7:11]]
            gmin, i = parse_gradient(lines, i + 1)
            gmax, i = parse_gradient(lines, i)
            colors.append((state, lo, hi, gmin, gmax))
        case["colors"] = colors
        rows = lines[i : i + n]
        case["seeds"] = np.array([int(r[1]) for r in rows], dtype=np.uint32)
        case["ages"] = np.array([float(r[2]) for r in rows], dtype=np.float32)
        cases.append(case)
        i += n + 1
    return cases


def custom_case(case, out):
    n = case["seeds"].shape[0]
    columns = np.zeros((8, n), dtype=np.float32)
    ages = case["ages"].copy()
    for step in range(case["steps"]):
        if step > 0:
            ages = (ages + case["rate"]).astype(np.float32)
            ages = np.where(ages >= F(100), (ages - F(100)).astype(np.float32), ages).astype(np.float32)
        t = (ages * F(0.01)).astype(np.float32)
        first = 4 if step % 2 == 1 else 0
        for s in range(2):
            mode = case["modes"][s]
            if mode == 1:
                for c in range(case["counts"][s]):
                    r = first_draw(case["seeds"], (0x73A7F7BB + 4 * s + c) & 0xFFFFFFFF)
                    value = case["curves"][4 * s + c].own(t, r)
                    columns[4 * s + c, first:] = value[first:]
            elif mode == 2:
                r = first_draw(case["seeds"], (0x73A7F7BA - s) & 0xFFFFFFFF)
                for c, value in enumerate(color_value(case["colors"][s], t, r)):
                    columns[4 * s + c, :] = value
        out.append(columns.T.copy().reshape(-1))


def main():
    command, input_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    parts = []
    if command in ("frames", "frames_truncated"):
        for case in parse_frames(input_path):
            parts.append(frames_case(case, command == "frames_truncated"))
    elif command == "custom":
        for case in parse_custom(input_path):
            custom_case(case, parts)
    else:
        raise SystemExit("unknown command " + command)
    with open(output_path, "wb") as f:
        for part in parts:
            f.write(np.asarray(part, dtype=np.float32).tobytes())


if __name__ == "__main__":
    main()
