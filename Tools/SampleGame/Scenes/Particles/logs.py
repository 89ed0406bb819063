"""The particles scene's log check (check_scene_logs.py): for each screenshot of the scene the log
names, particles_model.py predicts the picture's shapes from the scene file alone, written beside
the screenshot (<png stem>.particles.json), which the screenshot checker is handed
(--particles); the line's positions and the trail's points the game's probe logged must be the
model's (within LOGGED_TOLERANCE, the trail oldest first). A model that cannot run fails the check
with its own message: the game's values never stand in for it.
"""

import os
import re
import struct
import subprocess

from sample_scene_kinds import LogCheck

LOGGED_TOLERANCE = 1e-5
POINT = re.compile(r"^SampleGame: particles (line|trail) point ([0-9]+) of ([0-9]+): (\S+) (\S+) (\S+)$", re.M)


def picture_size(path):
    """The PNG's width and height, from its header."""
    with open(path, "rb") as handle:
        head = handle.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError("%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


def logged_points(text):
    """The points the probe logged: {"line": [...], "trail": [...]}."""
    points = {"line": [], "trail": []}
    for kind, index, count, x, y, z in POINT.findall(text):
        points[kind].append((int(index), int(count), [float(x), float(y), float(z)]))
    return points


def compare(kind, logged, expected):
    """None when the logged points are the model's in order, else what differs."""
    if len(logged) != len(expected):
        return "the game logged %d %s points, the model has %d" % (len(logged), kind, len(expected))
    for i, ((index, count, got), want) in enumerate(zip(logged, expected)):
        if index != i or count != len(expected):
            return "the %s point lines are not numbered 0 to %d" % (kind, len(expected) - 1)
        if max(abs(got[k] - want[k]) for k in range(3)) > LOGGED_TOLERANCE:
            return "the %s point %d is (%r, %r, %r), the model's (%r, %r, %r)" % (kind, i, *got, *want)
    return None


def before_screenshots(run):
    import json

    arguments = []
    model = os.path.join(os.path.dirname(os.path.abspath(__file__)), "particles_model.py")
    logged = logged_points(run.text)
    for shot, frame in run.screenshots:
        out = os.path.splitext(shot)[0] + ".particles.json"
        if os.path.exists(out):
            os.remove(out)
        try:
            width, height = picture_size(shot)
        except (OSError, ValueError) as error:
            return LogCheck(False, failure="The particles scene %s's screenshot cannot be read: %s" % (run.name, error))
        made = subprocess.run([run.python, model, run.scene_file, run.name, str(frame), str(width), str(height), out], timeout=600)
        if made.returncode != 0 or not os.path.exists(out):
            return LogCheck(False, failure="The particles model did not run for the scene %s: its picture cannot be checked" % run.name)
        with open(out) as handle:
            predicted = json.load(handle)
        if frame == run.entry["frames"]:
            for kind in ("line", "trail"):
                differs = compare(kind, logged[kind], predicted["logged"][kind])
                if differs is not None:
                    return LogCheck(False, failure="The particles scene %s's logged %s is not the model's: %s" % (run.name, kind, differs))
            print("check_scene_logs: %s: the logged line and trail points agree with the model (%d and %d points)" %
                  (run.name, len(logged["line"]), len(logged["trail"])))
        arguments = ["--particles", "%s=%s" % (run.name, out)]
    return LogCheck(screenshot_arguments=arguments)
