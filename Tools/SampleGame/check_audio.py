#!/usr/bin/python3
"""Checks the sample game's sound against a mix computed here, independently of the engine.

    check_audio.py <SampleScene.json> <capture> <resource file> [--wav <out.wav>] [--movie-scene <name> [--quit-log <game log>]]
        [--video-peer <scene>=<peer.wav>]

<capture> is what SDL's disk audio driver wrote: raw interleaved 32-bit float stereo frames at the
json's "sampleRate". <resource file> is the game's level0.res, which holds the clip's WAV.

The clip x is built from the json's formula (see its "sound" "comment") and read back from the
resource file's WAV with the wave module; the two must agree to one 16-bit step. The expected mix,
per channel, is
    y = g (dry v x + wet e),  e[n] = v x[n - D] + decay e[n - D],
with v the source's volume, g = 10^(volume dB / 20) the group's fader and D = round(delay x rate /
1000) the echo's delay in frames. The onset is the first capture frame whose magnitude passes
1e-6 (with a movie heard too, which may start first, where y's cross-correlation with the
capture peaks within a second of that frame). The check passes when every frame from the onset over the clip and a tail of 8 echoes is
within 2e-3 of y (the fader's fast dB and float mixing), every frame before the onset is exactly
0, and every frame after the tail stays below -90 dBFS. A failure prints the first frame that
differs, both values, and the gain of the dry path and of each echo tap (at D, 2D, ... frames
from the onset) fitted to the capture by least squares, against the expected ones: a missing
echo shows taps near 0, a wrong fader every gain scaled.

A failed check ends with one line "check_audio: FAIL: <part>: <what, by how much>", the part the
chime (the clip: its WAV, the onset, the silence before and after), the mixer (the fitted gains
off the fader's or the echo's: the dry path's gain against the expected and in dB, the taps
missing or off) or the movie (its track, its windows, its level, its end).

With --movie-scene the listed scene of that name, which shows a movie texture, played its
movie's sound too (an AudioSource of its own, 2D, volume 1, outside the mixer): its stereo
Vorbis track, read back from the scene's level file (level<k>, k its place in the list, beside
the resource file: the Ogg file in the movie texture's bytes, decoded with oggdec), must be the
scene entry's two sines ("audio": one "frequencies" entry a channel at "amplitude") with a
signal-to-noise ratio of MOVIE_TRACK_SNR dB or better. In the capture the movie's sound is what
is left over the chime's model (the residual louder than the tolerance) from its first frame
about the first block of MOVIE_BLOCK frames that holds the movie's tones (or, with none, after
the chime's tail: a chime or mixer fault before the movie is not taken for it) to its last, and
the audible frames just about them (up to MOVIE_EDGE: the resampler's ramp) outside the chime's
span, where a chime heard within the tolerance leaves audible frames of its own. Where that span
overlaps the chime's, the chime is checked under the movie: the movie's model is subtracted
from the capture first, its decoded track looped and played at the capture's rate as the sound
layer resamples it (linear interpolation, gain 1, centred: each channel to its own), from the
capture frame (from MOVIE_EDGE before the span's first to MOVIE_START_SEARCH after it, fitted
by least squares) where the track's first frame plays; a chime check that compares no frame
fails ("no frame of the chime was checked"). After the chime's tail the silence is not asked of
the movie's span. A mix off its model under a movie whose sound breaks (its model then no longer
fits) is the movie's fault when, over the capture less the mix the fitted gains make, the
movie's windows below are off its sines. Inside the span, cut into whole windows of
MOVIE_WINDOW frames, a window plays the movie when each channel's least-squares fit of its sine
(at the capture's rate: the movie's own is resampled) has an amplitude within MOVIE_LEVEL of the
entry's and what the fit leaves is below MOVIE_NOISE of it; the check passes with at least
MOVIE_WINDOWS such windows and MOVIE_SHARE of all (every one: the movie queues its next loop's
start behind its track's end before its pictures end, so its sound runs on over the seams),
nothing in the span
louder than the amplitude by more than MOVIE_LEVEL, and the span reaching to within
MOVIE_END_SLACK seconds of the capture's end: the movie loops, and the game's quit waits a second
past its start. With --quit-log the game's log names the sound clock at the quit ("SampleGame:
the sound clock read S s at the quit"), and the span must reach to within MOVIE_END_SLACK of that
frame of the capture instead: the capture goes on with the silence of the player's teardown, as
long as the machine makes it (a sanitizer build's teardown on a loaded machine takes most of a
second). Its timing is set by the decoder's queue: it is checked by level and tone, not sample
by sample.

With --video-peer the listed video scene of that name played its clip's sound through an
AudioSource (2D, volume 1, outside the mixer) after the chime: its span of the capture is held to
the peer's decode of the clip (Scenes/Video/video_sound.py says how), and is neither the silence
after the chime's tail nor the movie's.

With --wav the capture is also written as a 16-bit WAV for listening.
Python's standard library, numpy and vorbis-tools' oggdec only.
"""

