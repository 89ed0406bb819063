#!/usr/bin/python3
"""Where a 3D source is heard, by the source's rolloff curves and the sound engine's 3D pan law.

Usage:
  spatial_model.py gains   prints "<case> <left gain> <right gain>" for each case below: the gain
                           of a mono channel's sine in each output channel.
  spatial_model.py peak F  prints the frequency (Hz) of the spectral peak of the little-endian
                           float32 samples in F (48 kHz), Hann-windowed and zero-padded 16 times.

The listener stands at the origin facing +Z with +Y up, so its right is +X. For a source at p:
d = |p|, the rolloff gain g (logarithmic: min / d past min; linear: (max - d) / (max - min)),
the 3D pan p3 = p.x / d x (1 - min(spread, 180) / 180), the channel's pan
(1 - L) pan2D + L p3 and its volume 1 + (g - 1) L for the spatial blend L; a mono channel at pan
q reaches left with sqrt((1 - q) / 2) and right with sqrt((1 + q) / 2).
"""
import sys

import numpy as np

RATE = 48000


def rolloff(mode, d, lo, hi):
    if mode == "log":
        return min(1.0, lo / max(1e-6, d))
    if hi - lo <= 0:
        return 1.0
    return float(np.clip((hi - d) / (hi - lo), 0.0, 1.0))


# name, position, rolloff mode, min, max, spatial blend, stereo pan, spread (degrees)
CASES = [
    ("log_blend1", (2.0, 0.0, 2.0 * np.sqrt(3.0)), "log", 1.0, 500.0, 1.0, 0.0, 0.0),
    ("log_blend_half_pan", (2.0, 0.0, 2.0 * np.sqrt(3.0)), "log", 1.0, 500.0, 0.5, -0.6, 0.0),
    ("linear_left_spread180", (-6.0, 0.0, 0.0), "linear", 1.0, 11.0, 1.0, 0.0, 180.0),
    ("linear_spread90", (-6.0, 0.0, 0.0), "linear", 1.0, 11.0, 1.0, 0.0, 90.0),
    ("flat_2d", (100.0, 0.0, 0.0), "log", 1.0, 500.0, 0.0, 0.3, 0.0),
]


def gains():
    for name, position, mode, lo, hi, blend, pan2d, spread in CASES:
        p = np.array(position)
        d = np.linalg.norm(p)
        g = rolloff(mode, d, lo, hi)
        p3 = (p[0] / d if d > 0 else 0.0) * (1.0 - min(spread, 180.0) / 180.0)
        q = (1.0 - blend) * pan2d + blend * p3
        v = 1.0 + (g - 1.0) * blend
        print(f"{name} {v * np.sqrt((1 - q) / 2):.9f} {v * np.sqrt((1 + q) / 2):.9f}")


def peak(path):
    x = np.fromfile(path, dtype="<f4").astype(np.float64)
    w = x * np.hanning(len(x))
    n = 16 * len(x)
    spectrum = np.abs(np.fft.rfft(w, n))
    print(f"{np.argmax(spectrum) * RATE / n:.3f}")


if sys.argv[1] == "gains":
    gains()
else:
    peak(sys.argv[2])
