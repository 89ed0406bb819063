"""The video scene's sound for check_audio.py (--video-peer <scene>=<peer.wav>): player A plays
its clip's stereo track through an AudioSource of the cube (2D, volume 1, outside the mixer), so
that past the chime's tail the capture holds it over the scene's span. The span is found by its
left channel's tone (the scene's first frequency): the blocks of BLOCK frames whose fit of that
sine passes SPAN_AMPLITUDE. Inside it, windows of WINDOW frames every STEP are each matched to
the peer's PCM (ffmpeg's native Vorbis decode, resampled here to the capture's rate): the best
normalised cross-correlation over two periods of the tones must reach MINIMUM_CORRELATION, the
lags they give must agree (the tones repeat, so modulo their common period) within LAG_SLACK
frames, and each window's level must be the peer's within LEVEL_DB.
"""

import math
import wave

import numpy as np

BLOCK = 1024
SPAN_AMPLITUDE = 0.02
WINDOW = 2048
STEP = 4800
EDGE = 4800
MINIMUM_CORRELATION = 0.98
LAG_SLACK = 3.0
LEVEL_DB = 1.0


def read_peer(path, rate):
    """The peer's PCM (frames x 2, float), resampled linearly to the capture's rate."""
    with wave.open(path, "rb") as handle:
        channels, width, peer_rate = handle.getnchannels(), handle.getsampwidth(), handle.getframerate()
        data = np.frombuffer(handle.readframes(handle.getnframes()), dtype="<i2")
    if channels != 2 or width != 2:
        raise ValueError("the peer's sound is not 16-bit stereo")
    pcm = data.reshape(-1, 2).astype(float) / 32768.0
    times = np.arange(int(len(pcm) * rate / peer_rate)) * (peer_rate / float(rate))
    return np.stack([np.interp(times, np.arange(len(pcm)), pcm[:, c]) for c in range(2)], axis=1)


def tone_amplitude(samples, rate, frequency, first):
    n = np.arange(first, first + len(samples))
    phase = np.exp(-2j * math.pi * frequency * n / rate)
    return 2.0 * abs(np.sum(samples * phase)) / len(samples)


def find_span(residual, rate, frequency, after):
    """(first, end) of the blocks past `after` that sound the tone, or None."""
    toned = [start for start in range(after, len(residual) - BLOCK, BLOCK)
             if tone_amplitude(residual[start:start + BLOCK, 0], rate, frequency, start) > SPAN_AMPLITUDE]
    if not toned:
        return None
    return toned[0], toned[-1] + BLOCK


def check(capture, span, peer, rate, frequencies, fail):
    """Holds the span of the capture to the peer's PCM (see the module's text); prints a line."""
    period = rate / float(np.gcd(int(frequencies[0]), int(frequencies[1])))
    search = int(math.ceil(2 * period))
    reference_start = min(len(peer) - WINDOW - search - 1, rate)
    if reference_start < 0:
        fail("video", "the peer's sound is shorter than a window")
    lags, levels, worst = [], [], 1.0
    for start in range(span[0] + EDGE, span[1] - EDGE - WINDOW, STEP):
        heard = capture[start:start + WINDOW]
        best, best_at = -1.0, 0
        for offset in range(search):
            wanted = peer[reference_start + offset:reference_start + offset + WINDOW]
            norm = math.sqrt(float(np.sum(heard * heard)) * float(np.sum(wanted * wanted)))
            correlation = float(np.sum(heard * wanted)) / norm if norm > 0 else 0.0
            if correlation > best:
                best, best_at = correlation, offset
        worst = min(worst, best)
        wanted = peer[reference_start + best_at:reference_start + best_at + WINDOW]
        lags.append((start - reference_start - best_at) % period)
        levels.append(10.0 * math.log10(max(float(np.mean(heard * heard)), 1e-30) / max(float(np.mean(wanted * wanted)), 1e-30)))
    if len(lags) < 3:
        fail("video", "the video's span (capture frames %d to %d) is too short to check" % span)
    if worst < MINIMUM_CORRELATION:
        fail("video", "the video's sound is not the peer's decode: a window correlates %.3f at best (%.2f wanted)" %
             (worst, MINIMUM_CORRELATION))
    spread = max(min(abs(lag - lags[0]), period - abs(lag - lags[0])) for lag in lags)
    if spread > LAG_SLACK:
        fail("video", "the video's sound drifts against the peer's: its lag moves by %.1f frames (%g allowed)" % (spread, LAG_SLACK))
    loudest = max(abs(level) for level in levels)
    if loudest > LEVEL_DB:
        fail("video", "the video's sound is %.2f dB off the peer's (%g allowed)" % (max(levels, key=abs), LEVEL_DB))
    print("check_audio: the video's sound over capture frames %d to %d: %d windows, correlation %.4f or better, lag stable within "
          "%.1f frames, level within %.2f dB of ffmpeg's decode" % (span[0], span[1], len(lags), worst, spread, loudest))
