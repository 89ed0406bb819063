"""A NumPy model of the particle colour modules in float32 and integer arithmetic: the baked
table of a gradient, the table kernels (blend and fixed), the float kernels, the byte lerps, both
multiplies and the draws with uint32 wrapping.

A gradient is written as "gradient <mode> <colour keys> <alpha keys>" followed by eight
"r g b a" keys, eight colour-key times and eight alpha-key times (0..65535).

Usage:
  ColorModuleReference.py tables <input> <output>
      input: gradient blocks.
      output: per gradient one line: the count, then for each of the 16 slots the time's bits,
      the colour word and the inverse interval's bits (hexadecimal).
  The table: colour-key times times the float 0x37800080, alpha-key times divided by 65535, a
  duplicate replaced by the last entry, fixed mode lowering every time by the same float, sorted,
  1.0 appended (or the 16th time set to 1.0), padded with 1.0 to four, each time's colour from
  the float kernel of the gradient's mode, and 1 / (t[k] - t[k-1]) from k = 1.

  ColorModuleReference.py frames <input> <output> [swapped]
      input: blocks "case <frames> <particles> <lifetime mode> <speed mode> <range x> <range y>",
      "lifetime <minColor rgba> <maxColor rgba>" with two gradient blocks (max, min), the same
      for "speed", then one line per particle "<seed> <colour word>", "end".
      output: uint32 words: per frame and particle the colour after both modules' passes.
  Frame f, particle i: agePercent = ((37 i + 11 f) mod 10001) x 0.01 and velocity
  (((7 i + 3 f) mod 301) x 0.01, 0, 0) with module velocity (0, that x 0.5, 0), all float32. The
  colour over lifetime at t = age x 0.01, then the colour by speed at the speed remapped through
  the range and clamped, each multiplied in with the rounded multiply (swapped: with the
  single-particle multiply, a model that must disagree). A mode outside 0..4 acts as mode 2.
"""
import sys

import numpy as np

F = np.float32
U = np.uint32
RECIPROCAL = np.array([0x37800080], dtype=np.uint32).view(np.float32)[0]
SCALE = np.array([0x34000001], dtype=np.uint32).view(np.float32)[0]
MULTIPLIER = U(1812433253)


class Gradient:
    def __init__(self, words):
        self.mode = int(words[0])
        self.color_count = int(words[1])
        self.alpha_count = int(words[2])
        at = 3
        self.keys = np.array([float(w) for w in words[at : at + 32]], dtype=np.float32).reshape(8, 4)
        at += 32
        self.color_times = [int(w) for w in words[at : at + 8]]
        self.alpha_times = [int(w) for w in words[at + 8 : at + 16]]
        self.fixed = self.mode != 0

    def channel(self, times, count, T, channel):
        """The float kernel of one kind of key: T (float32 array) clamped to the keys' range."""
        if count < 2:
            return np.ones(T.shape, dtype=np.float32)
        ct = [F(x) for x in times[:count]]
        Tc = np.minimum(np.maximum(T, ct[0]), ct[count - 1]).astype(np.float32)
        values = self.keys[:count, channel]
        out = np.zeros(T.shape, dtype=np.float32)
        done = np.zeros(T.shape, dtype=bool)
        if self.fixed:
            for j in range(count):
                take = ~done & ((Tc <= ct[j]) | (j == count - 1))
                out[take] = values[j]
                done |= take
            return out
        for i in range(1, count):
            take = ~done & ((Tc <= ct[i]) | (i == count - 1))
            span = max(F(ct[i] - ct[i - 1]), F(0.000001))
            w = np.minimum(((Tc - ct[i - 1]).astype(np.float32) / span).astype(np.float32), F(1.0))
            value = (values[i - 1] + ((values[i] - values[i - 1]).astype(np.float32) * w).astype(np.float32)).astype(np.float32)
            out[take] = value[take]
            done |= take
        return out

    def evaluate(self, t):
        """Four bytes per time, packed as words."""
        t = np.asarray(t, dtype=np.float32)
        t = np.where(np.isnan(t), F(0.0), np.clip(t, F(0.0), F(1.0))).astype(np.float32)
        T = (t * F(65535.0)).astype(np.float32)
        channels = [self.channel(self.color_times, self.color_count, T, c) for c in range(3)]
        channels.append(self.channel(self.alpha_times, self.alpha_count, T, 3))
        return pack([to_byte(c) for c in channels])


def to_byte(value):
    value = np.asarray(value, dtype=np.float32)
    clamped = np.where(value > 0, np.minimum(value, F(1.0)), F(0.0)).astype(np.float32)
    return ((clamped * F(255.0)).astype(np.float32) + F(0.5)).astype(np.float32).astype(np.int64)


def pack(channels):
    return (channels[0] | (channels[1] << 8) | (channels[2] << 16) | (channels[3] << 24)).astype(np.int64)


