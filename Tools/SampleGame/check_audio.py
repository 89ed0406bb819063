#!/usr/bin/python3
"""Checks the sample game's sound against a mix computed here, independently of the engine.

    check_audio.py <SampleScene.json> <capture> <resource file> [--wav <out.wav>]

<capture> is what SDL's disk audio driver wrote: raw interleaved 32-bit float stereo frames at the
json's "sampleRate". <resource file> is the game's level0.res, which holds the clip's WAV.

The clip x is built from the json's formula (see its "sound" "comment") and read back from the
resource file's WAV with the wave module; the two must agree to one 16-bit step. The expected mix,
per channel, is
    y = g (dry v x + wet e),  e[n] = v x[n - D] + decay e[n - D],
with v the source's volume, g = 10^(volume dB / 20) the group's fader and D = round(delay x rate /
1000) the echo's delay in frames. The onset is the first capture frame whose magnitude passes
1e-6. The check passes when every frame from the onset over the clip and a tail of 8 echoes is
within 2e-3 of y (the fader's fast dB and float mixing), every frame before the onset is exactly
0, and every frame after the tail stays below -90 dBFS. A failure prints the first frame that
differs, both values, and the gain of the dry path and of each echo tap (at D, 2D, ... frames
from the onset) fitted to the capture by least squares, against the expected ones: a missing
echo shows taps near 0, a wrong fader every gain scaled.

With --wav the capture is also written as a 16-bit WAV for listening.
Python's standard library and numpy only.
"""

import io
import json
import math
import sys
import wave

import numpy as np

TOLERANCE = 2e-3
ONSET = 1e-6
TAIL_ECHOES = 8
QUIET = 10.0 ** (-90.0 / 20.0)


def fail(message):
    print("check_audio: FAIL: " + message)
    sys.exit(1)


def clip_from_formula(sound):
    rate = sound["sampleRate"]
    clip = sound["clip"]
    frames = int(round(clip["length"] * rate))
    t = np.arange(frames, dtype=np.float64) / rate
    burst, edge = clip["burst"], clip["edge"]
    window = np.where(t < burst, 1.0, 0.0)
    if edge > 0.0:
        rising = t < edge
        window[rising] = 0.5 - 0.5 * np.cos(math.pi * t[rising] / edge)
        from_end = burst - t
        falling = (t < burst) & (t >= edge) & (from_end < edge)
        window[falling] = 0.5 - 0.5 * np.cos(math.pi * from_end[falling] / edge)
    out = np.zeros((frames, 2), dtype=np.int64)
    for c in range(2):
        values = 32767.0 * clip["amplitude"] * window * np.sin(2.0 * math.pi * clip["frequencies"][c] * t)
        # Half away from zero, as the builder rounds.
        out[:, c] = (np.sign(values) * np.floor(np.abs(values) + 0.5)).astype(np.int64)
    return out


def clip_from_resource(path, rate):
    data = open(path, "rb").read()
    start = data.find(b"RIFF")
    if start < 0:
        fail("%s holds no WAV" % path)
    size = int.from_bytes(data[start + 4:start + 8], "little") + 8
    if start + size > len(data):
        fail("the WAV in %s at offset %d passes the file's end" % (path, start))
    with wave.open(io.BytesIO(data[start:start + size])) as w:
        if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != rate:
            fail("the WAV in %s is not stereo 16-bit at %d Hz" % (path, rate))
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
    return samples.reshape(-1, 2), start


def expected_mix(x, sound, frames):
    mixer = sound["mixer"]
    echo = mixer["echo"]
    rate = sound["sampleRate"]
    v = sound["source"]["volume"]
    g = 10.0 ** (mixer["volume"] / 20.0)
    delay = max(1, int(round(echo["delay"] * rate / 1000.0)))
    source = np.zeros((frames, 2))
    source[:len(x)] = v * x[:frames]
    e = np.zeros((frames, 2))
    for n in range(delay, frames, delay):
        end = min(n + delay, frames)
        e[n:end] = source[n - delay:end - delay] + echo["decay"] * e[n - delay:end - delay]
    return g * (echo["dry"] * source + echo["wet"] * e), delay, g


def tap_gains(heard, source, delay, taps):
    """The gains of the dry path and each echo tap that best explain the capture."""
    columns = []
    for k in range(taps + 1):
        shifted = np.zeros_like(source)
        shifted[k * delay:] = source[:len(source) - k * delay]
        columns.append(shifted.reshape(-1))
    a = np.stack(columns, axis=1)
    gains, _, _, _ = np.linalg.lstsq(a, heard.reshape(-1), rcond=None)
    return gains


