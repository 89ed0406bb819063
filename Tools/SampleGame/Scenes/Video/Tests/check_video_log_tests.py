#!/usr/bin/python3
"""check_video_log.py against hand-made logs of a clip of pseudo-random texels: a log that
plays, loops, pauses and seeks as the scene does passes; each fault of a table of single
changes (a texel off by 5, an index that goes back, the seek landing one frame late, a missing
prepareCompleted, a loop point 20 % late, a player that never presents) fails with its own
reason.
"""

import json
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(os.path.dirname(HERE), "check_video_log.py")

FRAMES, RATE, SEEK = 30, 10, 12
TEXELS = [[1, 2], [5, 6], [9, 3]]
VIDEO = {"clip": {"frames": FRAMES, "frameRate": RATE, "width": 16, "height": 16}, "seekFrame": SEEK, "texels": TEXELS}


def make_peer(seed=7):
    generator = random.Random(seed)
    return {"texels": TEXELS, "frames": [[[generator.randrange(256) for _ in range(3)] for _ in TEXELS] for _ in range(FRAMES)]}


def line(player, frame, time, what):
    return "SampleGame: video %s: frame %d time %.4f %s" % (player, frame, time, what)


def texels(peer, index, change=None):
    parts = []
    for n, (xy, rgb) in enumerate(zip(TEXELS, peer["frames"][index])):
        rgb = list(rgb)
        if change is not None and change[0] == n:
            rgb[0] = min(255, rgb[0] + change[1]) if rgb[0] < 250 else rgb[0] - change[1]
        parts.append("%d,%d=%d,%d,%d" % (xy[0], xy[1], rgb[0], rgb[1], rgb[2]))
    return " texels " + " ".join(parts)


def make_log(peer, off_texel_at=None, back_at=None, seek_to=SEEK, prepared=True, loop_late=0.0, b_presents=True, skip_at=None,
             stall=0.0):
    """A run: both players start, prepare, present every frame at the clip's rate (A with its
    texels) through one loop each; A then pauses, seeks and holds its picture for 3 frames.
    skip_at leaves out the 4 frames from that place (presenting 4 more at the end), with the
    wall clock stalled by `stall` seconds there (a long engine frame) or not."""
    lines = [line("A", 0, 0.0, "readBack true"), line("B", 0, 0.0, "url file:///tmp/clip.webm")]
    for player in "AB":
        lines.append(line(player, 0, 0.01, "started"))
    for player in "AB":
        lines.append(line(player, 3, 0.05, "started"))
        if prepared:
            lines.append(line(player, 3, 0.05, "prepareCompleted"))
    frame, start = 4, 0.1
    seconds = FRAMES / float(RATE)
    shown = list(range(FRAMES)) + [0, 1, 2]
    if back_at is not None:
        shown[back_at] = shown[back_at - 2]
    if skip_at is not None:
        shown = shown[:skip_at] + shown[skip_at + 4:] + [3, 4, 5, 6]
    for n, index in enumerate(shown):
        time = start + n / float(RATE) + (stall if skip_at is not None and n >= skip_at else 0.0)
        if n == FRAMES:
            for player in "AB":
                lines.append(line(player, frame, start + seconds * (1.0 + loop_late), "loopPointReached"))
        change = (1, 5) if off_texel_at == n else None
        lines.append(line("A", frame, time, "presented %d%s" % (index, texels(peer, index, change))))
        if b_presents:
            lines.append(line("B", frame, time, "presented %d" % index))
        frame += 3
    lines.append(line("A", frame, start + 3.4, "paused, seeking to %d" % SEEK))
    lines.append(line("A", frame, start + 3.41, "seekCompleted"))
    lines.append(line("A", frame, start + 3.42, "presented %d%s" % (seek_to, texels(peer, seek_to))))
    for n in range(3):
        lines.append(line("A", frame + 1 + n, start + 3.43 + n * 0.01, "held %d%s" % (seek_to, texels(peer, seek_to))))
    lines.append(line("A", frame + 4, start + 3.5, "done"))
    return lines


