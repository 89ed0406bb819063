#!/usr/bin/python3
"""Random well-conditioned 3x3 systems, solved in double precision by NumPy.

Each line: "solve33 <9 matrix entries, column by column> <b 3> <x 3>",
"solve22 <4 entries of the upper-left block, by column> <b 2> <x 2>",
"syminv33 <6 upper-triangle entries a11 a12 a13 a22 a23 a33> <9 inverse entries, by column>".
The inputs are printed as the single-precision values the engine reads.
"""
import numpy as np

rng = np.random.default_rng(294)


def f32(a):
    return np.asarray(a, dtype=np.float32).astype(np.float64)


def text(values):
    return " ".join(repr(float(v)) for v in np.ravel(values))


for _ in range(50):
    while True:
        m = f32(rng.uniform(-2.0, 2.0, (3, 3)))
        if np.linalg.cond(m) < 20.0:
            break
    b = f32(rng.uniform(-5.0, 5.0, 3))
    print("solve33", text(m.T), text(b), text(np.linalg.solve(m, b)))
    m2 = m[:2, :2]
    if np.linalg.cond(m2) < 20.0:
        print("solve22", text(m2.T), text(b[:2]), text(np.linalg.solve(m2, b[:2])))
    s = m @ m.T + np.eye(3)
    s = f32(s)
    upper = [s[0, 0], s[0, 1], s[0, 2], s[1, 1], s[1, 2], s[2, 2]]
    full = np.array([[upper[0], upper[1], upper[2]], [upper[1], upper[3], upper[4]], [upper[2], upper[4], upper[5]]])
    print("syminv33", text(upper), text(np.linalg.inv(full).T))
