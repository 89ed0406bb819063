#!/usr/bin/python3
"""NumPy model of the sound engine's mix, independent of the engine.

Usage: mix_model.py <folder>
Writes WAV files of 8, 16, 24-bit and float samples (the integer ones through Python's wave
module, the float one as a hand-written RIFF), the expected output of each case as raw
little-endian float32 (<case>.f32: blocks x 1024 frames x 2 channels) and prints one line per
case: "<case> <scene> <voice> ..." with a voice as "file:volume:pan:pitch:delay:loop". The
scenes are built by the test; the gains they give each voice are in SCENES below.

The laws (as the engine's header states them): a channel reads its sound at
pitch x sound rate / 48000 frames per output frame, by linear interpolation a + (b - a) * f
between neighbouring frames (past the last frame: the loop start when looping, else silence);
mono into stereo pans with left = v * sqrt((1 - p) / 2), right = v * sqrt((1 + p) / 2); stereo
takes v * min(1, 1 - p) on the left and v * min(1, 1 + p) on the right. A start delay of d
frames silences the first d output frames.
"""
import os
import struct
import sys
import wave

import numpy as np

RATE = 48000
BLOCK = 1024
BLOCKS = 32
FRAMES = BLOCK * BLOCKS


def quantised_noise(rng, frames, channels):
    # Noise under a slow sine keeps neighbouring frames distinct and the interpolation visible.
    t = np.arange(frames)[:, None]
    base = 0.6 * np.sin(2 * np.pi * t * (1 + np.arange(channels)) / 97.0)
    return np.clip(base + rng.uniform(-0.3, 0.3, size=(frames, channels)), -0.95, 0.95)


def write_int_wav(path, samples, width, rate):
    """Integer PCM through the wave module; returns the samples as the engine reads them."""
    if width == 1:
        stored = np.round(samples * 127).astype(np.int16)
        raw = (stored + 128).astype(np.uint8).tobytes()
        read = stored / 128.0
    elif width == 2:
        stored = np.round(samples * 32767).astype('<i2')
        raw = stored.tobytes()
        read = stored / 32768.0
    else:
        stored = np.round(samples * 8388607).astype(np.int32)
        b = stored.astype('<i4').view(np.uint8).reshape(-1, 4)[:, :3]
        raw = b.tobytes()
        read = stored / 8388608.0
    with wave.open(path, 'wb') as out:
        out.setnchannels(samples.shape[1])
        out.setsampwidth(width)
        out.setframerate(rate)
        out.writeframes(raw)
    return read


def write_float_wav(path, samples, rate):
    data = samples.astype('<f4').tobytes()
    channels = samples.shape[1]
    fmt = struct.pack('<HHIIHH', 3, channels, rate, rate * channels * 4, channels * 4, 32)
    # A float WAV carries a fact chunk with its frame count.
    fact = struct.pack('<I', samples.shape[0])
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'fact' + struct.pack('<I', 4) + fact + \
        b'data' + struct.pack('<I', len(data)) + data
    with open(path, 'wb') as out:
        out.write(b'RIFF' + struct.pack('<I', len(body)) + body)
    return samples.astype(np.float32).astype(np.float64)


def voice_output(samples, volume, pan, pitch, delay, loop, rate):
    frames, channels = samples.shape
    out = np.zeros((FRAMES, 2))
    count = FRAMES - delay
    pos = np.arange(count) * (pitch * rate / RATE)
    if loop:
        over = pos >= frames
        pos[over] = np.fmod(pos[over], frames)
    else:
        pos = pos[pos < frames]
    index = np.floor(pos).astype(np.int64)
    fraction = (pos - index)[:, None]
    nxt = index + 1
    padded = np.vstack([samples, samples[:1] if loop else np.zeros((1, channels))])
    a = padded[index]
    b = padded[nxt]
    value = a + (b - a) * fraction
    if channels == 1:
        gains = np.array([[volume * np.sqrt((1 - pan) / 2), volume * np.sqrt((1 + pan) / 2)]])
    else:
        gains = np.zeros((channels, 2))
        gains[0, 0] = volume * min(1.0, 1 - pan)
        gains[1, 1] = volume * min(1.0, 1 + pan)
    out[delay:delay + len(pos)] = value @ gains
    return out


