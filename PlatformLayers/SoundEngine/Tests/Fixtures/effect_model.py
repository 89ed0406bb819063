#!/usr/bin/python3
"""NumPy and SciPy models of the sound engine's built-in effects, independent of the engine.

Usage: effect_model.py <folder>
For each case writes <case>.in.f32 (the mono input, raw little-endian float32) and
<case>.f32 (the expected output of each channel) and prints one line:
"<case> <unit type> <frames> <index>=<value> ...". The designs are those of the engine's header:
RBJ biquads (through scipy.signal.lfilter), the echo's e[n] = x[n - D] + decay e[n - D],
the distortion's (1 + k) x / (1 + k |x|) and the three-tap chorus.
"""
import math
import sys

import numpy as np
from scipy import signal

RATE = 48000
FRAMES = 16 * 1024


def biquad(kind, fc, q):
    w = 2 * math.pi * min(fc, 0.49 * RATE) / RATE
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    if kind == 3:
        b = [(1 - c) / 2, 1 - c, (1 - c) / 2]
    else:
        b = [(1 + c) / 2, -(1 + c), (1 + c) / 2]
    a = [1 + alpha, -2 * c, 1 - alpha]
    return np.array(b) / a[0], np.array(a) / a[0]


def echo(x, delay_ms, decay, dry, wet):
    d = int(round(delay_ms * RATE / 1000))
    e = np.zeros_like(x)
    for n in range(d, len(x)):
        e[n] = x[n - d] + decay * e[n - d]
    return dry * x + wet * e


def distortion(x, level):
    level = min(level, 0.999)
    k = 2 * level / (1 - level)
    return (1 + k) * x / (1 + k * np.abs(x))


def chorus(x, dry, wets, delay_ms, rate, depth, feedback):
    base = delay_ms * RATE / 1000
    v = np.zeros(len(x))
    y = np.zeros(len(x))
    for n in range(len(x)):
        taps = []
        for i in range(3):
            reach = max(1.0, base * (1 + depth * math.sin(2 * math.pi * rate / RATE * n + i * math.pi / 2)))
            whole = int(reach)
            f = reach - whole
            a = v[n - whole] if n - whole >= 0 else 0.0
            b = v[n - whole - 1] if n - whole - 1 >= 0 else 0.0
            taps.append(a + (b - a) * f)
        y[n] = dry * x[n] + sum(w * t for w, t in zip(wets, taps))
        v[n] = x[n] + feedback * taps[0]
    return y


def main():
    folder = sys.argv[1]
    impulse = np.zeros(FRAMES)
    impulse[0] = 1.0
    t = np.arange(FRAMES)
    rng = np.random.default_rng(7)
    sine = 0.8 * np.sin(2 * np.pi * 440 * t / RATE)
    noise = 0.5 * np.sin(2 * np.pi * 300 * t / RATE) + rng.uniform(-0.3, 0.3, FRAMES)
    cases = []
    for kind, label in ((3, "lowpass"), (5, "highpass")):
        for fc in (200, 1000, 5000):
            for q in (1, 4):
                b, a = biquad(kind, fc, q)
                cases.append((f"{label}_{fc}_q{q}", kind, impulse, signal.lfilter(b, a, impulse), {0: fc, 1: q}))
    cases.append(("echo_100ms", 6, impulse, echo(impulse, 100, 0.5, 1, 0.5), {0: 100, 1: 0.5, 3: 1, 4: 0.5}))
    cases.append(("echo_long_wet_only", 6, noise, echo(noise, 37, 0.7, 0, 1), {0: 37, 1: 0.7, 3: 0, 4: 1}))
    cases.append(("distortion_03", 8, sine, distortion(sine, 0.3), {0: 0.3}))
    cases.append(("distortion_full", 8, sine, distortion(sine, 1.0), {0: 1.0}))
    cases.append(("chorus", 12, noise, chorus(noise, 0.5, (0.5, 0.4, 0.3), 20, 2, 0.2, 0.3),
                  {0: 0.5, 1: 0.5, 2: 0.4, 3: 0.3, 4: 20, 5: 2, 6: 0.2, 7: 0.3}))
    cases.append(("unknown_type_passes", 2, noise, noise, {}))
    for name, kind, x, y, params in cases:
        x.astype("<f4").tofile(f"{folder}/{name}.in.f32")
        y.astype("<f4").tofile(f"{folder}/{name}.f32")
        print(name, kind, FRAMES, " ".join(f"{i}={v!r}" for i, v in params.items()))


main()
