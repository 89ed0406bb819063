#!/usr/bin/env python3
"""Independent models of the animation playables, in NumPy float32.

  PlayableReference.py mix IN OUT      a mixer playable's two passes over its inputs
  PlayableReference.py offset IN OUT   the offset playable's change of the motion transform
  PlayableReference.py delta IN OUT    the motion-X-to-delta playable over a run of frames
  PlayableReference.py hermite IN OUT  a clip playable's sampled curves at its local times
  PlayableReference.py layer IN OUT    a layer mixer's pose pass over its layers

offset: cases of P (3 float32), Q (4), the input's motion translation t (3) and rotation q (4)
until the end; per case t' = R(Q) t + P and q' = Q q (normalised Q), 7 float32.
delta: n (int32), then n frames of valid (int32), T (3 float32), Q (4), time step (float32),
linear-velocity-blending (int32); per frame: written (int32) and, the delta being from the last
valid frame's (T0, Q0) when the frame before was valid too, the translation R(Q0)^-1 (T - T0)
and the rotation vector of Q0^-1 Q (both times 1 / time step when blending linear velocities),
6 float32. Rotations go through SciPy.
hermite: n curves (int32), each k keys (int32) of time, value, in slope, out slope (float32);
loop (int32), start, stop, cycle offset, time scale, length (float32), m times (int32) and m
local times (float32); per time, the n curves' values (float32) at the clip time: u = time /
length (0 for length 0), f the fraction of u + offset cut toward zero (+1 when looping and u <
0), u clamped to [0, 1] when not looping, 1 - f for a negative time scale, sample at start +
(stop - start) f. A curve is the cubic Hermite spline of its keys (an infinite slope holds the
left key's value), held at its first and last values outside them.
layer: cases of P Q S F I, the value IDs (uint32) of every position, rotation, scale, float and
int, base values, L (int32) layers of port weight (float32), additive (int32), transform mask
entry count (int32, -1 none) with its (path hash uint32, weight float32) pairs, the layer's
values and mask; per case the destination's values and mask. A layer of weight above 0 takes a
value where its mask is set and its transform mask passes the value's ID (floats always pass;
ID 0 passes any entry above 0): over the destination's value when already written, else the
base's, an override layer moves toward its value by w (rotations: sign-aligned lerp,
normalised) and takes it at w >= 1; an additive one adds w x value (rotations: previous times
the layer's rotation with its vector part scaled by w, normalised). Ints take the layer's
value above w = 0.5 and otherwise keep the previous one, unwritten.

Little-endian binary input, a run of cases until the end of the file. A case:
  P Q S F I (int32 counts), pass (int32: 0 root, 1 pose), write-values, additive,
  has-root-values, root position, rotation and scale slot (int32, -1 absent), has-override (int32),
  defaults (value array), override (value array, when present), the destination's values and
  mask before the pass, n (int32), then n inputs: weight (float32), delayed (int32), values, mask.
A value array is P x 4, Q x 4, S x 4 and F float32, then I int32; a mask P + Q + S + F + I bytes,
kinds in that order. An input writes its masked values into the result it is given and sets
those mask entries; it leaves every other entry as it finds it.

Output per case: the destination's values and mask after the pass.

The rules: inputs take part when their weight is above 0 and they are not delayed. None: clear
(root pass: the root slots' mask entries, and the float entries when writing values; pose pass:
every entry). One at exactly 1.0: it writes the destination itself. Otherwise the destination's
visited entries are cleared (root pass: root slots and, when writing values, floats; pose pass:
all), each input writes a cleared scratch result which is accumulated where it has values (first
touch: value and weight 0, an int's weight -1; vectors add w x xyz; rotations add w x q, negated
when the dot product with the running sum is negative; floats add w x value; ints take the value
of a weight above the one kept), then visited entries with a summed weight below 1 get (1 - W) x
the default (the override, else the constant's; none when additive), rotations sign-aligned, and
every visited rotation is normalised.
"""

import sys

import numpy as np
from scipy.spatial.transform import Rotation

F32 = np.float32


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, dtype, count):
        values = np.frombuffer(self.data, dtype=dtype, count=count, offset=self.at).copy()
        self.at += values.nbytes
        return values

    def int(self):
        return int(self.take("<i4", 1)[0])

    def float(self):
        return F32(self.take("<f4", 1)[0])

    def done(self):
        return self.at >= len(self.data)


def read_values(r, shape):
    p, q, s, f, i = shape
    return {
        "p": r.take("<f4", 4 * p).reshape(p, 4),
        "q": r.take("<f4", 4 * q).reshape(q, 4),
        "s": r.take("<f4", 4 * s).reshape(s, 4),
        "f": r.take("<f4", f),
        "i": r.take("<i4", i),
    }


