#!/usr/bin/python3
# The local positions an Animator playing a looping dense clip writes frame after frame: the
# clip's frames (rate 10, 11 frames over [0, 1]) linearly interpolated with NumPy at the state's
# time after each step of 0.1 s, wrapped into the clip's length.
import numpy as np

rate = 10.0
frames = np.arange(11) / rate
x = np.array([0.0, 0.4, 1.6, 3.6, 6.4, 10.0, 6.4, 3.6, 1.6, 0.4, 0.0])
y = frames * 2.0 - 1.0
z = np.sin(frames * np.pi)

for step in (0.1,):
    out = []
    for k in range(1, 13):
        t = np.float32(k * np.float32(step)) % np.float32(1.0)
        out.append((float(np.interp(t, frames, x)), float(np.interp(t, frames, y)), float(np.interp(t, frames, z))))
    print("step", step)
    for p in out:
        print("{%.7ff, %.7ff, %.7ff}," % p)
print("samples")
print(", ".join("%.9gf, %.9gf, %.9gf" % (a, b, c) for a, b, c in zip(x, y, z)))
