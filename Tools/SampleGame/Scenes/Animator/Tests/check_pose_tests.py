#!/usr/bin/python3
"""The pose checker against hand-computed rotations and against wrong references: one bone's
90-degree key pair gives the rotation worked out by hand at half time; a log written from the
scene's own pose passes, and the same log fails against copies of the scene entry with the
parameter at the other end of the blend, an earlier exit time or the two bones' clips swapped,
each naming the first frame and bone that differ."""
import copy
import io
import json
import math
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

import numpy as np

# The kind's folder, and the sample game's above it (the scene file, the shared checkers).
FOLDER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE_GAME = os.path.dirname(os.path.dirname(FOLDER))
sys.path.insert(0, SAMPLE_GAME)
sys.path.insert(0, FOLDER)
import animator_model as m  # noqa: E402
import check_pose as c  # noqa: E402
import sample_scene_kinds  # noqa: E402

# The scene file as the configure step writes it from the kinds' folders.
DESCRIPTION = sample_scene_kinds.scene_file()
ENTRY = next(entry for entry in DESCRIPTION["scenes"] if "animator" in entry)


def driver_log(scene, poses):
    """The driver's lines for [(frame, [bone 0 rotation, bone 1 rotation])], as the game logs them."""
    lines = []
    for frame, pose in poses:
        parts = ["%s rotation %s" % (name, " ".join(repr(float(np.float32(v))) for v in q)) for name, q in zip(c.BONES, pose)]
        lines.append("SampleGame: scene %s: animator frame %d (frame %d): %s" % (scene, frame, frame + 400, "; ".join(parts)))
    return "\n".join(lines) + "\n"


def run_checker(description, scene, log_text):
    """(status, output) of check_pose.py's main over the description and the log."""
    with tempfile.TemporaryDirectory() as folder:
        scene_path, log_path = os.path.join(folder, "scene.json"), os.path.join(folder, "game.log")
        with open(scene_path, "w") as handle:
            json.dump(description, handle)
        with open(log_path, "w") as handle:
            handle.write(log_text)
        out = io.StringIO()
        with redirect_stdout(out):
            status = c.main(["check_pose.py", scene_path, scene, log_path])
    return status, out.getvalue()


def variant(change):
    description = copy.deepcopy(DESCRIPTION)
    change(next(entry for entry in description["scenes"] if entry["name"] == ENTRY["name"])["animator"])
    return description


def swap_bones(animator):
    for clip in animator["clips"]:
        clip["bones"].reverse()


SCENE_LOG = driver_log(ENTRY["name"], m.Model(ENTRY).frames(ENTRY["frames"]))


class HandComputed(unittest.TestCase):
    def test_a_90_degree_key_pair_at_half_time_is_the_45_degree_turn(self):
        # Two keys, 0 and 90 degrees, one second apart: both tangents are the chord's slope, so
        # each component runs linearly from (0, 0, 0, 1) to (0, 0, sin 45, cos 45); at half
        # time the sum (0, 0, 0.3535534, 0.8535534) normalised is the turn by 45 degrees.
        keys = [{"time": 0.0, "degrees": 0.0}, {"time": 1.0, "degrees": 90.0}]
        clip = m.Clip({"name": "Quarter", "loop": False, "bones": [keys, keys]})
        half = math.sqrt(0.5)
        np.testing.assert_allclose(clip.bones[0](0.5), [0.0, 0.0, half / 2, (1 + half) / 2], atol=1e-7)
        np.testing.assert_allclose(clip.sample(0.5)[0], [0.0, 0.0, math.sin(math.pi / 8), math.cos(math.pi / 8)], atol=1e-7)

    def test_the_checker_takes_the_hand_computed_turn_and_refuses_another(self):
        quarter = [{"time": 0.0, "degrees": 0.0}, {"time": 1.0, "degrees": 90.0}]
        still = [{"time": 0.0, "degrees": 0.0}, {"time": 1.0, "degrees": 0.0}]
        description = {"scenes": [{"name": "Quarter", "frames": 5, "animator": {
            "captureFramerate": 10, "parameter": {"name": "Lean", "value": 0.0},
            "controller": {"name": "C", "layer": "Base Layer", "rest": {"name": "Rest", "clip": "Turn"},
                           "transition": {"exitTime": 1.0, "duration": 0.2, "offset": 0.0},
                           "sway": {"name": "Sway", "clips": ["Still", "Still"], "thresholds": [0.0, 1.0]}},
            "clips": [{"name": "Turn", "loop": False, "bones": [[{"time": 0.0, "degrees": 0.0}, {"time": 1.0, "degrees": 0.0}],
                                                                    [{"time": 0.0, "degrees": 0.0}, {"time": 1.0, "degrees": 0.0}]]},
                      {"name": "Still", "loop": True, "bones": [still, still]}]}}]}
        # Bone 1 of the rest clip turns by the key pair over 1 s: at frame 5 (0.5 s) 45 degrees.
        description["scenes"][0]["animator"]["clips"][0]["bones"][1] = quarter
        turn = [0.0, 0.0, math.sin(math.pi / 8), math.cos(math.pi / 8)]
        poses = [(frame, [[0.0, 0.0, 0.0, 1.0], m.Model(description["scenes"][0]).pose(frame)[1]]) for frame in range(1, 5)]
        poses.append((5, [[0.0, 0.0, 0.0, 1.0], turn]))
        status, text = run_checker(description, "Quarter", driver_log("Quarter", poses))
        self.assertEqual(status, 0, text)
        poses[-1] = (5, [[0.0, 0.0, 0.0, 1.0], [0.0, 0.0, math.sin(math.pi / 8) + 3e-4, math.cos(math.pi / 8)]])
        status, text = run_checker(description, "Quarter", driver_log("Quarter", poses))
        self.assertEqual(status, 1, text)
        self.assertIn("the first disagreement, frame 5: Bone 1:", text)


class WrongReferences(unittest.TestCase):
    def test_the_scenes_own_pose_passes(self):
        status, text = run_checker(DESCRIPTION, ENTRY["name"], SCENE_LOG)
        self.assertEqual(status, 0, text)
        self.assertIn("the logged bones agree with the controller's pose", text)

    def test_each_wrong_reference_fails_naming_the_first_frame_and_bone(self):
        # The blend: Lean 0.75 differs once Sway has weight (the transition's second frame);
        # the transition: exit time 0.5 leaves Rest at 0.15 s, so frame 2 already blends;
        # swapped bones differ from the first frame on.
        cases = [("Lean 0.75", lambda a: a["parameter"].update(value=0.75), "frame 4: Bone 0"),
                 ("exit time 0.5", lambda a: a["controller"]["transition"].update(exitTime=0.5), "frame 2: Bone 0"),
                 ("bones swapped", swap_bones, "frame 1: Bone 0")]
        for name, change, first in cases:
            with self.subTest(name):
                status, text = run_checker(variant(change), ENTRY["name"], SCENE_LOG)
                self.assertEqual(status, 1, text)
                self.assertIn("the first disagreement, " + first + ":", text)

    def test_a_missing_frame_is_named(self):
        lines = [line for line in SCENE_LOG.splitlines() if ": animator frame 7 " not in line]
        status, text = run_checker(DESCRIPTION, ENTRY["name"], "\n".join(lines) + "\n")
        self.assertEqual(status, 1, text)
        self.assertIn("the first disagreement, frame 7: the driver logged no bones", text)


if __name__ == "__main__":
    unittest.main()
