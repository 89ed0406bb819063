#!/usr/bin/python3
"""The movie scene's checkers against synthesized runs: a screenshot drawn here by sampling the
movie's texture bilinearly (as a GPU's filter does) and lighting it passes check_screenshot.py,
and so does a capture of the chime's mix with the movie's sines over its end through
check_audio.py and a log of the right line through check_movie_log.py; each fails when the
synthesized engine breaks one rule (the picture upside down or mirrored, Cb and Cr swapped, a
full-range conversion, a black texture; the movie's track at the wrong rate or level, missing,
not looping, dropping out for long, or stored wrong; the texture not playing or of the wrong
size). The conversion itself is held
to values worked out by hand."""
import copy
import io
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
import zlib
from contextlib import redirect_stdout

import numpy as np

# The kind's folder, and the sample game's above it (the scene file, the shared checkers).
FOLDER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE_GAME = os.path.dirname(os.path.dirname(FOLDER))
sys.path.insert(0, SAMPLE_GAME)
sys.path.insert(0, FOLDER)
import check_audio as a  # noqa: E402
import check_movie_log as g  # noqa: E402
import check_screenshot as c  # noqa: E402
import sample_scene_kinds  # noqa: E402

# The movie's model for the screenshot checker, the module the checker itself loads.
MODEL = next(module for kind, module in sample_scene_kinds.modules("screenshot") if kind.folder == "Movie")

# The scene file as the configure step writes it from the kinds' folders.
DESCRIPTION = sample_scene_kinds.scene_file()
ENTRY = next(entry for entry in DESCRIPTION.get("scenes", []) + DESCRIPTION.get("pendingScenes", []) if "movie" in entry)


def listed_description(change=None):
    """The scene file with the movie scene last in its list (as the game plays it)."""
    description = copy.deepcopy(DESCRIPTION)
    description["scenes"] = [e for e in description["scenes"] if e["name"] != ENTRY["name"]] + [copy.deepcopy(ENTRY)]
    description.pop("pendingScenes", None)
    if change is not None:
        change(description["scenes"][-1])
    return description


def full_range_rgb(y, cb, cr):
    """A conversion a movie must not use: full-range (JPEG) Y'CbCr."""
    return [min(255, max(0, int(round(value)))) for value in
            (y + 1.402 * (cr - 128), y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128), y + 1.772 * (cb - 128))]