import io
import json
import math
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

TOLERANCE = 2e-3
ONSET = 1e-6
TAIL_ECHOES = 8
QUIET = 10.0 ** (-90.0 / 20.0)
MOVIE_TRACK_SNR = 30.0
MOVIE_WINDOW = 2048
MOVIE_LEVEL = 0.05
MOVIE_NOISE = 0.05
MOVIE_WINDOWS = 4
# Every window of the span plays the sines, the loops' seams too, also with the player sharing
# one core with a busy loop.
MOVIE_SHARE = 1.0
MOVIE_END_SLACK = 0.25
# The frames about the movie's first and last loud ones that may hold its resampler's ramp.
MOVIE_EDGE = 64
# The movie's span is found by its tones: blocks of MOVIE_BLOCK frames whose fit of the movie's
# sines reaches MOVIE_TONE of its amplitude on both channels.
MOVIE_BLOCK = 1024
MOVIE_TONE = 0.25
# How far after its span's first frame the movie's track may start (its search under the chime).
MOVIE_START_SEARCH = 3 * MOVIE_BLOCK
# How long after the first sound the chime may start when a movie's sound is heard too.
MOVIE_CHIME_LAG = 1.0
# A mix off its model names the mixer when the dry path's fitted gain is off by more than
# MIXER_GAIN_SLACK of the expected (the fader), a tap is missing, or a tap of ECHO_TAP_CHECKED or
# more is off the dry path's ratio by more than ECHO_GAIN_SLACK (the echo); else the chime.
MIXER_GAIN_SLACK = 0.02
ECHO_TAP_CHECKED = 0.01
ECHO_GAIN_SLACK = 0.05


def fail(part, message):
    """Ends the check: "check_audio: FAIL: <part>: <message>", the part the chime (the clip as
    the capture holds it), the mixer (its fader and echo) or the movie; None for the arguments."""
    print("check_audio: FAIL: " + (part + ": " if part else "") + message)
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
    with open(path, "rb") as handle:
        data = handle.read()
    start = data.find(b"RIFF")
    if start < 0:
        fail("chime", "%s holds no WAV" % path)
    size = int.from_bytes(data[start + 4:start + 8], "little") + 8
    if start + size > len(data):
        fail("chime", "the WAV in %s at offset %d passes the file's end" % (path, start))
    with wave.open(io.BytesIO(data[start:start + size])) as w:
        if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != rate:
            fail("chime", "the WAV in %s is not stereo 16-bit at %d Hz" % (path, rate))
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


def tap_gains(heard, source, delay, taps, kept):
    """The gains of the dry path and each echo tap that best explain the capture over the frames
    kept (those outside the movie's span)."""
    columns = []
    for k in range(taps + 1):
        shifted = np.zeros_like(source)
        shifted[k * delay:] = source[:len(source) - k * delay]
        columns.append(shifted[kept].reshape(-1))
    a = np.stack(columns, axis=1)
    gains, _, _, _ = np.linalg.lstsq(a, heard[kept].reshape(-1), rcond=None)
    return gains


def tap_mix(source, delay, gains):
    """The mix the gains make of the source: the dry path and each echo tap delay frames on."""
    out = np.zeros_like(source)
    for k, gain in enumerate(gains):
        out[k * delay:] += gain * source[:len(source) - k * delay]
    return out


def ogg_in(data):
    """The bytes of the first Ogg file in data: its pages from the first "OggS" on, each
    header's segment table giving its length, to the first bytes that are not a page."""
    start = data.find(b"OggS")
    if start < 0:
        return None
    end = start
    while end + 27 <= len(data) and data[end:end + 4] == b"OggS":
        segments = data[end + 26]
        if end + 27 + segments > len(data):
            break
        length = 27 + segments + sum(data[end + 27:end + 27 + segments])
        if end + length > len(data):
            break
        end += length
    return data[start:end] if end > start else None