def unpack(words):
    words = np.asarray(words, dtype=np.int64)
    return [(words >> (8 * c)) & 0xFF for c in range(4)]


def lerp_bytes(a, b, w):
    ca, cb = unpack(a), unpack(b)
    return pack([ca[c] + np.floor_divide(w * (cb[c] - ca[c]) + 128, 256) for c in range(4)])


def multiply_rounded(o, c):
    co, cc = unpack(o), unpack(c)
    out = []
    for k in range(4):
        x = co[k] * cc[k] + 128
        out.append((x + (x >> 8)) >> 8)
    return pack(out)


def multiply_single(o, c):
    co, cc = unpack(o), unpack(c)
    return pack([((cc[k] + 1) * co[k]) >> 8 for k in range(4)])


def weight(r):
    w = np.trunc((np.asarray(r, dtype=np.float32) * F(255.0)).astype(np.float32))
    return np.clip(np.nan_to_num(w, nan=0.0), 0, 255).astype(np.int64)


def build_table(g):
    collected = [F(F(x) * RECIPROCAL) for x in g.color_times[: min(g.color_count, 8)]]
    collected += [F(F(x) / F(65535.0)) for x in g.alpha_times[: min(g.alpha_count, 8)]]
    n = len(collected)
    i = 0
    while i < n:
        j = i + 1
        while j < n:
            if collected[j] == collected[i]:
                n -= 1
                collected[j] = collected[n]
            else:
                j += 1
        i += 1
    collected = collected[:n]
    if g.fixed:
        collected = [F(c - RECIPROCAL) for c in collected]
    collected.sort()
    if n < 16:
        collected.append(F(1.0))
        n += 1
    else:
        collected[15] = F(1.0)
    padded = (n + 3) & ~3
    times = np.array(collected + [F(1.0)] * (padded - n) + [F(0.0)] * (16 - padded), dtype=np.float32)
    colors = np.zeros(16, dtype=np.int64)
    colors[:padded] = g.evaluate(times[:padded])
    inverse = np.zeros(16, dtype=np.float32)
    with np.errstate(divide="ignore"):
        for k in range(1, n):
            inverse[k] = F(F(1.0) / F(times[k] - times[k - 1]))
    return n, times, colors, inverse


def table_blend(table, t):
    """t: float32 array of shape (groups, 4)."""
    count, times, colors, inverse = table
    out = np.full(t.shape, 0xFFFFFFFF, dtype=np.int64)
    finished = np.zeros(t.shape, dtype=bool)
    start = np.ones(t.shape[0], dtype=np.int64)
    for g in range(t.shape[0]):
        i = 1
        while i < count and np.all(times[i] < t[g]):
            i += 1
        start[g] = i
    for i in range(1, count):
        active = (start <= i)[:, None] & ~finished
        into = np.minimum(F(1.0), np.maximum(F(0.0), (t - times[i - 1]).astype(np.float32))).astype(np.float32)
        with np.errstate(invalid="ignore"):
            w = weight((into * inverse[i]).astype(np.float32))
        value = lerp_bytes(np.full(t.shape, colors[i - 1]), np.full(t.shape, colors[i]), w)
        out = np.where(active, value, out)
        finished |= active & (t < times[i])
    return out


def table_fixed(table, t):
    count, times, colors, _ = table
    out = np.full(t.shape, 0xFFFFFFFF, dtype=np.int64)
    finished = np.zeros(t.shape, dtype=bool)
    start = np.zeros(t.shape[0], dtype=np.int64)
    for g in range(t.shape[0]):
        j = 0
        while j < count and np.all(times[j] < t[g]):
            j += 1
        start[g] = j
    for j in range(count):
        active = (start <= j)[:, None] & ~finished
        out = np.where(active, colors[j], out)
        finished |= active & (t < times[j])
    return out


def draws(seeds, constant):
    with np.errstate(over="ignore"):
        x = (seeds + U(constant)).astype(np.uint32)
        y = (x * MULTIPLIER + U(1)).astype(np.uint32)
        z = (y * MULTIPLIER + U(1)).astype(np.uint32)
        w = (z * MULTIPLIER + U(1)).astype(np.uint32)
    t = x ^ (x << U(11))
    w = w ^ (w >> U(19)) ^ t ^ (t >> U(8))
    return ((w & U(0x7FFFFF)).astype(np.float32) * SCALE).astype(np.float32)


class Setting:
    def __init__(self, words, max_gradient, min_gradient):
        self.min_color = [F(float(w)) for w in words[0:4]]
        self.max_color = [F(float(w)) for w in words[4:8]]
        self.max = max_gradient
        self.min = min_gradient