def write_png(path, image):
    height, width = image.shape[:2]
    raw = b"".join(b"\x00" + image[row].astype(np.uint8).tobytes() for row in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def draw_movie_scene(entry, texels, width, height):
    """The scene's picture with the movie face textured by texels (rows from the texture's bottom,
    as the device holds them), sampled bilinearly with clamped edges, and lit as the scene's
    material lights it: each block's lit bytes, blended by the filter's weight of its texels."""
    scene = c.Scene(DESCRIPTION, 0, width, height, False, entry)
    ys, xs = np.mgrid[0:height, 0:width]
    surface, code, points = scene.hits(xs + 0.5, ys + 0.5)
    directions = scene.rays(xs + 0.5, ys + 0.5)
    flat = surface.reshape(-1)
    picture = np.zeros((flat.size, 3))
    background = flat == c.BACKGROUND
    picture[background] = scene.expected(flat[background], code.reshape(-1)[background], directions.reshape(-1, 3)[background],
                                         points.reshape(-1, 3)[background])
    on_movie = ~background
    face = flat[on_movie] % 6
    normal, u_axis, v_axis = (np.array([scene.faces[f][i] for f in face]) for i in range(3))
    model = points.reshape(-1, 3)[on_movie] - scene.boxes[0].position
    u = (np.sum(model * u_axis, axis=1) + 1.0) / 2.0
    v = (np.sum(model * v_axis, axis=1) + 1.0) / 2.0
    rows, columns = texels.shape[:2]
    # The device's texels in the same lighting: each distinct texel colour lit once.
    palette, index = np.unique(texels.reshape(-1, 3), axis=0, return_inverse=True)
    index = index.reshape(rows, columns)
    lit = []
    for colour in palette:
        scene.textures["movie"].colours = np.array([colour / 255.0])
        lit.append(scene.drawn(flat[on_movie], np.zeros(on_movie.sum(), dtype=np.int64), directions.reshape(-1, 3)[on_movie],
                               points.reshape(-1, 3)[on_movie]).astype(float))
    x = np.clip(u * columns - 0.5, 0.0, columns - 1.0)
    y = np.clip(v * rows - 0.5, 0.0, rows - 1.0)
    x0, y0 = np.floor(x).astype(int), np.floor(y).astype(int)
    x1, y1 = np.minimum(x0 + 1, columns - 1), np.minimum(y0 + 1, rows - 1)
    fx, fy = x - x0, y - y0
    shaded = np.zeros((on_movie.sum(), 3))
    every = np.arange(on_movie.sum())
    for tx, ty, weight in ((x0, y0, (1 - fx) * (1 - fy)), (x1, y0, fx * (1 - fy)), (x0, y1, (1 - fx) * fy), (x1, y1, fx * fy)):
        shaded += weight[:, None] * np.stack(lit)[index[ty, tx], every]
    picture[on_movie] = shaded
    return np.clip(np.round(picture), 0, 255).reshape(height, width, 3)


def movie_texels(movie, rgb=MODEL.studio_range_rgb, flip_rows=False, flip_columns=False, swap_chroma=False):
    """The texture a player fills from the movie's picture, rows from the bottom (the picture's
    top row last), each texel the block's converted colour."""
    height, width, columns = movie["height"], movie["width"], movie["columns"]
    rows = len(movie["blocks"]) // columns
    texels = np.zeros((height, width, 3))
    for ty in range(height):
        picture_row = ty if flip_rows else height - 1 - ty
        for tx in range(width):
            column = width - 1 - tx if flip_columns else tx
            y, cb, cr = movie["blocks"][(picture_row * rows // height) * columns + column * columns // width]
            texels[ty, tx] = rgb(y, cr, cb) if swap_chroma else rgb(y, cb, cr)
    return texels


def check_picture(image, description):
    screen = description["screen"]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "movie.png")
        write_png(path, image)
        listed = {entry["name"]: entry for entry in description["scenes"]}
        text, passed = c.check_picture((description, listed, False, path, ENTRY["name"], ENTRY["frames"], {}))
    assert image.shape[:2] == (screen["height"], screen["width"])
    return passed, text


class Conversion(unittest.TestCase):
    def test_each_term_is_rounded_down_on_its_own(self):
        # By hand: luma(81) = floor(19370 / 256) = 75; the green term of Cb 90 is floor(-14.3) = -15.
        cases = [((16, 128, 128), [0, 0, 0]), ((235, 128, 128), [254, 254, 254]), ((255, 128, 128), [255, 255, 255]),
                 ((81, 90, 240), [254, 0, 0]), ((145, 54, 34), [0, 255, 1]), ((110, 100, 190), [208, 70, 53])]
        for ycbcr, rgb in cases:
            self.assertEqual(MODEL.studio_range_rgb(*ycbcr), rgb, ycbcr)


class Screenshot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.description = listed_description()
        cls.movie = ENTRY["movie"]
        cls.size = (DESCRIPTION["screen"]["width"], DESCRIPTION["screen"]["height"])

    def draw(self, texels):
        return draw_movie_scene(self.description["scenes"][-1], texels, *self.size)

    def test_the_filtered_movie_passes_with_every_block_counted(self):
        passed, text = check_picture(self.draw(movie_texels(self.movie)), self.description)
        self.assertTrue(passed, text)
        self.assertIn("movie probes per block", text)
        counts = [int(n) for n in text.split("movie probes per block [")[1].split("]")[0].split(",")]
        self.assertEqual(len(counts), len(self.movie["blocks"]))
        self.assertTrue(all(n >= MODEL.MINIMUM_ZONE_PROBES for n in counts), text)

    def test_a_movie_drawn_wrong_fails(self):
        black = np.zeros((self.movie["height"], self.movie["width"], 3))
        cases = {
            "upside down": movie_texels(self.movie, flip_rows=True),
            "mirrored": movie_texels(self.movie, flip_columns=True),
            "Cb and Cr swapped": movie_texels(self.movie, swap_chroma=True),
            "full range": movie_texels(self.movie, rgb=full_range_rgb),
            "not playing": black,
        }
        for name, texels in cases.items():
            passed, text = check_picture(self.draw(texels), self.description)
            self.assertFalse(passed, name + "\n" + text)


def wav_bytes(samples, rate):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(samples.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2").tobytes())
    return out.getvalue()


def oggdec(ogg):
    """The Ogg Vorbis file decoded by oggdec: frames x channels floats."""
    with tempfile.TemporaryDirectory() as folder:
        encoded, decoded = os.path.join(folder, "track.ogg"), os.path.join(folder, "track.wav")
        with open(encoded, "wb") as handle:
            handle.write(ogg)
        subprocess.run(["oggdec", "-Q", "-o", decoded, encoded], check=True, timeout=60)
        with wave.open(decoded) as w:
            samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
            return samples.reshape(-1, w.getnchannels())


def played(track, step, frames):
    """The track looped and played as a sound layer resamples it: frame n of the output at the
    track's position n x step, linearly interpolated (numpy's interp over the repeated track)."""
    position = np.arange(frames, dtype=np.float64) * step
    repeats = int(position[-1] // len(track)) + 2 if frames else 1
    looped = np.tile(track, (repeats, 1))
    at = np.arange(len(looped), dtype=np.float64)
    return np.stack([np.interp(position, at, looped[:, c]) for c in range(track.shape[1])], axis=1)


def ogg_vorbis(samples, rate):
    """An Ogg Vorbis file of the samples, made by oggenc."""
    with tempfile.TemporaryDirectory() as folder:
        source, encoded = os.path.join(folder, "track.wav"), os.path.join(folder, "track.ogg")
        with open(source, "wb") as handle:
            handle.write(wav_bytes(samples, rate))
        subprocess.run(["oggenc", "-Q", "-q", "9", "-o", encoded, source], check=True, timeout=60)
        with open(encoded, "rb") as handle:
            return handle.read()


class Sound(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.description = listed_description()
        cls.sound = DESCRIPTION["sound"]
        cls.rate = cls.sound["sampleRate"]
        cls.audio = ENTRY["movie"]["audio"]
        movie = ENTRY["movie"]
        cls.track_frames = movie["pictures"] * cls.audio["rate"] // movie["frameRate"]
        cls.track = ogg_vorbis(a.movie_sines(cls.audio, cls.audio["rate"], cls.track_frames), cls.audio["rate"])
        cls.decoded = oggdec(cls.track)
        clip = a.clip_from_formula(cls.sound)
        cls.clip = clip
        cls.x = clip.astype(np.float64) / 32768.0

    def run_checker(self, capture, track=None, movie_scene=True):
        """(status, output) of check_audio's main over a game folder holding the chime's WAV in
        level0.res and the movie's track in the movie scene's level file, amid other bytes."""
        with tempfile.TemporaryDirectory() as folder:
            scene_path = os.path.join(folder, "scene.json")
            with open(scene_path, "w") as handle:
                json.dump(self.description, handle)
            resource = os.path.join(folder, "level0.res")
            with open(resource, "wb") as handle:
                handle.write(b"\0" * 16 + wav_bytes(self.clip / 32768.0, self.rate))
            level = os.path.join(folder, "level%d" % len(self.description["scenes"]))
            with open(level, "wb") as handle:
                handle.write(b"\x11" * 100 + (self.track if track is None else track) + b"\x22" * 40)
            capture_path = os.path.join(folder, "capture.raw")
            capture.astype("<f4").tofile(capture_path)
            arguments = ["check_audio.py", scene_path, capture_path, resource]
            if movie_scene:
                arguments += ["--movie-scene", ENTRY["name"]]
            out = io.StringIO()
            with redirect_stdout(out):
                try:
                    status = a.main(arguments)
                except SystemExit as end:
                    status = end.code
        return status, out.getvalue()

    def capture(self, movie_start=None, frequency_scale=1.0, level=1.0, seconds=3.0, movie_end=None, gaps=(), mixer=None):
        """The chime's mix from frame 1000, and from movie_start to movie_end (the end) the movie's
        track as oggdec decodes it, looped and resampled to the capture's rate
        (frequency_scale: a track played at the wrong rate), silent over each (start, frames) of
        gaps (the queue running dry at a loop). mixer(sound) changes the mixer the chime is
        heard through."""
        frames = int(seconds * self.rate)
        onset = 1000
        _, delay, _ = a.expected_mix(self.x, self.sound, 1)
        span = len(self.x) + a.TAIL_ECHOES * delay
        heard_through = copy.deepcopy(self.sound)
        if mixer is not None:
            mixer(heard_through)
        expected, _, _ = a.expected_mix(self.x, heard_through, span)
        out = np.zeros((frames, 2))
        out[onset:onset + span] = expected
        if movie_start is not None:
            end = frames if movie_end is None else movie_end
            sines = level * played(self.decoded, frequency_scale * self.audio["rate"] / self.rate, end - movie_start)
            for start, length in gaps:
                sines[start - movie_start:start - movie_start + length] = 0.0
            out[movie_start:end] += sines
        return out

    def test_the_chime_and_the_movies_sines_pass(self):
        # The movie starting before the chime and with it, as a run of its scene alone has them,
        # inside the chime's echoes, as a fast run has it, and after them.
        for start in (400, 1000, 20000, 100000):
            capture = self.capture(movie_start=start)
            # The resampler's first frame, quieter than the tolerance but not silent.
            capture[start] += 4e-4
            status, text = self.run_checker(capture)
            self.assertEqual(status, 0, text)
            # Found where it starts (its first sample is the sine's zero).
            found = int(text.split("the movie of %s sounds from capture frame " % ENTRY["name"])[1].split()[0])
            self.assertLessEqual(abs(found - start), 2, text)

    def test_a_movie_starting_under_the_chimes_residue_is_found_where_it_starts(self):
        # A device's chime is off its model by a little, audible but inside the tolerance (a run's
        # is off by about 1e-4): frames of that residue before a movie that starts under the chime
        # are not the movie's, and a span opened early over them would fail its first window.
        for start in (2048, 20000):
            capture = self.capture(movie_start=start)
            onset, span = 1000, len(self.x) + a.TAIL_ECHOES * a.expected_mix(self.x, self.sound, 1)[1]
            residue = 1.2e-4 * np.where(np.arange(span) % 2 == 0, 1.0, -1.0)
            capture[onset:onset + span] += residue[:, None]
            status, text = self.run_checker(capture)
            self.assertEqual(status, 0, "movie from %d\n%s" % (start, text))
            found = int(text.split("the movie of %s sounds from capture frame " % ENTRY["name"])[1].split()[0])
            self.assertLessEqual(abs(found - start), 2, text)

    def test_a_movie_heard_wrong_fails(self):
        cases = {
            "played at the capture's rate": (self.capture(movie_start=100000, frequency_scale=self.rate / self.audio["rate"]), None),
            "at half volume": (self.capture(movie_start=100000, level=0.5), None),
            "never heard": (self.capture(), None),
            "not looping": (self.capture(movie_start=100000, movie_end=100000 + 19200), None),
            "dropping out for long": (self.capture(movie_start=100000, gaps=[(at, 9600) for at in range(110000, 144000, 19200)]), None),
            "dropping a read at a loop's seam": (self.capture(movie_start=100000, gaps=[(100000 + 18432, 1024)]), None),
            "stored as other sines": (self.capture(movie_start=100000),
                                      ogg_vorbis(a.movie_sines(dict(self.audio, frequencies=[440.0, 550.0]), self.audio["rate"],
                                                               self.track_frames), self.audio["rate"])),
            "stored at another rate": (self.capture(movie_start=100000),
                                       ogg_vorbis(a.movie_sines(self.audio, 48000, self.track_frames), 48000)),
        }
        for name, (capture, track) in cases.items():
            status, text = self.run_checker(capture, track)
            self.assertNotEqual(status, 0, name + "\n" + text)
            self.assertIn("check_audio: FAIL: movie: ", text, name)

    def test_a_mixer_fault_is_the_mixers_with_the_movie_heard_too(self):
        def unit_fader(sound):
            sound["mixer"]["volume"] = 0.0

        def no_echo(sound):
            sound["mixer"]["echo"]["wet"] = 0.0

        def short_decay(sound):
            sound["mixer"]["echo"]["decay"] = 0.2

        cases = {
            "the fader at 0 dB": (unit_fader, "check_audio: FAIL: mixer: the fader: the dry path's gain is 1.0000", "(+6.0 dB)"),
            "no echo": (no_echo, "check_audio: FAIL: mixer: the echo: taps 1, 2, 3, 4, 5, 6, 7, 8 of 8 missing", "expected 0.25059"),
            "the echo's decay short": (short_decay, "check_audio: FAIL: mixer: the echo: tap 2's gain is 0.050", "expected 0.0877"),
        }
        # The movie after the chime's tail, and starting inside its echoes.
        for start in (100000, 20000):
            for name, (mixer, said, amount) in cases.items():
                status, text = self.run_checker(self.capture(movie_start=start, mixer=mixer))
                self.assertNotEqual(status, 0, name + "\n" + text)
                self.assertIn(said, text, name)
                self.assertIn(amount, text, name)
                self.assertNotIn("FAIL: movie", text, name)
                self.assertNotIn("FAIL: chime", text, name)

    def test_a_clip_heard_wrong_through_the_right_mixer_is_the_chimes(self):
        # The movie after the chime's tail, and over all of the chime, as its scene alone has it.
        for start in (100000, 400):
            capture = self.capture(movie_start=start)
            # A click amid the clip, as a clip read wrong would have: the fitted gains stay the mixer's.
            capture[1000 + len(self.x) // 2] += 0.05
            status, text = self.run_checker(capture)
            self.assertNotEqual(status, 0, text)
            self.assertIn("check_audio: FAIL: chime: the mixer's gains fit", text)

    def test_the_chime_under_the_movie_is_checked_with_the_movies_model_taken_away(self):
        # The movie's scene alone starts the movie before the chime: the movie covers every
        # frame of the chime, which is compared, not passed over.
        for start in (400, 1000, 20000):
            status, text = self.run_checker(self.capture(movie_start=start))
            self.assertEqual(status, 0, text)
            self.assertIn("the movie's track from capture frame %d taken away" % start, text)
            worst = float(text.split("maximum error ")[1].split()[0])
            self.assertGreater(worst, 0.0, text)
            self.assertNotIn("maximum error 0 at frame 0", text)

    def test_a_scaled_capture_of_the_movie_alone_names_the_mixer(self):
        # The whole sound 0.2 dB low: the chime's fader is off under the movie as it is alone.
        for start in (400, 1000):
            status, text = self.run_checker(0.98 * self.capture(movie_start=start))
            self.assertNotEqual(status, 0, text)
            self.assertIn("check_audio: FAIL: mixer: the fader: the dry path's gain is 0.49", text)
            self.assertIn("(-0.2 dB)", text)

    def test_a_movie_dropping_out_under_the_chime_is_the_movies(self):
        # The queue running dry at the first seam, inside the chime's span: the movie's model
        # no longer fits, and the fault is named the movie's, not the chime's.
        status, text = self.run_checker(self.capture(movie_start=400, gaps=[(400 + 18432, 1024)]))
        self.assertNotEqual(status, 0, text)
        self.assertIn("check_audio: FAIL: movie: ", text)

    def test_a_chime_check_that_compares_no_frame_fails(self):
        capture = self.capture(movie_start=400)
        onset, span, expected, delay = a.chime_onset(capture, self.x, self.sound, True)
        nothing = np.zeros(len(capture), dtype=bool)
        out = io.StringIO()
        with redirect_stdout(out), self.assertRaises(SystemExit) as end:
            a.check_mix(capture, expected, nothing, onset, span, delay, self.x, self.sound)
        self.assertEqual(end.exception.code, 1)
        self.assertIn("check_audio: FAIL: chime: no frame of the chime was checked", out.getvalue())

    def test_movie_sound_in_a_run_without_the_scene_fails(self):
        status, text = self.run_checker(self.capture(movie_start=100000), movie_scene=False)
        self.assertNotEqual(status, 0, text)
        self.assertIn("check_audio: FAIL: chime: after the tail the capture reaches", text)

    def test_the_stored_ogg_is_cut_at_its_last_page(self):
        data = b"junk" + self.track + b"OggS\x00 but no page"
        self.assertEqual(a.ogg_in(data), self.track)
        self.assertIsNone(a.ogg_in(b"no movie here"))


class Log(unittest.TestCase):
    LINE = "SampleGame: movie Movie: isPlaying True isReadyToPlay True duration 0.4 width 64 height 64 audioClip True"

    def test_the_scenes_answers_pass(self):
        self.assertEqual(g.check(ENTRY["movie"], ["SampleGame: loading the scene Movie at frame 400", self.LINE]), [])

    def test_wrong_answers_fail(self):
        cases = {
            "not playing": self.LINE.replace("isPlaying True", "isPlaying False"),
            "not ready": self.LINE.replace("isReadyToPlay True", "isReadyToPlay False"),
            "no duration": self.LINE.replace("duration 0.4", "duration -1"),
            "the texture's first size": self.LINE.replace("width 64 height 64", "width 16 height 16"),
            "no clip": self.LINE.replace("audioClip True", "audioClip False"),
        }
        for name, line in cases.items():
            self.assertNotEqual(g.check(ENTRY["movie"], [line]), [], name)
        self.assertNotEqual(g.check(ENTRY["movie"], []), [])
        self.assertNotEqual(g.check(ENTRY["movie"], [self.LINE, self.LINE]), [])

    def test_the_duration_is_the_last_duration_comment(self):
        self.assertEqual(g.expected_duration({"comments": ["DURATION=2", "TITLE=x", "DURATION=12.5"]}), 12.5)
        self.assertEqual(g.expected_duration({"comments": ["duration=3"]}), -1.0)


if __name__ == "__main__":
    unittest.main()