# The gain each scene gives its voices, in order (see the test's scene builders).
SCENES = {
    'master': None,             # every voice at 1 in the master group
    'nested': [0.2, 0.5],       # group B (0.4) under A (0.5); voice 0 in B, voice 1 in A
    'units': [1.0, -1.0],       # a bypassed negating unit on A, an active one on B
    'inactive': [0.0, 1.0],     # voice 0 under a group whose head is inactive
    'drywet': [-0.5],           # negating unit, wet 0.75 and dry 0.25
    'negate': [-1.0],           # a custom unit that negates its block
    'mute': [0.0, 0.0, 1.0],    # a muted group, a muted channel, a plain one
}


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(278)
    sounds = {}
    mono = quantised_noise(rng, 20000, 1)
    stereo = quantised_noise(rng, 15000, 2)
    sounds['pcm8_stereo.wav'] = (write_int_wav(os.path.join(folder, 'pcm8_stereo.wav'), stereo, 1, 44100), 44100)
    sounds['pcm16_mono.wav'] = (write_int_wav(os.path.join(folder, 'pcm16_mono.wav'), mono, 2, 44100), 44100)
    sounds['pcm16_stereo.wav'] = (write_int_wav(os.path.join(folder, 'pcm16_stereo.wav'), stereo, 2, 48000), 48000)
    sounds['pcm24_mono.wav'] = (write_int_wav(os.path.join(folder, 'pcm24_mono.wav'), mono, 3, 22050), 22050)
    sounds['float_stereo.wav'] = (write_float_wav(os.path.join(folder, 'float_stereo.wav'), stereo, 48000), 48000)

    cases = [
        ('pcm16_mono_plain', 'master', ['pcm16_mono.wav:1:0:1:0:0']),
        ('pcm16_mono_panned_fast', 'master', ['pcm16_mono.wav:0.5:-0.6:1.5:0:0']),
        ('pcm8_stereo_slow', 'master', ['pcm8_stereo.wav:0.8:0.3:0.5:0:0']),
        ('pcm24_mono_delayed', 'master', ['pcm24_mono.wav:1:0.25:1:3000:0']),
        ('float_stereo_looped', 'master', ['float_stereo.wav:0.7:-1:1.5:0:1']),
        ('pcm16_stereo_two_voices', 'master', ['pcm16_stereo.wav:0.6:0.5:1:1500:0', 'pcm16_mono.wav:0.3:1:0.5:0:1']),
        ('graph_nested', 'nested', ['pcm16_mono.wav:1:0:1:0:0', 'pcm16_stereo.wav:1:0:1:0:0']),
        ('graph_units', 'units', ['pcm16_mono.wav:1:0:1:0:0', 'pcm24_mono.wav:1:0:1:0:0']),
        ('graph_inactive_head', 'inactive', ['pcm16_mono.wav:1:0:1:0:0', 'pcm16_stereo.wav:0.5:0:1:0:0']),
        ('graph_dry_wet', 'drywet', ['float_stereo.wav:1:0:1:0:0']),
        ('graph_negate', 'negate', ['pcm8_stereo.wav:1:0:1.5:0:0']),
        ('graph_mute', 'mute', ['pcm16_mono.wav:1:0:1:0:0', 'pcm16_stereo.wav:1:0:1:0:0', 'pcm24_mono.wav:0.5:0:1:0:0']),
    ]
    for name, scene, voices in cases:
        gains = SCENES[scene] or [1.0] * len(voices)
        total = np.zeros((FRAMES, 2))
        for gain, voice in zip(gains, voices):
            file, volume, pan, pitch, delay, loop = voice.split(':')
            samples, rate = sounds[file]
            total += gain * voice_output(samples, float(volume), float(pan), float(pitch), int(delay), loop == '1', rate)
        total.astype('<f4').tofile(os.path.join(folder, name + '.f32'))
        print(name, scene, ' '.join(voices))


if __name__ == '__main__':
    main()
