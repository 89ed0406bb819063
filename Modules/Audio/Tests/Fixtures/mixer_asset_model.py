#!/usr/bin/python3
"""The independent mix of a mixer group that holds the sound engine's low-pass unit under a fader.

Usage: mixer_asset_model.py <folder>. Writes input.f32 (the signal a unit plays on every channel,
raw little-endian float32, 48 kHz) and lowpass.f32 (the signal through the engine's published
low-pass design, an RBJ biquad at 1000 Hz and Q 1 run by scipy.signal.lfilter, unscaled), and
prints "ok". The test scales the filtered signal by each fader gain, 10^(dB / 20).
"""
import math
import sys

import numpy as np
from scipy import signal

RATE = 48000
FRAMES = 24 * 1024


def lowpass(fc, q):
    w = 2 * math.pi * fc / RATE
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    b = [(1 - c) / 2, 1 - c, (1 - c) / 2]
    a = [1 + alpha, -2 * c, 1 - alpha]
    return np.array(b) / a[0], np.array(a) / a[0]


def main():
    folder = sys.argv[1]
    t = np.arange(FRAMES)
    rng = np.random.default_rng(11)
    x = 0.4 * np.sin(2 * np.pi * 300 * t / RATE) + 0.2 * np.sin(2 * np.pi * 4000 * t / RATE) + rng.uniform(-0.2, 0.2, FRAMES)
    b, a = lowpass(1000.0, 1.0)
    x.astype("<f4").tofile(f"{folder}/input.f32")
    signal.lfilter(b, a, x).astype("<f4").tofile(f"{folder}/lowpass.f32")
    print("ok")


main()
