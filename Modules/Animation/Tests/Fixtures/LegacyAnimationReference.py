#!/usr/bin/env python3
# Reference models of the legacy Animation component's sampling, written from the rules:
#   hermite <in> <out>  lines "keys t v in out ..." then "at t" -> the cubic Hermite value of the
#                       keyed curve (clamped outside its keys), one line per "at"
#   layers <in> <out>   lines "w layer" of contributing states -> their blend weights after
#                       the layer rule (higher layers first, the rest to lower ones, normalised)
#   sync <in> <out>     lines "time length speed weight" of one synchronised layer -> the new
#                       "time effectiveSpeed" of each state
#   crossfade <in> <out> "fade dt steps" -> per step the weights "in out" of a state fading in
#                       from 0 and one fading out from 1 at the rate 1 / fade
import sys

import numpy as np

f32 = np.float32


def hermite(keys, t):
    if t <= keys[0][0]:
        return keys[0][1]
    if t >= keys[-1][0]:
        return keys[-1][1]
    for (t0, v0, _, o0), (t1, v1, i1, _) in zip(keys, keys[1:]):
        if t0 <= t <= t1:
            dt = t1 - t0
            s = (t - t0) / dt
            m0 = o0 * dt
            m1 = i1 * dt
            s2, s3 = s * s, s * s * s
            return (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * v1 + (s3 - s2) * m1
    return keys[-1][1]


def run_hermite(lines):
    out = []
    keys = []
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "keys":
            values = [float(w) for w in words[1:]]
            keys = [tuple(values[i:i + 4]) for i in range(0, len(values), 4)]
        elif words[0] == "at":
            out.append("%.9g" % hermite(keys, float(words[1])))
    return out


def run_layers(lines):
    states = [tuple(float(w) for w in line.split()) for line in lines if line.strip()]
    weights = [0.0] * len(states)
    remaining = 1.0
    for layer in sorted({s[1] for s in states}, reverse=True):
        members = [i for i, s in enumerate(states) if s[1] == layer]
        total = sum(states[i][0] for i in members)
        factor = remaining / max(total, 1.0)
        remaining = max(0.0, remaining - total * remaining)
        for i in members:
            weights[i] = states[i][0] * factor
    total = sum(weights)
    weights = [w / total if total > 0.0001 else 0.0 for w in weights]
    return ["%.7g" % w for w in weights]


def run_sync(lines):
    states = [tuple(float(w) for w in line.split()) for line in lines if line.strip()]
    W = sum(max(s[3], 0.0) for s in states)
    nt = sum(s[0] / s[1] * max(s[3], 0.0) for s in states) / W
    ns = sum(s[2] / s[1] * max(s[3], 0.0) for s in states) / W
    return ["%.7g %.7g" % (nt * s[1], ns * s[1]) for s in states]


def run_crossfade(lines):
    fade, dt, steps = lines[0].split()
    fade, dt, steps = float(fade), float(dt), int(steps)
    rate = 1.0 / fade
    out = []
    for k in range(1, steps + 1):
        w_in = min(1.0, k * dt * rate)
        w_out = max(0.0, 1.0 - k * dt * rate)
        out.append("%.7g %.7g" % (w_in, w_out))
    return out


def main():
    mode, source, target = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source) as handle:
        lines = handle.read().splitlines()
    result = {"hermite": run_hermite, "layers": run_layers, "sync": run_sync, "crossfade": run_crossfade}[mode](lines)
    with open(target, "w") as handle:
        handle.write("\n".join(result) + "\n")


if __name__ == "__main__":
    main()
