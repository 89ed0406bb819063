#!/usr/bin/python3
"""A model of the mixer's own units in single precision, for the audio module's mixer tests.

Usage: mixer_model.py <folder>. Writes, for every case, its input sounds (float32 stereo WAV at
48 kHz), the expected output blocks (<case>.f32, float32 stereo interleaved) and, for the fader
case, the master group's 18 level readouts and its suspend envelope after the last block
(<case>.levels, one per line).

The cases, as the tests drive them (blocks of 1024 frames):
  fader_send: Master (volume per block below) > Music (plays a.wav; a Send at -20 dB into
      Return's Receive) and Return (a Receive). Master is -6 dB for blocks 0-1, 0 dB for
      blocks 2-3 (within 0.001 of unity: passed on, the reached gain left stale), -20 dB after.
  duck: Master > Voice (plays a.wav; a Send at 0 dB into Music's Duck Volume) and Music
      (plays b.wav; Duck Volume with the parameters below).
"""
import math
import struct
import sys

import numpy as np

F = np.float32
RATE = 48000
BLOCK = 1024
CHANNELS = 2


def fast_log2(x):
    bits = struct.unpack('<I', struct.pack('<f', F(x)))[0]
    exponent = ((bits >> 23) & 0xFF) - 127
    m = F(struct.unpack('<f', struct.pack('<I', (bits & 0x7FFFFF) | 0x3F800000))[0]) - F(1)
    return F(F(exponent) + F(1.4379071) * m) + m * m * (F(0.19438113) * m - F(0.6322882))


def fast_pow2(y):
    y = F(y)
    if y < F(-127):
        y = F(-127)
    n = math.floor(float(y))
    f = F(y - F(n))
    mantissa = F(1) + F(0.6822701) * f + F(0.31772992) * f * f
    return F(np.ldexp(mantissa, n))


def fast_pow(base, x):
    return fast_pow2(F(x) * fast_log2(base))


def fast_db(db):
    return fast_pow2(F(db) * F(0.05) * F(3.3229959))


def gain_of(db):
    return F(0) if db <= -80 else fast_db(db)


def write_wav(path, frames):
    data = np.asarray(frames, dtype='<f4').tobytes()
    header = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack(
        '<IHHIIHH', 16, 3, CHANNELS, RATE, RATE * CHANNELS * 4, CHANNELS * 4, 32) + b'data' + struct.pack('<I', len(data))
    with open(path, 'wb') as out:
        out.write(header + data)


def signal(blocks, frequency, phase, envelope):
    t = np.arange(blocks * BLOCK, dtype=np.float64)
    out = np.zeros((blocks * BLOCK, CHANNELS), dtype=np.float32)
    for c in range(CHANNELS):
        out[:, c] = (envelope(t) * np.sin(2 * np.pi * frequency * t / RATE + phase + c)).astype(np.float32)
    return out


class Fader:
    def __init__(self, meters):
        self.current = F(0)
        self.meters = meters
        self.rms_coefficient = F(-math.expm1(math.log1p(-float(F(0.99))) / float(F(0.3) * F(RATE))))
        self.peak_fall = fast_pow(F(0.1), F(1) / (F(1.7) * F(RATE)))
        self.hold_decay = fast_pow(F(10), F(-0.5) / F(RATE))
        self.hold_time = int(F(2) * F(RATE))
        self.rms = [F(0)] * CHANNELS
        self.rms_hold = [F(0)] * CHANNELS
        self.rms_count = [0] * CHANNELS
        self.envelope = F(0)

    def process(self, block, target):
        target = F(target)
        out = block.copy()
        if abs(float(target) - 1.0) >= 0.001:
            step = F((target - self.current) / F(BLOCK))
            for k in range(BLOCK):
                out[k, :] = block[k, :] * F(self.current + F(k) * step)
            self.current = target
        if self.meters:
            tiny = F(1e-16)
            for k in range(BLOCK):
                for c in range(CHANNELS):
                    x = out[k, c]
                    self.rms[c] = F(self.rms[c] + (x * x - self.rms[c]) * self.rms_coefficient + tiny)
                    if self.rms[c] > self.rms_hold[c]:
                        self.rms_hold[c] = self.rms[c]
                        self.rms_count[c] = self.hold_time
                    else:
                        if self.rms_count[c] >= 0:
                            self.rms_count[c] -= 1
                        if self.rms_count[c] < 0:
                            self.rms_hold[c] = F(self.rms_hold[c] * self.hold_decay + tiny)
            # The suspend watch's envelope of the largest magnitude of each frame.
            for k in range(BLOCK):
                largest = F(np.max(np.abs(out[k, :])))
                self.envelope = F(self.envelope + (largest * largest - self.envelope) * self.rms_coefficient + tiny)
        return out

    def levels(self):
        floor = fast_pow(F(10), F(-4))

        def db(power):
            root = F(np.sqrt(F(power)))
            return -80.0 if root < floor else float(F(20) * F(np.log10(root)))
        rms = list(self.rms) + [F(0)] * (8 - CHANNELS) + [max(self.rms)]
        hold = list(self.rms_hold) + [F(0)] * (8 - CHANNELS) + [max(self.rms_hold)]
        return [db(v) for v in rms] + [db(v) for v in hold]


