#!/usr/bin/python3
# The frame queue's choice of a frame for a time, modelled over random queues: ready frames at
# consecutive frame times that may wrap past the loop's end, and times anywhere in the loop. The
# ready frames straddling a wrap shift every time by first - last before the circular compare.
# Prints one case a line: L t count times... chosen position (-1 for none).
import math
import random

rng = random.Random(484)
for case in range(400):
    L = rng.uniform(1.0, 20.0)
    rate = rng.choice([24.0, 30.0, 60.0, 7.5])
    count = rng.randrange(0, 9)
    start = rng.uniform(0.0, L)
    times = [math.fmod(start + i / rate, L) for i in range(count)]
    if case % 4 == 0:
        t = rng.uniform(0.0, L)
    else:
        t = math.fmod(start + rng.uniform(-0.2, count / rate + 0.2) + L, L)
    first = times[0] if count else -1.0
    last = times[-1] if count else -1.0
    shift = first - last if first > last else 0.0
    chosen, best = -1, None
    for i, time in enumerate(times):
        d = math.fmod(t + shift, L) - math.fmod(time + shift, L)
        if d >= 0.0 and d < L - d and (best is None or d < best):
            chosen, best = i, d
    print(repr(L), repr(t), count, " ".join(repr(x) for x in times), chosen)
