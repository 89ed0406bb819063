"""The particles scene's log check (check_scene_logs.py): for each screenshot of the scene the log
names, particles_model.py predicts the picture's shapes from the scene file alone, written beside
the screenshot (<png stem>.particles.json), which the screenshot checker is handed
(--particles); the particles (place, size, colour, age), the line's positions and the trail's
points the game's probe logged must be the model's (within the tolerances below, colours exactly,
the trail oldest first); with a trigger zone, the lists the system's script logged from each of the
scene's frames' "OnParticleTrigger" (inside, entering, leaving) must be the model's, particle by
particle in list order. A model that cannot run fails the check
with its own message: the game's values never stand in for it.
"""

import json
import os
import re
import subprocess

from sample_scene_kinds import LogCheck
from screenshot_rays import BadImage, read_png

LOGGED_TOLERANCE = 1e-5
POINT = re.compile(r"^SampleGame: particles (line|trail) point ([0-9]+) of ([0-9]+): (\S+) (\S+) (\S+)$", re.M)


def logged_points(text):
    """The points the probe logged: {"line": [...], "trail": [...]}."""
    points = {"line": [], "trail": []}
    for kind, index, count, x, y, z in POINT.findall(text):
        points[kind].append((int(index), int(count), [float(x), float(y), float(z)]))
    return points


PARTICLE = re.compile(r"^SampleGame: particles particle ([0-9]+) of ([0-9]+): (\S+) (\S+) (\S+) size (\S+) colour ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+) age (\S+)$",
                      re.M)
# A particle's place within this (float32 motion over the scene's steps), its size and age within
# LOGGED_TOLERANCE, its colour bytes exactly.
POSITION_TOLERANCE = 1e-4


def logged_particles(text):
    """The particles the probe logged: (index, count, position, size, colour bytes, age)."""
    return [(int(i), int(n), [float(x), float(y), float(z)], float(size), [int(r), int(g), int(b), int(a)], float(age))
            for i, n, x, y, z, size, r, g, b, a, age in PARTICLE.findall(text)]


def compare_particles(logged, expected):
    """None when the logged particles are the model's in emission order, else what differs."""
    if len(logged) != len(expected):
        return "the game logged %d particles, the model has %d" % (len(logged), len(expected))
    for i, ((index, count, position, size, colour, age), want) in enumerate(zip(logged, expected)):
        if index != i or count != len(expected):
            return "the particle lines are not numbered 0 to %d" % (len(expected) - 1)
        if max(abs(position[k] - want["position"][k]) for k in range(3)) > POSITION_TOLERANCE:
            return "the particle %d is at (%r, %r, %r), the model's (%r, %r, %r)" % (i, *position, *want["position"])
        if abs(size - want["size"]) > LOGGED_TOLERANCE:
            return "the particle %d's size is %r, the model's %r" % (i, size, want["size"])
        if colour != want["color"]:
            return "the particle %d's colour is %r, the model's %r" % (i, colour, want["color"])
        if abs(age - want["age"]) > LOGGED_TOLERANCE:
            return "the particle %d's age is %r, the model's %r" % (i, age, want["age"])
    return None


TRIGGER = re.compile(r"^SampleGame: particles trigger message ([0-9]+) (inside|enter|exit) ([0-9]+):(.*)$", re.M)


def logged_triggers(text):
    """{message number: {list name: [place, ...]}} as the trigger probe logged them."""
    messages = {}
    for number, name, count, rest in TRIGGER.findall(text):
        places = [[float(v) for v in item.split()] for item in rest.split(";") if item.strip()]
        if len(places) != int(count) or any(len(p) != 3 for p in places):
            places = None
        messages.setdefault(int(number), {})[name] = places
    return messages


def compare_triggers(logged, expected):
    """None when the logged trigger messages of frames 1..len(expected) are the model's."""
    for k, want in enumerate(expected, start=1):
        got = logged.get(k)
        if got is None:
            return "no trigger message %d was logged" % k
        for name in ("inside", "enter", "exit"):
            places = got.get(name)
            if places is None:
                return "the trigger message %d's %s list is missing or malformed" % (k, name)
            if len(places) != len(want[name]):
                return "the trigger message %d lists %d particles %s, the model %d (particles %s)" % (
                    k, len(places), name, len(want[name]), [i for i, _ in want[name]])
            for place, (index, model) in zip(places, want[name]):
                if max(abs(place[c] - model[c]) for c in range(3)) > POSITION_TOLERANCE:
                    return "the trigger message %d's %s list has (%r, %r, %r) where the model has particle %d at (%r, %r, %r)" % (
                        k, name, *place, index, *model)
    return None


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
    arguments = []
    model = os.path.join(os.path.dirname(os.path.abspath(__file__)), "particles_model.py")
    logged = logged_points(run.text)
    for shot, frame in run.screenshots:
        out = os.path.splitext(shot)[0] + ".particles.json"
        if os.path.exists(out):
            os.remove(out)
        try:
            height, width = read_png(shot).shape[:2]
        except (OSError, BadImage) as error:
            return LogCheck(False, failure="The particles scene %s's screenshot cannot be read: %s" % (run.name, error))
        made = subprocess.run([run.python, model, run.scene_file, run.name, str(frame), str(width), str(height), out], timeout=600)
        if made.returncode != 0 or not os.path.exists(out):
            return LogCheck(False, failure="The particles model did not run for the scene %s: its picture cannot be checked" % run.name)
        with open(out) as handle:
            predicted = json.load(handle)
        if frame == run.entry["frames"]:
            differs = compare_particles(logged_particles(run.text), predicted["logged"]["particles"])
            if differs is not None:
                return LogCheck(False, failure="The particles scene %s's logged particles are not the model's: %s" % (run.name, differs))
            for kind in ("line", "trail"):
                differs = compare(kind, logged[kind], predicted["logged"][kind])
                if differs is not None:
                    return LogCheck(False, failure="The particles scene %s's logged %s is not the model's: %s" % (run.name, kind, differs))
            print("check_scene_logs: %s: the logged particles, line and trail points agree with the model (%d particles, %d and %d points)" %
                  (run.name, len(predicted["logged"]["particles"]), len(logged["line"]), len(logged["trail"])))
            messages = predicted["logged"].get("trigger", [])
            if messages:
                differs = compare_triggers(logged_triggers(run.text), messages)
                if differs is not None:
                    return LogCheck(False, failure="The particles scene %s's logged trigger lists are not the model's: %s" % (run.name, differs))
                print("check_scene_logs: %s: the logged trigger lists agree with the model (%d messages, %d entering, %d leaving)" %
                      (run.name, len(messages), sum(len(m["enter"]) for m in messages), sum(len(m["exit"]) for m in messages)))
        arguments = ["--particles", "%s=%s" % (run.name, out)]
    return LogCheck(screenshot_arguments=arguments)