def movie_track(level_path):
    """The movie's sound decoded by oggdec from the Ogg file in the level file: (frames x
    channels floats, rate), or a reason it cannot be had."""
    try:
        with open(level_path, "rb") as handle:
            data = handle.read()
    except OSError as error:
        return None, "cannot read %s: %s" % (level_path, error)
    ogg = ogg_in(data)
    if ogg is None:
        return None, "%s holds no Ogg file" % level_path
    with tempfile.TemporaryDirectory() as folder:
        movie, decoded = os.path.join(folder, "movie.ogg"), os.path.join(folder, "movie.wav")
        with open(movie, "wb") as handle:
            handle.write(ogg)
        try:
            done = subprocess.run(["oggdec", "-Q", "-o", decoded, movie], capture_output=True, text=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired) as error:
            return None, "oggdec did not run: %s" % error
        if done.returncode != 0 or not os.path.exists(decoded):
            return None, "oggdec cannot decode the movie of %s: %s" % (level_path, done.stderr.strip())
        with wave.open(decoded) as w:
            if w.getsampwidth() != 2:
                return None, "oggdec wrote %d-byte samples" % w.getsampwidth()
            samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
            return (samples.reshape(-1, w.getnchannels()), w.getframerate()), None


def movie_sines(audio, rate, frames):
    """The entry's track: one sine a channel, frames long at rate."""
    t = np.arange(frames, dtype=np.float64) / rate
    return np.stack([audio["amplitude"] * np.sin(2.0 * math.pi * f * t) for f in audio["frequencies"]], axis=1)


def check_movie_track(scene_path, description, resource_path, name):
    """The listed movie scene's entry, its level file and its track read back from it (frames x
    channels floats, rate); fails when the scene is not listed or its track is not its sines."""
    scenes = description.get("scenes", [])
    index = next((i for i, entry in enumerate(scenes) if entry["name"] == name), None)
    if index is None or "movie" not in scenes[index]:
        fail("movie", "%s lists no scene \"%s\" with a movie" % (scene_path, name))
    entry = scenes[index]["movie"]
    level = os.path.join(os.path.dirname(resource_path), "level%d" % (index + 1))
    track, why = movie_track(level)
    if track is None:
        fail("movie", why)
    decoded, rate = track
    frames = entry["pictures"] * entry["audio"]["rate"] // entry["frameRate"]
    if rate != entry["audio"]["rate"] or decoded.shape != (frames, 2):
        fail("movie", "the movie's track in %s is %d x %d at %d Hz, the scene's %d x 2 at %d Hz" %
             (level, decoded.shape[0], decoded.shape[1], rate, frames, entry["audio"]["rate"]))
    wanted = movie_sines(entry["audio"], rate, frames)
    for c in range(2):
        noise = float(np.sum((decoded[:, c] - wanted[:, c]) ** 2))
        snr = 10.0 * math.log10(float(np.sum(wanted[:, c] ** 2)) / max(noise, 1e-30))
        if snr < MOVIE_TRACK_SNR:
            fail("movie", "the movie's track in %s is not the scene's sines: channel %d at %.1f dB (at least %g)" % (level, c, snr, MOVIE_TRACK_SNR))
    return entry["audio"], level, track


def movie_model(track, rate, start, first, end):
    """The movie's sound over capture frames first to end (excluded) as the sound layer plays its
    track (frames x channels, track rate) from capture frame start: looped, stepped by the two
    rates' ratio each frame and interpolated linearly between its frames, at gain 1 with each
    channel to its own; silent before start."""
    samples, track_rate = track
    frames = np.arange(first, end, dtype=np.int64)
    out = np.zeros((len(frames), samples.shape[1]))
    playing = frames >= start
    position = (frames[playing] - start).astype(np.float64) * (float(track_rate) / rate)
    index = np.floor(position).astype(np.int64)
    fraction = (position - index)[:, None]
    here, after = samples[index % len(samples)], samples[(index + 1) % len(samples)]
    out[playing] = here + (after - here) * fraction
    return out