def read_mask(r, shape):
    return {k: r.take("u1", n).astype(bool) for k, n in zip("pqsfi", shape)}


def write(out, values, mask):
    for k in "pqsfi":
        out.append(values[k].astype("<i4" if k == "i" else "<f4").tobytes())
    for k in "pqsfi":
        out.append(mask[k].astype("u1").tobytes())


def visited(pass_, write_values, has_root, slots, shape):
    """(kind, index) pairs the pass accumulates and completes."""
    result = []
    if pass_ == 1:
        for k, n in zip("pqsfi", shape):
            result += [(k, j) for j in range(n)]
        return result
    if has_root:
        for k, j in zip("pqs", slots):
            if j >= 0:
                result.append((k, j))
    if write_values:
        result += [("f", j) for j in range(shape[3])]
    return result


def overlay(values, mask, source, source_mask):
    for k in "pqsfi":
        values[k][source_mask[k]] = source[k][source_mask[k]]
        mask[k] |= source_mask[k]


def normalise(q):
    q64 = q.astype(np.float64)
    return (q64 / np.sqrt(np.dot(q64, q64))).astype(F32)


def run_case(r, out):
    shape = [r.int() for _ in range(5)]
    pass_, write_values, additive, has_root = r.int(), r.int(), r.int(), r.int()
    slots = [r.int() for _ in range(3)]
    has_override = r.int()
    defaults = read_values(r, shape)
    override = read_values(r, shape) if has_override else None
    values = read_values(r, shape)
    mask = read_mask(r, shape)
    n = r.int()
    inputs = []
    for _ in range(n):
        w, delayed = r.float(), r.int()
        inputs.append((w, delayed, read_values(r, shape), read_mask(r, shape)))
    entries = visited(pass_, write_values, has_root, slots, shape)
    taking = [(w, v, m) for (w, delayed, v, m) in inputs if w > F32(0) and not delayed]
    if not taking:
        for k, j in entries:
            mask[k][j] = False
        write(out, values, mask)
        return
    if len(taking) == 1 and taking[0][0] == F32(1):
        overlay(values, mask, taking[0][1], taking[0][2])
        write(out, values, mask)
        return
    for k, j in entries:
        mask[k][j] = False
    weight = {k: np.zeros(len(values[k]), F32) for k in "pqsfi"}
    for w, v, m in taking:
        for k, j in entries:
            if not m[k][j]:
                continue
            if not mask[k][j]:
                mask[k][j] = True
                weight[k][j] = F32(-1) if k == "i" else F32(0)
                if k in "pqs":
                    values[k][j] = np.zeros(4, F32)
                else:
                    values[k][j] = 0
            if k == "i":
                if w > weight[k][j]:
                    weight[k][j] = w
                    values[k][j] = v[k][j]
                continue
            weight[k][j] = F32(weight[k][j] + w)
            if k in "ps":
                values[k][j][:3] = (values[k][j][:3] + w * v[k][j][:3]).astype(F32)
            elif k == "q":
                sign = F32(-1) if np.dot(values[k][j], v[k][j]) < 0 else F32(1)
                values[k][j] = (values[k][j] + (sign * w) * v[k][j]).astype(F32)
            else:
                values[k][j] = F32(values[k][j] + w * v[k][j])
    d = None if additive else (override if override is not None else defaults)
    for k, j in entries:
        if not mask[k][j] or k == "i":
            continue
        rest = F32(F32(1) - weight[k][j])
        fill = d is not None and weight[k][j] < F32(1)
        if k in "ps":
            if fill:
                values[k][j][:3] = (values[k][j][:3] + rest * d[k][j][:3]).astype(F32)
        elif k == "q":
            if fill:
                sign = F32(-1) if np.dot(values[k][j], d[k][j]) < 0 else F32(1)
                values[k][j] = (values[k][j] + (sign * rest) * d[k][j]).astype(F32)
            values[k][j] = normalise(values[k][j])
        else:
            if fill:
                values[k][j] = F32(values[k][j] + rest * d[k][j])
    write(out, values, mask)


def rotation(q):
    return Rotation.from_quat(np.asarray(q, np.float64))


def run_offset(r, out):
    p = r.take("<f4", 3).astype(np.float64)
    q_offset = rotation(r.take("<f4", 4))
    t = r.take("<f4", 3).astype(np.float64)
    q = rotation(r.take("<f4", 4))
    moved = q_offset.apply(t) + p
    turned = (q_offset * q).as_quat()
    # The same rotation as the product of the stored quaternions: keep that sign.
    out.append(np.concatenate([moved, turned]).astype("<f4").tobytes())