class CheckVideoLogTests(unittest.TestCase):
    def run_checker(self, lines, peer):
        with tempfile.TemporaryDirectory() as folder:
            scene = os.path.join(folder, "scene.json")
            log = os.path.join(folder, "game.log")
            peer_path = os.path.join(folder, "peer.json")
            with open(scene, "w") as out:
                json.dump({"scenes": [{"name": "Video", "video": VIDEO}]}, out)
            with open(log, "w") as out:
                out.write("\n".join(["other line"] + lines) + "\n")
            with open(peer_path, "w") as out:
                json.dump(peer, out)
            done = subprocess.run([sys.executable, CHECKER, scene, "Video", log, peer_path], capture_output=True, text=True, timeout=60)
            return done.returncode, done.stdout + done.stderr

    def test_a_run_as_the_scene_plays_passes(self):
        peer = make_peer()
        status, text = self.run_checker(make_log(peer), peer)
        self.assertEqual(status, 0, text)
        self.assertIn("check_video_log: Video: passed", text)

    def test_frames_skipped_over_a_stalled_wall_clock_pass(self):
        # A long engine frame (0.4 s more, at 10 frames a second) lets 4 frames pass: skipped.
        peer = make_peer()
        status, text = self.run_checker(make_log(peer, skip_at=5, stall=0.4), peer)
        self.assertEqual(status, 0, text)
        # A stall of 0.15 s does not cover the 5-frame jump: 0.25 s is 2.5 frames, so 3 and 1 more.
        status, text = self.run_checker(make_log(peer, skip_at=5, stall=0.15), peer)
        self.assertEqual(status, 1, text)
        self.assertIn("player A presented frame 9 after 4", text)

    def test_a_late_first_frame_passes_as_far_as_the_wall_clock_ran_from_the_preparation(self):
        # B's first four presentations left out: its first is frame 4, 0.45 s after its
        # preparation at 10 frames a second (5 frames and one more allowed).
        peer = make_peer()
        lines, dropped = [], set()
        for entry in make_log(peer):
            found = re.search(r"video B: .* presented ([0-3])$", entry)
            if found and found.group(1) not in dropped:
                dropped.add(found.group(1))
                continue
            lines.append(entry)
        status, text = self.run_checker(lines, peer)
        self.assertEqual(status, 0, text)
        # The same frame shown at once after the preparation is past what the clock allows.
        early = [re.sub(r"(video B: frame \d+ time )\S+( presented 4)$", r"\g<1>0.0600\2", entry, count=1) if "presented 4" in entry else entry
                 for entry in lines]
        status, text = self.run_checker(early, peer)
        self.assertEqual(status, 1, text)
        self.assertIn("player B presented frame 4 first, not one of the clip's first 3", text)

    def test_a_late_first_frame_is_followed_by_the_frame_the_clock_has_reached(self):
        # Frame 0 shown 1.45 s after the preparation (a long stall), the next presentation a
        # frame later shows 15, where the clock stands: a catch-up, not a jump. Shown at 0.15 s
        # after the preparation instead, 15 is past the clock.
        peer = make_peer()
        def with_b_second(time):
            out, seen = [], 0
            for entry in make_log(peer):
                found = re.search(r"video B: frame (\d+) time \S+ presented (\d+)$", entry)
                if found and seen < 16:
                    seen += 1
                    if seen == 1:
                        out.append(line("B", int(found.group(1)), time - 0.05, "presented 0"))
                    elif seen == 16:
                        out.append(line("B", int(found.group(1)), time, "presented 15"))
                    continue
                out.append(entry)
            return out
        status, text = self.run_checker(with_b_second(1.6), peer)
        self.assertEqual(status, 0, text)
        status, text = self.run_checker(with_b_second(0.2), peer)
        self.assertEqual(status, 1, text)
        self.assertIn("player B presented frame 15 after 0", text)

    def test_each_fault_fails_with_its_reason(self):
        peer = make_peer()
        cases = [
            ("texel off by 5", dict(off_texel_at=7), "A presented frame 7 at engine frame 25: texel 5,6 is "),
            ("index goes back", dict(back_at=10), "player A presented frame 8 after 9"),
            ("seek lands on 46-like", dict(seek_to=SEEK + 1), "A's first frame after the seek is %d, not %d" % (SEEK + 1, SEEK)),
            ("no prepareCompleted", dict(prepared=False), "player A logged prepareCompleted 0 times (once wanted)"),
            ("loop point late", dict(loop_late=0.2), "player A reached its loop point 1 at 3.650 s, 3.000 s expected within 10 %"),
            ("B never presents", dict(b_presents=False), "player B presented no frame"),
            ("4 frames skipped without a stall", dict(skip_at=5), "player A presented frame 9 after 4"),
        ]
        for name, change, reason in cases:
            with self.subTest(name):
                status, text = self.run_checker(make_log(peer, **change), peer)
                self.assertEqual(status, 1, text)
                self.assertIn(reason, text)
                self.assertIn("check_video_log: Video: failed", text)

    def test_a_peer_of_other_pictures_fails_every_frame(self):
        # The log of one clip against the decode of another (a flipped or wrong decode).
        status, text = self.run_checker(make_log(make_peer(7)), make_peer(8))
        self.assertEqual(status, 1, text)
        self.assertIn("A presented frame 0 at engine frame 4: texel 1,2 is ", text)

    def test_a_log_without_the_scene_is_a_named_failure(self):
        status, text = self.run_checker([], make_peer())
        self.assertEqual(status, 1, text)
        self.assertIn("no video lines in the log (the scene's script never ran)", text)


if __name__ == "__main__":
    unittest.main()
