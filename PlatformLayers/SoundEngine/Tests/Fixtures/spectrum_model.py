#!/usr/bin/python3
"""NumPy model of a group's spectrum: the last <size> frames of a sine through each window.

Usage: spectrum_model.py <folder> <frames> <size> <frequency> <amplitude>
The sine is amplitude * sin(2 pi f n / 48000) for n = 0 .. frames - 1, rounded to float32 as a
generator writes it. Writes spectrum_<window>.f32: the first size / 2 magnitudes of
numpy.fft.rfft(x * w), times 2 / sum(w), for the windows 0 to 5 (rectangle, triangle, Hamming,
Hann, Blackman, Blackman-Harris, all symmetric), and prints the peak bin of each.
"""
import sys

import numpy as np
from scipy.signal import windows

folder, frames, size, frequency, amplitude = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
n = np.arange(frames)
x = (amplitude * np.sin(2 * np.pi * frequency * n / 48000)).astype(np.float32).astype(np.float64)[-size:]
shapes = [np.ones(size), np.bartlett(size), np.hamming(size), np.hanning(size), np.blackman(size),
          windows.blackmanharris(size, sym=True)]
for index, w in enumerate(shapes):
    magnitude = np.abs(np.fft.rfft(x * w))[: size // 2] * 2 / w.sum()
    magnitude.astype("<f4").tofile(f"{folder}/spectrum_{index}.f32")
    print(index, int(np.argmax(magnitude)))
