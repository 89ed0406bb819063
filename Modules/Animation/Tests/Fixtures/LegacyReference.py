#!/usr/bin/env python3
# Reference models of the legacy animation path, written from the rules, not from the code:
#   xxh32 <in> <out>    lines "seed|text" -> the 32-bit xxHash of the UTF-8 text (pure Python)
#   keymap <in> <out>   a key map of open addressing driven by lines of operations
#   state <in> <out>    legacy animation states (no events) stepped in float32 / float64 as the rules say
import math
import struct
import sys

import numpy as np

f32 = np.float32
f64 = np.float64

# ---- xxHash32, after the published algorithm.
P1, P2, P3, P4, P5 = 2654435761, 2246822519, 3266489917, 668265263, 374761393
M = 0xFFFFFFFF


def rotl(x, r):
    return ((x << r) | (x >> (32 - r))) & M


def xxh32(data, seed):
    n = len(data)
    i = 0
    if n >= 16:
        v = [(seed + P1 + P2) & M, (seed + P2) & M, seed & M, (seed - P1) & M]
        while i + 16 <= n:
            for k in range(4):
                lane = struct.unpack_from("<I", data, i + 4 * k)[0]
                v[k] = (rotl((v[k] + lane * P2) & M, 13) * P1) & M
            i += 16
        h = (rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18)) & M
    else:
        h = (seed + P5) & M
    h = (h + n) & M
    while i + 4 <= n:
        h = (rotl((h + struct.unpack_from("<I", data, i)[0] * P3) & M, 17) * P4) & M
        i += 4
    while i < n:
        h = (rotl((h + data[i] * P5) & M, 11) * P1) & M
        i += 1
    h ^= h >> 15
    h = (h * P2) & M
    h ^= h >> 13
    h = (h * P3) & M
    h ^= h >> 16
    return h


# Published vectors: guard the model itself.
assert xxh32(b"", 0) == 0x02CC5D05
assert xxh32(b"abc", 0) == 0x32D153FF
assert xxh32(b"Nobody inspects the spammish repetition", 0) == 0xE2293B2F


def run_xxh32(lines):
    out = []
    for line in lines:
        seed, _, text = line.partition("|")
        out.append(str(xxh32(text.encode(), int(seed, 0))))
    return out


# ---- Key map: stored hash = hash & ~3, 0xFFFFFFFF empty, 0xFFFFFFFE deleted; bucket
# (hash >> 3) & mask; probe steps 1, 2, 3...; insertion into the first deleted slot on the path
# else the empty slot ending it; grow (64 or double) when no free slot is left; free slots after
# a rehash = 2/3 of the buckets - entries. Keys are equal when their ids and full hashes are.
EMPTY, DELETED = 0xFFFFFFFF, 0xFFFFFFFE


class KeyMap:
    def __init__(self):
        self.slots = []  # [stored, hash, key, index]
        self.entries = 0
        self.free = 0
        self.next = 0

    def probe(self, h, key):
        n = len(self.slots)
        mask = n - 1
        slot = (h >> 3) & mask
        first_free = -1
        step = 1
        while True:
            s = self.slots[slot]
            if s[0] == EMPTY:
                return -1, (first_free if first_free >= 0 else slot)
            if s[0] == DELETED:
                if first_free < 0:
                    first_free = slot
            elif s[0] == (h & ~3 & M) and s[1] == h and s[2] == key:
                return slot, first_free
            slot = (slot + step) & mask
            step += 1

    def rehash(self, n):
        old = self.slots
        self.slots = [[EMPTY, 0, None, -1] for _ in range(n)]
        for s in old:
            if s[0] < DELETED:
                slot = (s[1] >> 3) & (n - 1)
                step = 1
                while self.slots[slot][0] != EMPTY:
                    slot = (slot + step) & (n - 1)
                    step += 1
                self.slots[slot] = list(s)
        self.free = n * 2 // 3 - self.entries

    def insert(self, h, key):
        if self.free == 0:
            self.rehash(64 if not self.slots else 2 * len(self.slots))
        found, free = self.probe(h, key)
        if found >= 0:
            return self.slots[found][3]
        if self.slots[free][0] == EMPTY:
            self.free -= 1
        self.slots[free] = [h & ~3 & M, h, key, self.next]
        self.next += 1
        self.entries += 1
        return self.next - 1

    def erase(self, h, key):
        if not self.slots:
            return 0
        found, _ = self.probe(h, key)
        if found < 0:
            return 0
        self.slots[found][0] = DELETED
        self.entries -= 1
        return 1

    def find(self, h, key):
        if not self.slots:
            return -1
        found, _ = self.probe(h, key)
        return self.slots[found][3] if found >= 0 else -1