def fit_movie_start(residual, track, rate, movie_span, first, end):
    """The capture frame where the movie's track starts, from MOVIE_EDGE before its span's first
    frame to MOVIE_START_SEARCH after it (a chime heard wrong may open the span early): the one
    whose model leaves the least of the residual over frames first to end. The model from a
    later start is the same one shifted, so each start's sum of products with the residual comes
    from one cross-correlation (by FFT) and its own energy from a running sum."""
    lowest = max(0, movie_span[0] - MOVIE_EDGE)
    highest = max(lowest, min(movie_span[0] + MOVIE_START_SEARCH, end - 1))
    # The model from the earliest start over the frames every start needs: the model from start
    # highest - k over first..end is played[k:k + len(heard)].
    played = movie_model(track, rate, lowest, first - (highest - lowest), end)
    heard = residual[first:end]
    size = 1 << int(len(played) + len(heard)).bit_length()
    lags = highest - lowest + 1
    products = np.zeros(lags)
    for c in range(heard.shape[1]):
        spectrum = np.fft.rfft(played[:, c], size) * np.conj(np.fft.rfft(heard[:, c], size))
        products += np.fft.irfft(spectrum, size)[:lags]
    energy = np.concatenate([[0.0], np.cumsum(np.sum(played ** 2, axis=1))])
    energies = energy[len(heard):len(heard) + lags] - energy[:lags]
    return highest - int(np.argmin(energies - 2.0 * products))


def movie_windows(residual, audio, rate):
    """Per whole window of the movie's span: (start, amplitudes, noises) of each channel's sine fit."""
    results = []
    t = np.arange(MOVIE_WINDOW, dtype=np.float64) / rate
    for start in range(0, len(residual) - MOVIE_WINDOW + 1, MOVIE_WINDOW):
        piece = residual[start:start + MOVIE_WINDOW]
        amplitudes, noises = [], []
        for c, frequency in enumerate(audio["frequencies"]):
            basis = np.stack([np.sin(2.0 * math.pi * frequency * t), np.cos(2.0 * math.pi * frequency * t)], axis=1)
            weights, _, _, _ = np.linalg.lstsq(basis, piece[:, c], rcond=None)
            amplitudes.append(float(math.hypot(weights[0], weights[1])))
            noises.append(float(np.sqrt(np.mean((piece[:, c] - basis @ weights) ** 2))))
        results.append((start, amplitudes, noises))
    return results