def run_delta(r, out):
    n = r.int()
    previous = None
    had = False
    for _ in range(n):
        valid = r.int()
        t = r.take("<f4", 3).astype(np.float64)
        q = r.take("<f4", 4)
        dt = float(r.float())
        linear = r.int()
        result = np.zeros(6)
        written = 0
        if valid and had:
            t0, q0 = previous
            inverse = rotation(q0).inv()
            result[:3] = inverse.apply(t - t0)
            result[3:] = (inverse * rotation(q)).as_rotvec()
            if linear:
                result /= dt
            written = 1
        had = bool(valid)
        if valid:
            previous = (t, q)
        out.append(np.array([written], "<i4").tobytes() + result.astype("<f4").tobytes())


def hermite(keys, t):
    times = [k[0] for k in keys]
    if t <= times[0]:
        return keys[0][1]
    if t >= times[-1]:
        return keys[-1][1]
    i = max(j for j in range(len(keys) - 1) if times[j] <= t)
    (t0, v0, _, out0), (t1, v1, in1, _) = keys[i], keys[i + 1]
    if np.isinf(out0) or np.isinf(in1):
        return v0
    dx = t1 - t0
    s = (t - t0) / dx
    h00 = 2 * s**3 - 3 * s**2 + 1
    h10 = s**3 - 2 * s**2 + s
    h01 = -2 * s**3 + 3 * s**2
    h11 = s**3 - s**2
    return h00 * v0 + h10 * dx * out0 + h01 * v1 + h11 * dx * in1


def run_hermite(r, out):
    curves = []
    for _ in range(r.int()):
        k = r.int()
        curves.append([tuple(float(x) for x in r.take("<f4", 4)) for _ in range(k)])
    loop = r.int()
    start, stop, offset, scale, length = (float(x) for x in r.take("<f4", 5))
    for _ in range(r.int()):
        time = float(r.float())
        u = time / length if length != 0 else 0.0
        if loop:
            x = u + offset
            f = x - np.trunc(x)
            if u < 0:
                f += 1
        else:
            f = min(max(u, 0.0), 1.0)
        if scale < 0:
            f = 1 - f
        t = start + (stop - start) * f
        out.append(np.array([hermite(c, t) for c in curves], "<f4").tobytes())


def quat_mul(a, b):
    ax, ay, az, aw = (np.float64(x) for x in a)
    bx, by, bz, bw = (np.float64(x) for x in b)
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz])


def run_layer(r, out):
    shape = [r.int() for _ in range(5)]
    ids = {k: r.take("<u4", n) for k, n in zip("pqsfi", shape)}
    base = read_values(r, shape)
    values = {k: base[k].copy() * 0 for k in "pqsfi"}
    mask = {k: np.zeros(n, bool) for k, n in zip("pqsfi", shape)}
    for _ in range(r.int()):
        w, additive, entries = r.float(), r.int(), r.int()
        pairs = [(int(r.take("<u4", 1)[0]), r.float()) for _ in range(max(entries, 0))]
        source = read_values(r, shape)
        written = read_mask(r, shape)
        if not w > F32(0):
            continue
        for k, n in zip("pqsfi", shape):
            for j in range(n):
                if not written[k][j]:
                    continue
                if k != "f" and entries >= 0:
                    if not any(pw > 0 and (ids[k][j] == 0 or h == ids[k][j]) for h, pw in pairs):
                        continue
                prev = values[k][j].copy() if mask[k][j] else base[k][j].copy()
                src = source[k][j]
                if k == "i":
                    if w > F32(0.5):
                        values[k][j], mask[k][j] = src, True
                    else:
                        values[k][j], mask[k][j] = prev, False
                    continue
                if additive:
                    if k == "q":
                        scaled = np.array([w * src[0], w * src[1], w * src[2], src[3]], np.float64)
                        scaled /= np.sqrt(np.dot(scaled, scaled))
                        values[k][j] = quat_mul(prev, scaled).astype(F32)
                    else:
                        values[k][j] = (prev + w * src).astype(F32)
                elif w < F32(1):
                    if k == "q":
                        s_ = -src if np.dot(prev, src) < 0 else src
                        values[k][j] = normalise((prev + (s_ - prev) * w).astype(F32))
                    else:
                        values[k][j] = (prev + (src - prev) * w).astype(F32)
                else:
                    values[k][j] = src
                mask[k][j] = True
    write(out, values, mask)


def main():
    mode, source, target = sys.argv[1:4]
    runs = {"mix": run_case, "offset": run_offset, "delta": run_delta, "hermite": run_hermite, "layer": run_layer}
    if mode not in runs:
        sys.exit("unknown mode " + mode)
    with open(source, "rb") as f:
        r = Reader(f.read())
    out = []
    while not r.done():
        runs[mode](r, out)
    with open(target, "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main()