def module_colors(mode, setting, t, r):
    """The colours of a module's bulk pass; t and r of shape (groups, 4)."""
    if not 0 <= mode <= 4:
        mode = 2
    if mode == 0:
        return np.full(t.shape, pack([to_byte(c) for c in setting.max_color]))
    if mode == 2:
        a = pack([to_byte(c) for c in setting.min_color])
        b = pack([to_byte(c) for c in setting.max_color])
        return lerp_bytes(np.full(t.shape, a), np.full(t.shape, b), weight(r))
    if mode == 4:
        return setting.max.evaluate(r.reshape(-1)).reshape(t.shape)
    max_table = build_table(setting.max)
    max_colors = (table_fixed if setting.max.fixed else table_blend)(max_table, t)
    if mode == 1:
        return max_colors
    min_table = build_table(setting.min)
    min_colors = (table_fixed if setting.min.fixed else table_blend)(min_table, t)
    return lerp_bytes(min_colors, max_colors, weight(r))


def read_gradient(lines, i):
    words = lines[i][1:] + lines[i + 1] + lines[i + 2] + lines[i + 3] + lines[i + 4] + lines[i + 5] + lines[i + 6] + lines[i + 7] + lines[i + 8] + lines[i + 9] + lines[i + 10]
    return Gradient(words), i + 11


def gradient_block(lines, i):
    """A gradient block: its head line and ten lines of keys and times."""
    return read_gradient(lines, i)


def tables(input_path, output_path):
    with open(input_path) as f:
        lines = [line.split() for line in f if line.strip()]
    out = []
    i = 0
    while i < len(lines):
        g, i = gradient_block(lines, i)
        n, times, colors, inverse = build_table(g)
        fields = [str(n)]
        for k in range(16):
            fields.append("%08x %08x %08x" % (times[k].view(np.uint32), colors[k] & 0xFFFFFFFF, inverse[k].view(np.uint32)))
        out.append(" ".join(fields))
    with open(output_path, "w") as f:
        f.write("\n".join(out) + "\n")


def frames(input_path, output_path, swapped):
    with open(input_path) as f:
        lines = [line.split() for line in f if line.strip()]
    multiply = multiply_single if swapped else multiply_rounded
    out = []
    i = 0
    while i < len(lines):
        head = lines[i]
        count_frames, n = int(head[1]), int(head[2])
        life_mode, speed_mode = int(head[3]), int(head[4])
        range_x, range_y = F(float(head[5])), F(float(head[6]))
        i += 1
        settings = []
        for _ in range(2):
            words = lines[i][1:]
            g_max, i2 = gradient_block(lines, i + 1)
            g_min, i2 = gradient_block(lines, i2)
            settings.append(Setting(words, g_max, g_min))
            i = i2
        seeds = np.array([int(lines[i + p][0]) for p in range(n)], dtype=np.uint32)
        start = np.array([int(lines[i + p][1]) for p in range(n)], dtype=np.int64)
        i += n + 1
        groups = (n + 3) // 4
        padded = groups * 4
        seeds = np.concatenate([seeds, np.repeat(seeds[-1:], padded - n)])
        start = np.concatenate([start, np.repeat(start[-1:], padded - n)])
        life_r = draws(seeds, 0x591BC05C).reshape(groups, 4)
        speed_r = draws(seeds, 0x40EB95E4).reshape(groups, 4)
        d = F(range_y - range_x)
        if abs(d) > F(1e-9):
            scale = F(F(1.0) / d)
        else:
            scale = range_x
        offset = F(-range_x * scale)
        index = np.concatenate([np.arange(n), np.full(padded - n, n - 1)])
        for frame in range(count_frames):
            age = ((37 * index + 11 * frame) % 10001).astype(np.float32) * F(0.01)
            age = age.astype(np.float32)
            s = (((7 * index + 3 * frame) % 301).astype(np.float32) * F(0.01)).astype(np.float32)
            half = (s * F(0.5)).astype(np.float32)
            speed = np.sqrt(((s * s).astype(np.float32) + (half * half).astype(np.float32)).astype(np.float32)).astype(np.float32)
            t_speed = np.minimum(np.maximum((speed * scale + offset).astype(np.float32), F(0.0)), F(1.0)).astype(np.float32)
            colors = start.copy().reshape(groups, 4)
            t_life = (age * F(0.01)).astype(np.float32).reshape(groups, 4)
            if life_mode is not None:
                colors = multiply(colors, module_colors(life_mode, settings[0], t_life, life_r))
            colors = multiply(colors, module_colors(speed_mode, settings[1], t_speed.reshape(groups, 4), speed_r))
            out.append((colors.reshape(-1)[:n] & 0xFFFFFFFF).astype(np.uint32))
    np.concatenate(out).astype(np.uint32).tofile(output_path)


def main():
    if sys.argv[1] == "tables":
        tables(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "frames":
        frames(sys.argv[2], sys.argv[3], len(sys.argv) > 4 and sys.argv[4] == "swapped")
    else:
        sys.exit("unknown mode")


if __name__ == "__main__":
    main()