def write_wav(path, capture, rate):
    pcm = np.clip(np.round(capture * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def quit_frame(log_path, rate):
    """The capture's frame at the quit: the last sound clock the game's log names, in frames."""
    with open(log_path, errors="replace") as handle:
        readings = [line for line in handle.read().splitlines() if line.startswith("SampleGame: the sound clock read ")]
    if not readings:
        fail("movie", "the log %s names no sound clock at the quit" % log_path)
    seconds = float(readings[-1].split()[5])
    return int(round(seconds * rate))


def movie_playing(residual, audio, rate):
    """The movie span's whole windows and, per window, whether it plays the sines."""
    amplitude = audio["amplitude"]
    windows = movie_windows(residual, audio, rate)
    return windows, [all(abs(a / amplitude - 1.0) <= MOVIE_LEVEL for a in amplitudes) and all(n <= MOVIE_NOISE * amplitude for n in noises)
                     for _, amplitudes, noises in windows]


def check_movie_span(residual, where, capture_frames, audio, rate, name, level, end_frame=None):
    """Fails unless the movie's span plays its sines (see the module's text)."""
    amplitude = audio["amplitude"]
    windows, playing = movie_playing(residual, audio, rate)
    loudest = float(np.max(np.abs(residual)))
    print("check_audio: the movie of %s sounds from capture frame %d to %d: %d of %d whole windows of %d frames play its sines "
          "(%s Hz at %g), its loudest %.4g" % (name, where[0], where[1], sum(playing), len(windows), MOVIE_WINDOW,
                                               " and ".join("%g" % f for f in audio["frequencies"]), amplitude, loudest))
    if not all(playing) and windows:
        start, amplitudes, noises = next(w for w, p in zip(windows, playing) if not p)
        print("check_audio: first window off the sines at frame %d: amplitudes %s, what the fit leaves %s" %
              (where[0] + start, ["%.4f" % a for a in amplitudes], ["%.4f" % n for n in noises]))
    if sum(playing) < MOVIE_WINDOWS or sum(playing) < MOVIE_SHARE * len(windows):
        fail("movie", "the movie of %s plays its sines in %d of %d windows (at least %d, and %g of them)" %
             (name, sum(playing), len(windows), MOVIE_WINDOWS, MOVIE_SHARE))
    if loudest > amplitude * (1.0 + MOVIE_LEVEL) + TOLERANCE:
        fail("movie", "the movie's span of %s reaches %.4g, louder than its sines (%g)" % (name, loudest, amplitude))
    if end_frame is None:
        if capture_frames - where[1] > MOVIE_END_SLACK * rate:
            fail("movie", "the movie of %s falls silent %.2f s before the capture's end: it did not loop to the run's end" %
                 (name, (capture_frames - where[1]) / float(rate)))
    elif min(end_frame, capture_frames) - where[1] > MOVIE_END_SLACK * rate:
        fail("movie", "the movie of %s falls silent %.2f s before the quit (capture frame %d): it did not loop to the run's end" %
             (name, (min(end_frame, capture_frames) - where[1]) / float(rate), end_frame))
    print("check_audio: pass: the movie of %s, its track in %s the scene's sines" % (name, level))


def take_option(arguments, option, needs):
    """Removes "<option> <value>" from the arguments and returns the value (None without it)."""
    if option not in arguments:
        return None
    i = arguments.index(option)
    if i + 1 >= len(arguments):
        fail(None, "%s needs %s" % (option, needs))
    value = arguments[i + 1]
    del arguments[i:i + 2]
    return value


def read_capture(path):
    """The disk driver's frames: interleaved 32-bit float stereo."""
    raw = np.fromfile(path, dtype="<f4")
    if raw.size % 2:
        raw = raw[:-1]
    return raw.reshape(-1, 2).astype(np.float64)


def stored_clip(sound, resource_path):
    """The clip read back from the resource file and held to the formula: (its frames as floats,
    the WAV's offset in the file, the largest difference in 16-bit steps)."""
    formula = clip_from_formula(sound)
    stored, offset = clip_from_resource(resource_path, sound["sampleRate"])
    if stored.shape != formula.shape:
        fail("chime", "the resource's WAV has %d frames, the formula %d" % (len(stored), len(formula)))
    steps = int(np.max(np.abs(stored - formula)))
    if steps > 1:
        fail("chime", "the resource's WAV differs from the formula by %d steps" % steps)
    return stored.astype(np.float64) / 32768.0, offset, steps


def matched_onset(capture, expected, first, last):
    """The frame from first to last (inclusive) where the expected mix lines up best with the
    capture: the largest sum over both channels of their cross-correlation (by FFT)."""
    last = min(last, len(capture) - len(expected))
    if last <= first:
        return first
    heard = capture[first:last + len(expected)]
    size = 1 << int(len(heard) + len(expected) - 1).bit_length()
    score = np.zeros(last - first + 1)
    for c in range(capture.shape[1]):
        product = np.fft.rfft(heard[:, c], size) * np.conj(np.fft.rfft(expected[:, c], size))
        score += np.fft.irfft(product, size)[:last - first + 1]
    return first + int(np.argmax(score))


def chime_onset(capture, x, sound, movie_heard=False):
    """Where the chime's mix begins in the capture: (onset, span, expected, delay), the mix
    expected over the clip and its tail of echoes (span frames from the onset). When a movie's
    sound is heard too it may start first (a run of the movie's scene alone starts both at its
    first frame): the onset is then where the chime's mix matches the capture best, at most
    MOVIE_CHIME_LAG seconds after the first sound; the movie's sines, other frequencies on each
    channel, hardly correlate with it."""
    loud = np.nonzero(np.max(np.abs(capture), axis=1) > ONSET)[0]
    if len(loud) == 0:
        fail("chime", "the capture of %d frames is silent" % len(capture))
    _, delay, _ = expected_mix(x, sound, 1)
    span = len(x) + TAIL_ECHOES * delay
    expected, delay, _ = expected_mix(x, sound, span)
    # The clip's first frames round to silence: the capture's onset is the mix's own.
    lead = int(np.nonzero(np.max(np.abs(expected), axis=1) > ONSET)[0][0])
    first_sound = int(loud[0]) - lead
    if first_sound < 0:
        fail("chime", "the capture sounds at frame %d, before the clip's first sound could reach it (%d frames in)" % (int(loud[0]), lead))
    onset = first_sound
    if movie_heard:
        onset = matched_onset(capture, expected, first_sound, first_sound + int(MOVIE_CHIME_LAG * sound["sampleRate"]))
    if len(capture) < onset + span:
        fail("chime", "the capture has %d frames; the onset at frame %d and the clip with its tail need %d" %
             (len(capture), onset, onset + span))
    before = capture[:first_sound]
    if np.any(before != 0.0):
        at = int(np.nonzero(np.any(before != 0.0, axis=1))[0][0])
        fail("chime", "frame %d before the onset (%d) is not silent: %r" % (at, first_sound, before[at].tolist()))
    return onset, span, expected, delay


def movie_tone_blocks(residual, audio, rate):
    """Per block of MOVIE_BLOCK frames: whether both channels hold the movie's sine at
    MOVIE_TONE of its amplitude or more (each channel's least-squares fit of its frequency)."""
    blocks = len(residual) // MOVIE_BLOCK
    frames = blocks * MOVIE_BLOCK
    toned = np.ones(blocks, dtype=bool)
    t = np.arange(frames, dtype=np.float64) / rate
    for c, frequency in enumerate(audio["frequencies"]):
        s = np.sin(2.0 * math.pi * frequency * t).reshape(blocks, MOVIE_BLOCK)
        k = np.cos(2.0 * math.pi * frequency * t).reshape(blocks, MOVIE_BLOCK)
        r = residual[:frames, c].reshape(blocks, MOVIE_BLOCK)
        ss, sk, kk = (s * s).sum(axis=1), (s * k).sum(axis=1), (k * k).sum(axis=1)
        rs, rk = (r * s).sum(axis=1), (r * k).sum(axis=1)
        determinant = ss * kk - sk * sk
        toned &= np.hypot(rs * kk - rk * sk, rk * ss - rs * sk) >= MOVIE_TONE * audio["amplitude"] * determinant
    return toned


def find_movie_span(residual, audio, rate, chime_start, chime_end):
    """The frames the movie sounds over, (first, end): from the first frame left louder than the
    tolerance over the chime's model about the first block of the movie's tones (or, with none,
    after the chime's tail), to the last such frame, with the audible frames just about them (up
    to MOVIE_EDGE: the resampler's ramp) outside the chime's frames, chime_start to chime_end:
    there what is left of a chime heard within the tolerance is audible too, and is not the
    movie's. A mix off its model before the movie is the chime's or the mixer's, not the
    movie's. None when nothing of it is heard."""
    level = np.max(np.abs(residual), axis=1)
    loud_left = np.nonzero(level > TOLERANCE)[0]
    starts = loud_left[loud_left >= chime_end][:1].tolist()
    toned = np.nonzero(movie_tone_blocks(residual, audio, rate))[0]
    if len(toned):
        starts += loud_left[loud_left >= max(0, (int(toned[0]) - 1) * MOVIE_BLOCK)][:1].tolist()
    if not starts:
        return None
    first, last = int(min(starts)), int(loud_left[-1])
    # Its resampler's first and last frames may be quieter than the tolerance, not silent.
    audible = level >= QUIET
    audible[chime_start:chime_end] = False
    for _ in range(MOVIE_EDGE):
        if first > 0 and audible[first - 1]:
            first -= 1
        if last + 1 < len(residual) and audible[last + 1]:
            last += 1
    return first, last + 1


def mix_fault(gains, wanted):
    """What the fitted gains say of a mix off its model: ("mixer", how its fader or echo is off)
    or, when they are the mixer's, ("chime", the gains): the clip itself is heard wrong."""
    ratio = gains[0] / wanted[0]
    faults = []
    if abs(ratio - 1.0) > MIXER_GAIN_SLACK:
        faults.append("the fader: the dry path's gain is %.5f, expected %.5f (%+.1f dB)" %
                      (gains[0], wanted[0], 20.0 * math.log10(max(abs(ratio), 1e-9))))
    missing = [k for k in range(1, TAIL_ECHOES + 1) if abs(gains[k]) <= 0.25 * abs(wanted[k])]
    off = [k for k in range(1, TAIL_ECHOES + 1) if k not in missing and abs(wanted[k]) >= ECHO_TAP_CHECKED and
           abs(gains[k] / wanted[k] - ratio) > ECHO_GAIN_SLACK]
    echo = []
    if off:
        echo.append("tap %d's gain is %.5f, expected %.5f" % (off[0], gains[off[0]], wanted[off[0]] * ratio))
    if missing:
        echo.append("taps %s of %d missing (tap 1 %.5f, expected %.5f)" %
                    (", ".join("%d" % k for k in missing), TAIL_ECHOES, gains[1], wanted[1]))
    if echo:
        faults.append("the echo: " + ", ".join(echo))
    if faults:
        return "mixer", "; ".join(faults)
    return "chime", "the mixer's gains fit (dry %.5f / %.5f) but the clip's sound is not the capture's" % (gains[0], wanted[0])


def check_mix(capture, expected, chime, onset, span, delay, x, sound, before_fault=None):
    """Fails unless the capture (the movie's model taken from it where the movie is heard) is
    the chime's mix over the clip and its tail, and quiet after it where chime holds; (maximum
    error, its frame after the onset). A mix off its model calls before_fault with the mix its
    fitted gains make over the span before the chime or the mixer is named (a movie whose sound
    breaks leaves its model off the capture too)."""
    if not np.any(chime[onset:onset + span]):
        fail("chime", "no frame of the chime was checked (the onset at capture frame %d, %d frames)" % (onset, span))
    heard = capture[onset:onset + span]
    error = np.abs(heard - expected) * chime[onset:onset + span, None]
    worst = float(np.max(error))
    worst_at = int(np.argmax(np.max(error, axis=1)))
    if worst > TOLERANCE:
        first = int(np.nonzero(np.max(error, axis=1) > TOLERANCE)[0][0])
        mixer = sound["mixer"]
        g = 10.0 ** (mixer["volume"] / 20.0)
        v = sound["source"]["volume"]
        source = v * np.vstack([x, np.zeros((span - len(x), 2))])
        gains = tap_gains(heard, source, delay, TAIL_ECHOES, chime[onset:onset + span])
        wanted = [g * mixer["echo"]["dry"]] + [g * mixer["echo"]["wet"] * mixer["echo"]["decay"] ** (k - 1) for k in range(1, TAIL_ECHOES + 1)]
        print("check_audio: onset at capture frame %d, echo delay %d frames" % (onset, delay))
        print("check_audio: first frame off by more than %g: %d after the onset, heard %r, expected %r" %
              (TOLERANCE, first, heard[first].tolist(), expected[first].tolist()))
        print("check_audio: fitted gains (heard / expected): dry %.5f / %.5f" % (gains[0], wanted[0]))
        for k in range(1, TAIL_ECHOES + 1):
            present = abs(gains[k]) > 0.25 * abs(wanted[k])
            print("check_audio:   echo tap %d at +%d frames: %.5f / %.5f (%s)" %
                  (k, k * delay, gains[k], wanted[k], "present" if present else "missing"))
        part, what = mix_fault(gains, wanted)
        if before_fault is not None:
            before_fault(tap_mix(source, delay, gains))
        fail(part, "%s; maximum error %.3g at frame %d after the onset (tolerance %g)" % (what, worst, worst_at, TOLERANCE))
    after = capture[onset + span:] * chime[onset + span:, None]
    loudest_after = float(np.max(np.abs(after))) if len(after) else 0.0
    if loudest_after >= QUIET:
        fail("chime", "after the tail the capture reaches %.3g (%.1f dBFS; -90 dBFS is %.3g)" %
             (loudest_after, 20.0 * math.log10(loudest_after), QUIET))
    return worst, worst_at


# The blocks the video's span is found in (video_sound.BLOCK).
VIDEO_BLOCK = 1024


def check_video_sound(description, argument, capture, residual, rate, chime_end):
    """The video scene's sound (Scenes/Video/video_sound.py): its span of the capture, checked
    against the peer's decode."""
    if "=" not in argument:
        fail(None, "--video-peer needs <scene>=<the video peer's WAV>")
    name, path = argument.split("=", 1)
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "Scenes", "Video"))
    import video_sound  # noqa: E402
    entry = next((e for e in description.get("scenes", []) if e.get("name") == name and "video" in e), None)
    if entry is None:
        fail("video", "the scene file lists no scene \"%s\" with a video" % name)
    try:
        peer = video_sound.read_peer(path, rate)
    except (OSError, EOFError, ValueError, wave.Error) as error:
        fail("video", "the video peer's sound %s cannot be read: %s" % (path, error))
    frequencies = entry["video"]["clip"]["frequencies"]
    span = video_sound.find_span(residual, rate, frequencies[0], chime_end)
    if span is None:
        fail("video", "the scene %s's video is not heard after the chime" % name)
    video_sound.check(capture, span, peer, rate, frequencies, fail)
    return span


