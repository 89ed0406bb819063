#!/usr/bin/python3
"""The built-in filter components at their defaults, through the sound layer's models.

Usage: filter_defaults_model.py <folder>
Writes <case>.in.f32 and <case>.f32 as effect_model.py does and prints "<case> <unit type>
<frames>" for each: the high-pass at 5000 Hz, Q 1; the low-pass at its default key's cutoff
(0.22727273 x 21990 + 10 Hz in single precision), Q 1; the echo at 500 ms, decay 0.5, dry and wet
1; the distortion at 0.5; the chorus at dry and wets 0.5, 40 ms, 0.8 Hz, depth 0.03 and the
feedback the component never writes (the unit's 0).
"""
import os
import sys

import numpy as np
from scipy import signal

folder = sys.argv[1]
MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../PlatformLayers/SoundEngine/Tests/Fixtures/effect_model.py")
# The model's file runs its own cases when executed: only its functions are taken.
model = {"__name__": "effect_model"}
exec(compile(open(MODEL).read().replace("\nmain()\n", "\n"), MODEL, "exec"), model)

FRAMES = 32 * 1024
RATE = model["RATE"]
impulse = np.zeros(FRAMES)
impulse[0] = 1.0
t = np.arange(FRAMES)
rng = np.random.default_rng(11)
noise = 0.5 * np.sin(2 * np.pi * 300 * t / RATE) + rng.uniform(-0.3, 0.3, FRAMES)
sine = 0.8 * np.sin(2 * np.pi * 440 * t / RATE)
cutoff = float(np.float32(np.float32(0.22727273) * np.float32(21990.0) + np.float32(10.0)))
cases = []
b, a = model["biquad"](5, 5000.0, 1.0)
cases.append(("defaults_highpass", 5, noise, signal.lfilter(b, a, noise)))
b, a = model["biquad"](3, cutoff, 1.0)
cases.append(("defaults_lowpass", 3, noise, signal.lfilter(b, a, noise)))
cases.append(("defaults_echo", 6, impulse, model["echo"](impulse, 500, 0.5, 1, 1)))
cases.append(("defaults_distortion", 8, sine, model["distortion"](sine, 0.5)))
cases.append(("defaults_chorus", 12, noise, model["chorus"](noise, 0.5, (0.5, 0.5, 0.5), 40, 0.8, 0.03, 0.0)))
for name, kind, x, y in cases:
    x.astype("<f4").tofile(f"{folder}/{name}.in.f32")
    y.astype("<f4").tofile(f"{folder}/{name}.f32")
    print(name, kind, FRAMES)
