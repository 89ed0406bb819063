#!/usr/bin/env python3
# What a graph of two clip playables under a mixer playable gives on the left output channel at
# 48 kHz, each clip mono at pan 0 (every output channel gets the mono channel times sqrt(1/2)):
# the clips "low.f32" (440 Hz) and "high.f32" (1000 Hz, both of amplitude 0.5 and one second at
# 48 kHz), and "mix.f32", the mix of the blocks pulled from the clock the graph was evaluated at:
# silence for the 2048 samples of the start's lead, then each clip from its own sample 2048 on,
# weighted 0.25 and 0.75. "late44.f32": a 44.1 kHz clip of the 440 Hz sine started alone at
# weight 1, first heard at the same lead, from sample int(44100 * 2048 / 48000) = 1881, stepped
# by 44100 / 48000 per output sample with linear interpolation.
import sys

import numpy as np

folder, frames = sys.argv[1], int(sys.argv[2])
rate = 48000
n = np.arange(rate)
low = (0.5 * np.sin(2.0 * np.pi * 440.0 * n / rate)).astype(np.float32)
high = (0.5 * np.sin(2.0 * np.pi * 1000.0 * n / rate)).astype(np.float32)
low.astype("<f4").tofile(folder + "/low.f32")
high.astype("<f4").tofile(folder + "/high.f32")

gain = np.float64(np.sqrt(0.5))
lead = 2048
out = np.zeros(frames)
k = np.arange(lead, min(frames, rate))
out[k] = gain * (0.25 * low[k].astype(np.float64) + 0.75 * high[k].astype(np.float64))
out.astype("<f4").tofile(folder + "/mix.f32")

rate44 = 44100
m = np.arange(rate44)
low44 = (0.5 * np.sin(2.0 * np.pi * 440.0 * m / rate44)).astype(np.float32)
low44.astype("<f4").tofile(folder + "/low44.f32")
start = int(rate44 * lead / rate)
late = np.zeros(frames)
j = np.arange(lead, frames)
position = start + (j - lead) * (rate44 / rate)
base = np.floor(position).astype(int)
frac = position - base
valid = base + 1 < rate44
late[j[valid]] = gain * ((1.0 - frac[valid]) * low44[base[valid]] + frac[valid] * low44[base[valid] + 1])
late.astype("<f4").tofile(folder + "/late44.f32")