def send(block, buffer, state, wet):
    flat = block.reshape(-1)
    samples = flat.size
    now = state['now']
    step = F((F(wet) - now) / F(samples))
    gains = (now + np.arange(samples, dtype=np.float32) * step).astype(np.float32)
    buffer += (flat * gains).astype(np.float32)
    state['now'] = F(wet)


def fader_send(folder):
    blocks = 8
    a = signal(blocks, 441.0, 0.3, lambda t: 0.5 * (1 + 0.3 * np.sin(2 * np.pi * 3 * t / RATE)))
    write_wav(folder + '/fader_send_a.wav', a)
    master = Fader(True)
    music = Fader(False)
    state = {'now': F(0)}
    wet = gain_of(-20)
    volumes = [-6, -6, 0, 0, -20, -20, -20, -20]
    out = []
    for b in range(blocks):
        x = a[b * BLOCK:(b + 1) * BLOCK]
        buffer = np.zeros(BLOCK * CHANNELS, dtype=np.float32)
        send(x, buffer, state, wet)
        music_out = music.process(x, F(1))
        returned = buffer.reshape(BLOCK, CHANNELS)
        mixed = (music_out + returned).astype(np.float32)
        out.append(master.process(mixed, gain_of(volumes[b])))
    np.concatenate(out).astype('<f4').tofile(folder + '/fader_send.f32')
    with open(folder + '/fader_send.levels', 'w') as levels:
        for value in master.levels():
            levels.write('%.9g\n' % value)
        levels.write('%.9g\n' % float(master.envelope))


DUCK = {'threshold': -30.0, 'ratio': 4.0, 'attack': 0.01, 'release': 0.05, 'makeup': 2.0, 'knee': 6.0, 'mix': 1.0}


def duck_model(x_blocks, key_blocks, p):
    settle = F(1) - F(0.99)
    rate = F(RATE)
    c = F(CHANNELS)

    def coefficient(time):
        steps = F(rate * F(time) * c)
        return F(F(1) - np.power(settle, F(F(1) / steps))) if steps > 0 else F(1)
    attack = coefficient(p['attack'])
    release = coefficient(p['release'])
    makeup = F(np.power(F(10), F(F(0.05) * F(p['makeup']))))
    slope = F((F(1) / F(p['ratio']) - F(1)) * F(0.5))
    knee = F(p['knee'])
    knee_coefficient = F(slope * F(0.025) / (knee if knee > 0 else F(1)))
    threshold_factor = F(np.power(F(10), F(F(-0.1) * F(p['threshold']))))
    knee_low = F(np.power(F(10), F(F(-0.1) * knee)))
    knee_high = F(F(1) / knee_low)
    mix = F(p['mix'])
    envelope = F(0)
    gain = F(0)
    gain_step = F(0)
    counter = 0
    out = []
    for x, s in zip(x_blocks, key_blocks):
        y = np.zeros_like(x)
        for k in range(BLOCK):
            detected = F(1e-11)
            for ch in range(CHANNELS):
                keyed = F(x[k, ch] + (s[k, ch] - x[k, ch]) * mix)
                detected = max(detected, F(keyed * keyed))
            coefficient_now = attack if detected > envelope else release
            envelope = F(envelope + coefficient_now * (detected - envelope) + F(1e-16))
            counter -= 1
            if counter <= 0:
                counter = 8
                q = F(envelope * threshold_factor)
                if q < knee_low:
                    target = makeup
                elif q < knee_high:
                    over = F(F(10) * F(np.log10(q)) + knee)
                    target = F(F(np.power(F(10), F(knee_coefficient * over * over))) * makeup)
                else:
                    target = F(F(np.power(q, slope)) * makeup)
                gain_step = F((target - gain) * F(0.125))
            gain = F(gain + gain_step)
            y[k, :] = x[k, :] * gain
        out.append(y)
    return out


def duck(folder):
    blocks = 16
    voice = signal(blocks, 330.0, 0.1, lambda t: np.where(t < 6 * BLOCK, 0.5, 0.0))
    music = signal(blocks, 523.0, 0.7, lambda t: 0.25 + 0 * t)
    write_wav(folder + '/duck_a.wav', voice)
    write_wav(folder + '/duck_b.wav', music)
    state = {'now': F(0)}
    keys = []
    for b in range(blocks):
        buffer = np.zeros(BLOCK * CHANNELS, dtype=np.float32)
        send(voice[b * BLOCK:(b + 1) * BLOCK], buffer, state, F(1))
        keys.append(buffer.reshape(BLOCK, CHANNELS))
    ducked = duck_model([music[b * BLOCK:(b + 1) * BLOCK] for b in range(blocks)], keys, DUCK)
    out = [(voice[b * BLOCK:(b + 1) * BLOCK] + ducked[b]).astype(np.float32) for b in range(blocks)]
    np.concatenate(out).astype('<f4').tofile(folder + '/duck.f32')


if __name__ == '__main__':
    fader_send(sys.argv[1])
    duck(sys.argv[1])
    print('ok')