def write_wav(path, capture, rate):
    pcm = np.clip(np.round(capture * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def main(argv):
    arguments = list(argv[1:])
    wav_out = None
    if "--wav" in arguments:
        i = arguments.index("--wav")
        if i + 1 >= len(arguments):
            fail("--wav needs a file")
        wav_out = arguments[i + 1]
        del arguments[i:i + 2]
    if len(arguments) != 3:
        print(__doc__)
        return 2
    scene_path, capture_path, resource_path = arguments
    sound = json.load(open(scene_path))["sound"]
    rate = sound["sampleRate"]

    raw = np.fromfile(capture_path, dtype="<f4")
    if raw.size % 2:
        raw = raw[:-1]
    capture = raw.reshape(-1, 2).astype(np.float64)
    if wav_out:
        write_wav(wav_out, capture, rate)

    formula = clip_from_formula(sound)
    stored, offset = clip_from_resource(resource_path, rate)
    if stored.shape != formula.shape:
        fail("the resource's WAV has %d frames, the formula %d" % (len(stored), len(formula)))
    steps = int(np.max(np.abs(stored - formula)))
    if steps > 1:
        fail("the resource's WAV differs from the formula by %d steps" % steps)
    x = stored.astype(np.float64) / 32768.0

    loud = np.nonzero(np.max(np.abs(capture), axis=1) > ONSET)[0]
    if len(loud) == 0:
        fail("the capture of %d frames is silent" % len(capture))
    _, delay, g = expected_mix(x, sound, 1)
    span = len(x) + TAIL_ECHOES * delay
    expected, delay, g = expected_mix(x, sound, span)
    # The clip's first frames round to silence: the capture's onset is the mix's own.
    lead = int(np.nonzero(np.max(np.abs(expected), axis=1) > ONSET)[0][0])
    onset = int(loud[0]) - lead
    if onset < 0:
        fail("the capture sounds at frame %d, before the clip's first sound could reach it (%d frames in)" % (int(loud[0]), lead))
    if len(capture) < onset + span:
        fail("the capture has %d frames; the onset at frame %d and the clip with its tail need %d" % (len(capture), onset, onset + span))
    before = capture[:onset]
    if np.any(before != 0.0):
        at = int(np.nonzero(np.any(before != 0.0, axis=1))[0][0])
        fail("frame %d before the onset (%d) is not silent: %r" % (at, onset, before[at].tolist()))
    heard = capture[onset:onset + span]
    error = np.abs(heard - expected)
    worst = float(np.max(error))
    worst_at = int(np.argmax(np.max(error, axis=1)))
    after = capture[onset + span:]
    loudest_after = float(np.max(np.abs(after))) if len(after) else 0.0
    if worst > TOLERANCE:
        first = int(np.nonzero(np.max(error, axis=1) > TOLERANCE)[0][0])
        mixer = sound["mixer"]
        v = sound["source"]["volume"]
        gains = tap_gains(heard, v * np.vstack([x, np.zeros((span - len(x), 2))]), delay, TAIL_ECHOES)
        wanted = [g * mixer["echo"]["dry"]] + [g * mixer["echo"]["wet"] * mixer["echo"]["decay"] ** (k - 1) for k in range(1, TAIL_ECHOES + 1)]
        print("check_audio: onset at capture frame %d, echo delay %d frames" % (onset, delay))
        print("check_audio: first frame off by more than %g: %d after the onset, heard %r, expected %r" %
              (TOLERANCE, first, heard[first].tolist(), expected[first].tolist()))
        print("check_audio: fitted gains (heard / expected): dry %.5f / %.5f" % (gains[0], wanted[0]))
        for k in range(1, TAIL_ECHOES + 1):
            present = abs(gains[k]) > 0.25 * abs(wanted[k])
            print("check_audio:   echo tap %d at +%d frames: %.5f / %.5f (%s)" %
                  (k, k * delay, gains[k], wanted[k], "present" if present else "missing"))
        fail("maximum error %.3g at frame %d after the onset (tolerance %g)" % (worst, worst_at, TOLERANCE))
    if loudest_after >= QUIET:
        fail("after the tail the capture reaches %.3g (-90 dBFS is %.3g)" % (loudest_after, QUIET))
    print("check_audio: pass: onset at capture frame %d, %d frames checked (clip %d, %d echoes of %d), maximum error %.3g at frame %d; "
          "the WAV at offset %d of %s is the formula's within %d step" % (onset, span, len(x), TAIL_ECHOES, delay, worst, worst_at,
                                                                        offset, resource_path, steps))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
