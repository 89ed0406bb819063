#!/usr/bin/python3
"""Clip resources for the audio clip's tests: one resource file holding a 16-bit WAV, a 24-bit
stereo WAV, a 16-bit AIFF and an Ogg Vorbis file (made by oggenc from a WAV written here) at
offsets padded to 16 bytes, and beside each one the samples it should decode to as
little-endian 32-bit floats: the integer samples written divided by 2^(bits - 1), for the Ogg
file oggdec's 16-bit decode divided by 32768.

  clip_resources.py <folder>

Prints one line per sound: name offset size channels rate frames bits expected-file.
"""

import aifc
import math
import os
import struct
import subprocess
import sys
import wave


def tone(frames, channels, bits, rate):
    full = 1 << (bits - 1)
    samples = []
    for frame in range(frames):
        for channel in range(channels):
            value = 0.6 * math.sin(2.0 * math.pi * (220.0 * (channel + 1)) * frame / rate) + 0.2 * math.sin(frame * 0.37)
            samples.append(max(-full, min(full - 1, int(round(value * full)))))
    return samples


def pack(samples, bits, big_endian):
    out = bytearray()
    for value in samples:
        raw = value & ((1 << bits) - 1)
        data = raw.to_bytes(bits // 8, "big" if big_endian else "little")
        out += data
    return bytes(out)


def write_wav(path, samples, channels, rate, bits):
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        out.writeframes(pack(samples, bits, False))


def write_aiff(path, samples, channels, rate, bits):
    with aifc.open(path, "wb") as out:
        out.aiff()
        out.setnchannels(channels)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        out.writeframes(pack(samples, bits, True))


def floats(samples, bits):
    scale = float(1 << (bits - 1))
    return struct.pack("<%df" % len(samples), *[value / scale for value in samples])


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    sounds = []
    fixtures = [("wav16", "wav", 1, 44100, 16, 6000), ("wav24", "wav", 2, 48000, 24, 5000), ("aiff16", "aiff", 1, 22050, 16, 3000)]
    for name, kind, channels, rate, bits, frames in fixtures:
        samples = tone(frames, channels, bits, rate)
        path = os.path.join(folder, name + "." + kind)
        (write_wav if kind == "wav" else write_aiff)(path, samples, channels, rate, bits)
        expected = os.path.join(folder, name + ".f32")
        with open(expected, "wb") as out:
            out.write(floats(samples, bits))
        sounds.append((name, path, channels, rate, frames, bits, expected))

    # Ogg: encoded from a WAV, expected from oggdec's own decode.
    source = os.path.join(folder, "ogg_source.wav")
    write_wav(source, tone(44100, 2, 16, 44100), 2, 44100, 16)
    ogg = os.path.join(folder, "ogg.ogg")
    subprocess.run(["oggenc", "-Q", "-q", "4", source, "-o", ogg], check=True)
    raw = os.path.join(folder, "ogg.raw")
    subprocess.run(["oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", ogg, "-o", raw], check=True)
    with open(raw, "rb") as data:
        decoded = data.read()
    count = len(decoded) // 2
    values = list(struct.unpack("<%dh" % count, decoded))
    expected = os.path.join(folder, "ogg.f32")
    with open(expected, "wb") as out:
        out.write(floats(values, 16))
    sounds.append(("ogg", ogg, 2, 44100, count // 2, 16, expected))

    resource = os.path.join(folder, "sounds.resS")
    offset = 0
    with open(resource, "wb") as out:
        out.write(b"\0" * 48)  # data of no clip before the first
        offset = 48
        for name, path, channels, rate, frames, bits, expected in sounds:
            with open(path, "rb") as data:
                payload = data.read()
            out.write(payload)
            print(name, offset, len(payload), channels, rate, frames, bits, expected)
            offset += len(payload)
            padding = (-offset) % 16
            out.write(b"\xAA" * padding)
            offset += padding
    print("resource", resource)


if __name__ == "__main__":
    main()
