#!/usr/bin/env python3
# The left output of a mono 440 Hz sine clip at 48 kHz played at pan 0 (each output channel gets
# the mono channel times sqrt(1/2)): "sine.f32" in the folder given, of the frame count given.
import sys

import numpy as np

folder, frames = sys.argv[1], int(sys.argv[2])
n = np.arange(frames)
clip = np.sin(2.0 * np.pi * 440.0 * n / 48000.0).astype(np.float32)
(clip * np.float32(np.sqrt(0.5))).astype("<f4").tofile(folder + "/sine.f32")
