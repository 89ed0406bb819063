#!/usr/bin/python3
"""The animation checker against broken engines: each engine below plays the sample game's
legacy animation scene with one rule broken and writes the probe's lines as the game would; the
checker, which knows only the scene file, must refuse every one of them, naming what disagrees.
The rules' own pieces (the Hermite segment, the loop wrap, the event crossings) are held to
values worked out by hand."""
import os
import sys
import tempfile
import unittest

import numpy as np

# The kind's folder, and the sample game's above it (the scene file, the shared checkers).
FOLDER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE_GAME = os.path.dirname(os.path.dirname(FOLDER))
sys.path.insert(0, SAMPLE_GAME)
sys.path.insert(0, FOLDER)
import check_animation as c  # noqa: E402
import sample_scene_kinds  # noqa: E402

# The scene file as the configure step writes it from the kinds' folders.
DESCRIPTION = sample_scene_kinds.scene_file()
ENTRY = next(entry for entry in DESCRIPTION["scenes"] if "legacyAnimation" in entry)


def number(value):
    return repr(float(np.float32(value)))


def probe_log(model, frames):
    """The probe's lines for the model's frames, as the game logs them (events first)."""
    lines = []
    for frame, states, (position, rotation, field), events in model.frames(frames):
        prefix = "SampleGame: scene %s: animation frame %d (frame %d): " % (ENTRY["name"], frame, frame + 1)
        lines += [prefix + "event %s %d" % event for event in events]
        parts = ["state %s enabled %s weight %s time %s; " % (name, enabled, number(weight), number(time)) for name, enabled, weight, time in states]
        lines.append(prefix + "".join(parts) + "position %s rotation %s lift %s" %
                     (" ".join(number(v) for v in position), " ".join(number(v) for v in rotation), number(field)))
    return "\n".join(lines) + "\n"


def problems_of(model_class):
    """The checker's disagreements with the lines of an engine that plays by model_class."""
    with tempfile.NamedTemporaryFile("w", suffix=".log", delete=False) as log:
        log.write(probe_log(model_class(ENTRY), ENTRY["frames"]))
    try:
        lines, events = c.read_log(log.name, ENTRY["name"])
    finally:
        os.unlink(log.name)
    return c.compare(ENTRY, c.Model(ENTRY).frames(ENTRY["frames"]), lines, events)


class LoopWrapTakenOnceMore(c.Model):
    def wrap(self, clip, t):
        wrapped = c.Model.wrap(self, clip, t)
        if clip["wrapMode"] == c.WRAP_LOOP and t >= clip["stop"]:
            wrapped -= clip["stop"] - clip["start"]
        return wrapped


class ChangedDegreeConstant(c.Model):
    DEGREES_TO_RADIANS = c.f32(0.0176)


class EventFiredTwice(c.Model):
    def crossings(self, clip, before, after, wrapped):
        return [event for event in c.Model.crossings(self, clip, before, after, wrapped) for _ in range(2)]


class CrossFadeAtOnce(c.Model):
    def cross_fade(self, states, frame):
        for state in states:
            if state["name"] == self.animation["crossFade"]["clip"]:
                state.update(enabled=True, time=0.0, idle=True, weight=1.0, target=None)
            else:
                state.update(enabled=False, time=0.0, weight=0.0, target=None)


class FieldNotApplied(c.Model):
    def blend(self, samples, previous):
        position, rotation, _ = c.Model.blend(self, samples, previous)
        return position, rotation, float(self.animation["field"]["initial"])


class BrokenEngines(unittest.TestCase):
    def test_the_rules_own_engine_passes(self):
        self.assertEqual(problems_of(c.Model), [])

    def test_each_broken_rule_is_refused_naming_what_it_breaks(self):
        for engine, named in ((LoopWrapTakenOnceMore, ": position "), (ChangedDegreeConstant, ": rotation "),
                              (EventFiredTwice, ": events "), (CrossFadeAtOnce, ": state MarkerPath "),
                              (FieldNotApplied, ": lift ")):
            with self.subTest(engine=engine.__name__):
                problems = problems_of(engine)
                self.assertTrue(any(named in problem for problem in problems), problems)


class Rules(unittest.TestCase):
    def test_hermite_segments_by_hand(self):
        # 0 to 1 over [0, 2] with slopes 0: the smoothstep; with slopes 0.5 the straight line;
        # an out slope of 2 at 0 and in slope 0 at 2, at t = 0.5: h10(0.25) x 2 x 2 + h01(0.25).
        key = lambda t, v, i, o: {"time": t, "value": v, "inSlope": i, "outSlope": o}
        for keys, t, expected in (([key(0, 0, 0, 0), key(2, 1, 0, 0)], 1.0, 0.5),
                                  ([key(0, 0, 0, 0), key(2, 1, 0, 0)], 0.5, 0.15625),
                                  ([key(0, 0, 0.5, 0.5), key(2, 1, 0.5, 0.5)], 1.5, 0.75),
                                  ([key(0, 0, 0, 2), key(2, 1, 0, 0)], 0.5, 0.140625 * 2 * 2 + 0.15625),
                                  ([key(0, 0, 0, 2), key(2, 1, 0, 0)], -1.0, 0.0),
                                  ([key(0, 0, 0, 2), key(2, 1, 0, 0)], 3.0, 1.0)):
            self.assertAlmostEqual(float(c.Curve(keys)(t)[0]), expected, places=12)

    def test_a_loop_wraps_once_per_update_and_its_events_fire_across_the_wrap_in_order(self):
        model = c.Model(ENTRY)
        clip = {"start": 0.0, "stop": 2.0, "wrapMode": c.WRAP_LOOP,
                "events": [{"time": 0.125, "functionName": "A"}, {"time": 1.9375, "functionName": "B"}, {"time": 0.5, "functionName": "C"}]}
        clip["events"].sort(key=lambda event: event["time"])
        self.assertAlmostEqual(model.wrap(clip, 2.2), 0.2, places=12)
        self.assertAlmostEqual(model.wrap(clip, 6.3), 0.3, places=12)
        self.assertEqual([e["functionName"] for e in model.crossings(clip, 1.9, model.wrap(clip, 2.2), True)], ["B", "A"])
        self.assertEqual([e["functionName"] for e in model.crossings(clip, 0.125, 0.5, False)], ["C"])
        once = dict(clip, wrapMode=c.WRAP_ONCE)
        self.assertEqual((model.wrap(once, 5.0), model.wrap(once, -1.0)), (2.0, 0.0))

    def test_order_4_turns_about_z_then_x_then_y(self):
        # (90, 90, 0): x turns forward to down, then y leaves down as it is: +z goes to -y.
        rotation = c.Model(ENTRY).euler_rotation([90.0, 90.0, 0.0])
        x, y, z, w = rotation
        matrix = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                           [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                           [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
        np.testing.assert_allclose(matrix @ [0.0, 0.0, 1.0], [0.0, -1.0, 0.0], atol=1e-6)
        np.testing.assert_allclose(matrix @ [1.0, 0.0, 0.0], [0.0, 0.0, -1.0], atol=1e-6)


if __name__ == "__main__":
    unittest.main()
