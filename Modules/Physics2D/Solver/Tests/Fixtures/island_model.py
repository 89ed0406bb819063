#!/usr/bin/python3
"""One free body integrated by the island's rules in single precision.

Each "free" line: "free <dt> <linear damping> <angular damping> <gravity y> <vx> <vy> <w>
<max translation> <max rotation> <steps> <x> <y> <angle> <vx> <vy> <w>", the body starting at the
origin with angle 0 and ending after the given steps. Velocities gain h*gravity, are divided by
1 + h*damping, then scaled down so that one step covers at most the limits; positions follow.
Each "sleep" line: "sleep <dt> <time to sleep> <step>": the first step (0 first) whose accumulated
sleep time reaches the time to sleep.
"""
import numpy as np

f = np.float32


def free(dt, lin_damp, ang_damp, gy, vx, vy, w, max_t, max_r, steps):
    dt, lin_damp, ang_damp, gy = f(dt), f(lin_damp), f(ang_damp), f(gy)
    v = np.array([vx, vy], dtype=f)
    w0 = w
    w = f(w)
    c = np.zeros(2, dtype=f)
    a = f(0.0)
    max_t, max_r = f(max_t), f(max_r)
    for _ in range(steps):
        v = v + dt * np.array([0.0, gy], dtype=f)
        v = v * (f(1.0) / (f(1.0) + dt * lin_damp))
        w = w * (f(1.0) / (f(1.0) + dt * ang_damp))
        t = dt * v
        if f(t[0] * t[0] + t[1] * t[1]) > max_t * max_t:
            v = v * (max_t / f(np.sqrt(f(t[0] * t[0] + t[1] * t[1]))))
        r = dt * w
        if r * r > max_r * max_r:
            w = w * (max_r / abs(r))
        c = c + dt * v
        a = a + dt * w
    return [dt, lin_damp, ang_damp, gy, vx, vy, w0, max_t, max_r, steps, c[0], c[1], a, v[0], v[1], w]


def text(values):
    return " ".join(repr(float(v)) for v in values)


rows = [
    # Damping 1 at dt 0.02: every step divides by 1.02 after gravity.
    (0.02, 1.0, 1.0, -10.0, 3.0, 0.0, 2.0, 100.0, 157.08, 10),
    (1.0 / 60.0, 0.5, 0.0, -10.0, 0.0, 4.0, 0.0, 100.0, 157.08, 60),
    # Fast enough to hit the translation limit of 2 per step.
    (1.0 / 60.0, 0.0, 0.0, 0.0, 300.0, -40.0, 0.0, 2.0, 0.5 * np.pi, 5),
    # And the rotation limit of a quarter turn per step.
    (1.0 / 60.0, 0.0, 0.0, 0.0, 0.0, 0.0, 200.0, 2.0, 0.5 * np.pi, 5),
]
for row in rows:
    dt, ld, ad, gy, vx, vy, w, mt, mr, steps = row
    print("free", text(free(dt, ld, ad, gy, vx, vy, w, mt, mr, steps)))

for dt in (1.0 / 60.0, 0.02, 0.1):
    sleep = f(0.0)
    step = 0
    while True:
        sleep = f(sleep + f(dt))
        if sleep >= f(0.5):
            break
        step += 1
    print("sleep", text([f(dt), 0.5, step]))
