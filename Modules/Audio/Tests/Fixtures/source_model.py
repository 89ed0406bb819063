#!/usr/bin/python3
"""What an audio source playing one mono clip sounds like, by the sound engine's published designs.

Usage: source_model.py <folder>
Writes clip.f32 (the clip's mono samples, 48 kHz) and, per case, <case>.f32 (the left output
channel), and prints "<case> <frames>" for each. A mono channel at pan 0 reaches each output
channel times sqrt(1/2); the units of a group run oldest first; a channel of pitch p reads the clip
at p frames per output frame by linear interpolation, silence past the last frame.
  play: the clip as it is.
  lowpass_distortion / distortion_lowpass: a 2000 Hz, Q 1 low-pass and a distortion at level 0.5,
    in that order.
  oneshot_half: the clip at volume scale 0.5.
  pitch_2 and pitch_0.75: the clip read at those pitches.
"""
import os
import sys

import numpy as np
from scipy import signal

folder = sys.argv[1]
MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../PlatformLayers/SoundEngine/Tests/Fixtures/effect_model.py")
model = {"__name__": "effect_model"}
exec(compile(open(MODEL).read().replace("\nmain()\n", "\n"), MODEL, "exec"), model)

RATE = model["RATE"]
FRAMES = 16 * 1024
PAN = np.sqrt(0.5)
t = np.arange(FRAMES)
rng = np.random.default_rng(23)
clip = (0.4 * np.sin(2 * np.pi * 700 * t / RATE) + rng.uniform(-0.4, 0.4, FRAMES)).astype(np.float32)
clip.tofile(f"{folder}/clip.f32")
x = clip.astype(np.float64) * PAN

b, a = model["biquad"](3, 2000.0, 1.0)


def lowpass(v):
    return signal.lfilter(b, a, v)


def distortion(v):
    return model["distortion"](v, 0.5)


def pitched(p):
    positions = np.arange(FRAMES) * p
    return np.interp(positions, np.arange(FRAMES + 1), np.append(x, 0.0), right=0.0)


cases = [
    ("play", x),
    ("lowpass_distortion", distortion(lowpass(x))),
    ("distortion_lowpass", lowpass(distortion(x))),
    ("oneshot_half", 0.5 * x),
    ("pitch_2", pitched(2.0)),
    ("pitch_0.75", pitched(0.75)),
]
for name, y in cases:
    y.astype("<f4").tofile(f"{folder}/{name}.f32")
    print(name, FRAMES)
