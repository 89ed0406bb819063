#!/usr/bin/env python3
"""Independent models of muscle clip sampling and clip time, in NumPy float32.

  ClipReference.py cliptime IN OUT   clip times of rows of inputs
  ClipReference.py clip IN OUT       writes random clips and samples them

Little-endian binary files.

cliptime: rows of loop, shift (int32), normalised time, start, stop, cycle offset, speed
(float32) -> per row the time in cycle, the cycle and the clip time (float32). The time plus
the offset splits toward zero (trunc); looping takes the fraction and the whole part, else the
time clamped to [0, 1] and cycle 0; looping with shift adds 1; a speed whose sign bit is set
(signbit, -0 too) reverses: t = 1 - t; the clip time is start + (stop - start) t.

clip: the input is seed, streamed curve count, dense curve count, dense frame count, constant
curve count, time count (int32), then the times (float32). The output is the clip (the words of
the key stream, then the dense part's begin time, sample rate and samples, then the constants),
written as: stream word count (int32), the words, begin time, sample rate (float32), the
samples (frames x curves float32), the constants (float32), then per time the value of every
curve (streamed, dense, constant) evaluated from the segments themselves, not from a cache.

The stream is made here: every curve has keys at irregular times (at least one at time 0 and
several curves share frames), each key a cubic segment c0..c3 valid until the curve's next key;
frames are written in ascending time, a frame holding every key that starts at its time, and
the stream ends with a frame at a time past every evaluation (its key names curve 0).
"""

import struct
import sys

import numpy as np

F32 = np.float32


def cliptime(data):
    row = struct.Struct("<ii5f")
    out = []
    for at in range(0, len(data), row.size):
        loop, shift, time, start, stop, offset, speed = row.unpack_from(data, at)
        time, start, stop, offset, speed = (F32(v) for v in (time, start, stop, offset, speed))
        if loop:
            x = F32(time + offset)
            whole = F32(np.trunc(x))
            t = F32(x - whole)
            cycle = whole
            if shift:
                t = F32(t + F32(1))
        else:
            t = F32(min(max(time, F32(0)), F32(1)))
            cycle = F32(0)
        if np.signbit(speed):
            t = F32(F32(1) - t)
        result = F32(start + F32(F32(stop - start) * t))
        out.append(struct.pack("<3f", t, cycle, result))
    return b"".join(out)


def segment_value(c, d):
    c0, c1, c2, c3 = (F32(v) for v in c)
    d = F32(d)
    return F32(F32(F32(F32(F32(F32(c0 * d) + c1) * d) + c2) * d) + c3)


def clip(data):
    seed, streamed, dense_curves, frames, constants, time_count = struct.unpack_from("<6i", data, 0)
    times = np.frombuffer(data, dtype="<f4", count=time_count, offset=24).astype(F32)
    random = np.random.default_rng(seed)

    # Keys per curve: time 0, then irregular times drawn from a small grid so that curves
    # share frames, up to 4 s.
    grid = np.round(random.uniform(0.05, 4.0, size=12), 2).astype(F32)
    keys = []  # (time, curve, c0..c3)
    for curve in range(streamed):
        chosen = sorted(set(random.choice(grid, size=int(random.integers(0, 6))).tolist()))
        for time in [F32(0)] + [F32(t) for t in chosen]:
            keys.append((F32(time), curve, random.uniform(-2, 2, size=4).astype(F32)))
    end_time = F32(1000)
    words = []
    for time in sorted(set(k[0] for k in keys)):
        frame = [k for k in keys if k[0] == time]
        words.append(struct.pack("<fi", time, len(frame)))
        for _, curve, c in frame:
            words.append(struct.pack("<i4f", curve, *c))
    if streamed:
        words.append(struct.pack("<fi", end_time, 1))
        words.append(struct.pack("<i4f", 0, 0, 0, 0, 0))
    stream = b"".join(words)

    begin = F32(random.uniform(-0.5, 0.5))
    rate = F32(random.choice([10, 24, 30]))
    samples = random.uniform(-3, 3, size=(frames, dense_curves)).astype(F32)
    constant_values = random.uniform(-5, 5, size=constants).astype(F32)

    out = [struct.pack("<i", len(stream) // 4), stream, struct.pack("<2f", begin, rate),
           samples.astype("<f4").tobytes(), constant_values.astype("<f4").tobytes()]
    for t in times:
        values = []
        for curve in range(streamed):
            # The segment of the last key at or before t; before the first key a fresh player
            # holds a zero segment starting at 0.
            own = [k for k in keys if k[1] == curve and k[0] <= t]
            start, _, c = own[-1] if own else (F32(0), curve, np.zeros(4, dtype=F32))
            values.append(segment_value(c, F32(t - start)))
        if dense_curves:
            x = F32(F32(t - begin) * rate)
            whole = F32(np.trunc(x))
            u = F32(x - whole)
            last = frames - 1
            i0 = int(min(max(whole, 0), last)) if frames else -1
            i1 = int(min(max(whole + 1, 0), last)) if frames else -1
            for curve in range(dense_curves):
                if frames == 0:
                    values.append(F32(0))
                    continue
                s0, s1 = samples[i0, curve], samples[i1, curve]
                values.append(F32(s0 + F32(F32(s1 - s0) * u)))
        values.extend(constant_values)
        out.append(np.array(values, dtype="<f4").tobytes())
    return b"".join(out)


def main():
    mode, source_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source_path, "rb") as f:
        data = f.read()
    result = {"cliptime": cliptime, "clip": clip}[mode](data)
    with open(output_path, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    with np.errstate(all="ignore"):
        main()