def run_keymap(lines):
    m = KeyMap()
    out = []
    for line in lines:
        parts = line.split()
        op = parts[0]
        if op == "R":
            if len(m.slots) < 2048:
                m.rehash(2048)
            out.append("0")
            continue
        h, key = int(parts[1]), int(parts[2])
        if op == "I":
            out.append(str(m.insert(h, key)))
        elif op == "E":
            out.append(str(m.erase(h, key)))
        elif op == "F":
            out.append(str(m.find(h, key)))
    out.append("%d %d %d %d" % (len(m.slots), m.entries, m.free, m.next))
    out.append(" ".join(str(s[3] if s[0] < DELETED else (-1 if s[0] == EMPTY else -2)) for s in m.slots))
    return out


# ---- Legacy animation states without events, every value in the width the rules give it.
FADING, ENABLED, STOP_WHEN_FADED, AUTO_FADE = 1, 2, 4, 32


def b32(x):
    return struct.unpack("<I", struct.pack("<f", float(x)))[0]


def b64(x):
    return struct.unpack("<Q", struct.pack("<d", float(x)))[0]


class State:
    def __init__(self, start, end, mode, t0):
        self.s, self.e = f32(start), f32(end)
        self.mode = mode
        self.weight = f32(0)
        self.time = f64(0)
        self.last = f64(t0)
        self.speed = f32(1)
        self.eff = f32(1)
        self.fade_len = f32(0)
        self.flags = 0
        self.target = f32(0)
        self.fade_speed = f32(0)
        self.saved = f32(0)
        self.wrapped = self.wrap(f32(0))
        self.stop = self.e if mode in (0, 1) else f32(np.inf)

    def length(self):
        return f32(self.e - self.s)

    def wrap(self, t):
        s, e, L = self.s, self.e, self.length()
        if not (t >= e or t < s):
            return t
        if self.mode in (1, 8):
            return e if t >= e else s
        if self.mode == 2:
            if L == 0:
                return s
            return f32(f32(f32(t - s) - f32(f32(np.floor(f32(f32(t - s) / L))) * L)) + s)
        if self.mode == 4:
            if L == 0:
                return s
            d = f32(t - s)
            u = f32(f32(d - f32(f32(np.floor(f32(d / f32(2 * L)))) * f32(2 * L))) - L)
            return f32(f32(L - abs(u)) + s)
        return t

    def update_stop(self):
        if self.mode in (0, 1):
            self.stop = self.e if self.speed >= 0 else self.s
        else:
            self.stop = f32(np.inf) if self.speed >= 0 else f32(-np.inf)

    def choose(self, target, length):
        if f64(length) > 0.001:
            v = f32(f32(target - self.weight) / length)
        else:
            v = f32(f32(target - self.weight) * f32(100000))
        if (self.flags & FADING) and abs(f32(self.target - target)) < f32(0.0001) and abs(self.fade_speed) > abs(v):
            v = self.fade_speed
        if abs(v) <= f32(0.0001):
            v = f32(100000)
        return v

    def blend(self, target, length, stop):
        self.fade_speed = self.choose(f32(target), f32(length))
        self.target = f32(target)
        self.flags = (self.flags | FADING) & ~(STOP_WHEN_FADED | AUTO_FADE)
        if stop:
            self.flags |= STOP_WHEN_FADED

    def stop_sequence(self):
        self.saved = self.wrapped
        self.time = f64(0)
        self.flags &= ~(ENABLED | STOP_WHEN_FADED)
        self.wrapped = self.wrap(f32(0))
        return 1

    def update(self, now):
        dt = f32(f64(now) - self.last)
        self.last = f64(now)
        delta = f32(self.eff * dt)
        if delta != 0:
            self.time = f64(self.time + f64(delta))
            w0 = self.wrapped
            s, e, L = self.s, self.e, self.length()
            w = f32(w0 + delta)
            if self.mode in (1, 8):
                w = s if f64(s) > self.time else (e if self.time > f64(e) else f32(self.time))
            elif self.mode == 2:
                if w >= e or w < s:
                    if L == 0:
                        w = s
                    else:
                        off = self.time - f64(s)
                        w = f32((off - math.floor(off / f64(L)) * f64(L)) + f64(s))
            elif self.mode == 4:
                if L == 0:
                    w = s
                else:
                    r = f32(f32(self.time) - s)
                    u = f32(f32(r - f32(f32(np.floor(f32(r / f32(2 * L)))) * f32(2 * L))) - L)
                    w = f32(f32(L - abs(u)) + s)
            self.wrapped = w
        if not (self.flags & AUTO_FADE) and self.mode in (0, 1):
            if self.speed >= 0:
                o = f32(self.time - (f64(self.stop) - f64(self.fade_len)))
            else:
                o = f32((f64(self.stop) + f64(self.fade_len)) - self.time)
            if o > 0:
                self.fade_speed = self.choose(f32(0), self.fade_len)
                self.flags |= FADING | STOP_WHEN_FADED | AUTO_FADE
                self.target = f32(0)
                self.weight = f32(self.weight + f32(o * self.fade_speed))
                if self.fade_len == 0 or (self.fade_speed > 0 and self.weight > 0) or (self.fade_speed <= 0 and self.weight < 0):
                    self.weight = f32(0)
                    return self.stop_sequence()
        if self.flags & FADING:
            self.weight = f32(self.weight + f32(self.fade_speed * dt))
            fs = self.fade_speed
            if (fs > 0 and self.weight > self.target) or (fs <= 0 and self.weight < self.target):
                self.weight = self.target
                self.flags &= ~(FADING | AUTO_FADE)
                if self.flags & STOP_WHEN_FADED:
                    return self.stop_sequence()
        return 0

    def dump(self, result):
        return "%d %08x %08x %016x %d %08x %08x %08x" % (result, b32(self.weight), b32(self.wrapped), b64(self.time), self.flags,
                                                      b32(self.stop), b32(self.fade_speed), b32(self.saved))


def run_state(lines):
    out = []
    state = None
    for line in lines:
        p = line.split()
        op, a = p[0], [float(x) for x in p[1:]]
        if op == "S":
            state = State(a[0], a[1], int(a[2]), a[3])
        elif op == "E":
            state.flags |= ENABLED
        elif op == "T":
            state.time = f64(f32(a[0]))
            state.wrapped = state.wrap(f32(a[0]))
        elif op == "V":
            state.speed = state.eff = f32(a[0])
            state.update_stop()
        elif op == "W":
            state.weight = f32(a[0])
            state.flags &= ~(FADING | AUTO_FADE | STOP_WHEN_FADED)
        elif op == "B":
            state.blend(a[0], a[1], a[2] != 0)
        elif op == "F":
            state.fade_len = f32(a[0])
        elif op == "U":
            out.append(state.dump(state.update(a[0])))
    return out


MODES = {"xxh32": run_xxh32, "keymap": run_keymap, "state": run_state}

if __name__ == "__main__":
    mode, source, target = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source) as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    with open(target, "w") as f:
        f.write("\n".join(MODES[mode](lines)) + "\n")