def main(argv):
    arguments = list(argv[1:])
    wav_out = take_option(arguments, "--wav", "a file")
    movie_scene = take_option(arguments, "--movie-scene", "a scene's name")
    quit_log = take_option(arguments, "--quit-log", "the game's log")
    video_peer = take_option(arguments, "--video-peer", "<scene>=<the video peer's WAV>")
    if len(arguments) != 3:
        print(__doc__)
        return 2
    scene_path, capture_path, resource_path = arguments
    with open(scene_path) as handle:
        description = json.load(handle)
    sound = description["sound"]
    rate = sound["sampleRate"]
    capture = read_capture(capture_path)
    if wav_out:
        write_wav(wav_out, capture, rate)
    x, offset, steps = stored_clip(sound, resource_path)
    movie_audio = None
    if movie_scene is not None:
        movie_audio, movie_level, movie_track_read = check_movie_track(scene_path, description, resource_path, movie_scene)
    onset, span, expected, delay = chime_onset(capture, x, sound, movie_audio is not None)
    # The movie's span: what is left over the chime's model.
    residual = capture.copy()
    residual[onset:onset + span] -= expected
    movie_span = None
    heard = capture
    chime = np.ones(len(capture), dtype=bool)
    video = None
    if video_peer is not None:
        video = check_video_sound(description, video_peer, capture, residual, rate, onset + span)
        # The video's span is its own check's, not the silence after the chime nor the movie's; its
        # blocks found, the sound may begin and end inside the blocks on either side of them.
        first, end = max(onset + span, video[0] - VIDEO_BLOCK), min(len(capture), video[1] + VIDEO_BLOCK)
        chime[first:end] = False
        residual[first:end] = 0.0
    if movie_audio is not None:
        movie_span = find_movie_span(residual, movie_audio, rate, onset, onset + span)
        if movie_span is not None:
            # Past the chime's tail the span is the movie's: its check holds it, not the silence.
            chime[max(movie_span[0], onset + span):movie_span[1]] = False
            first, end = max(movie_span[0] - MOVIE_EDGE, onset), min(movie_span[1], onset + span)
            if first < end:
                # Under the movie the chime is checked with the movie's model taken away.
                start = fit_movie_start(residual, movie_track_read, rate, movie_span, first, end)
                heard = capture.copy()
                heard[first:end] -= movie_model(movie_track_read, rate, start, first, end)
                print("check_audio: the chime under the movie of %s: capture frames %d to %d, the movie's track from capture frame %d taken "
                      "away" % (movie_scene, max(first, start), end, start))

    def movie_fault_first(fitted):
        """Over the capture less the chime's fitted mix a movie whose sound broke shows it in its
        windows: the fault is then the movie's."""
        left = capture.copy()
        left[onset:onset + span] -= fitted
        # Its span found again: the chime heard wrong may have opened the first one early.
        where = find_movie_span(left, movie_audio, rate, onset, onset + span)
        if where is not None and not all(movie_playing(left[where[0]:where[1]], movie_audio, rate)[1]):
            check_movie_span(left[where[0]:where[1]], where, len(capture), movie_audio, rate, movie_scene, movie_level)

    def check_movie():
        if movie_span is None:
            fail("movie", "the scene %s's movie is not heard: nothing is left over the chime's model" % movie_scene)
        end_frame = quit_frame(quit_log, rate) if quit_log is not None else None
        check_movie_span(residual[movie_span[0]:movie_span[1]], movie_span, len(capture), movie_audio, rate, movie_scene, movie_level,
                         end_frame)

    worst, worst_at = check_mix(heard, expected, chime, onset, span, delay, x, sound, movie_fault_first if movie_audio is not None else None)
    if movie_audio is not None:
        check_movie()
    print("check_audio: pass: onset at capture frame %d, %d frames checked (clip %d, %d echoes of %d), maximum error %.3g at frame %d; "
          "the WAV at offset %d of %s is the formula's within %d step" % (onset, span, len(x), TAIL_ECHOES, delay, worst, worst_at,
                                                                        offset, resource_path, steps))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
