"""The text scene's log check (check_scene_logs.py): for each screenshot of the scene the log
names, text_model.py predicts the texts from the scene file and the font file alone, written
beside the screenshot (<png stem>.text.json), which the screenshot checker is handed (--text);
the texts the game's probe logged must be the scene file's, the font texture it reports at most
MAXIMUM_TEXTURE (no needless growth) and the character positions a TextGenerator gave it the
model's within POSITION_TOLERANCE. A model that cannot run fails the check with its own
message.
"""

import json
import os
import re
import subprocess

from sample_scene_kinds import LogCheck
from screenshot_rays import BadImage, read_png

MAXIMUM_TEXTURE = (256, 512)


def check_lines(run):
    """None when the probe's lines agree with the scene file, else what differs."""
    text = run.entry["text"]
    for name in ("label", "overlay"):
        logged = re.findall(r"^SampleGame: text %s: (.*)$" % name, run.text, re.M)
        want = [text[name]["text"]] if name in text else []
        if logged != want:
            return "the probe logged the %s's text as %r, the scene file gives %r" % (name, logged, want)
    size = re.findall(r"^SampleGame: text font texture: ([0-9]+) x ([0-9]+)$", run.text, re.M)
    if len(size) != 1:
        return "the probe logged no font texture size"
    width, height = int(size[0][0]), int(size[0][1])
    if width > MAXIMUM_TEXTURE[0] or height > MAXIMUM_TEXTURE[1]:
        return "the font texture grew to %d x %d, beyond %d x %d" % (width, height, *MAXIMUM_TEXTURE)
    return None


CHARACTER = re.compile(r"^SampleGame: text (label|overlay) character ([0-9]+) of ([0-9]+): (\S+) (\S+) (\S+)$", re.M)
POSITION_TOLERANCE = 1e-4


def check_characters(run, predicted):
    """None when the character records the probe logged for each text are the model's, else
    what differs."""
    logged = {}
    for name, index, count, x, y, width in CHARACTER.findall(run.text):
        logged.setdefault(name, []).append((int(index), int(count), [float(x), float(y), float(width)]))
    for text in predicted["texts"]:
        want = text["characters"]
        got = logged.get(text["name"], [])
        if len(got) != len(want):
            return "the probe logged %d character records of the %s, the model has %d" % (len(got), text["name"], len(want))
        for i, ((index, count, values), expected) in enumerate(zip(got, want)):
            if index != i or count != len(want):
                return "the %s's character lines are not numbered 0 to %d" % (text["name"], len(want) - 1)
            if max(abs(values[k] - expected[k]) for k in range(3)) > POSITION_TOLERANCE:
                return "the %s's character %d is at (%r, %r) with the advance %r, the model's (%r, %r) and %r" % (
                    text["name"], i, *values, *expected)
    return None


def before_screenshots(run):
    arguments = []
    model = os.path.join(os.path.dirname(os.path.abspath(__file__)), "text_model.py")
    for shot, frame in run.screenshots:
        out = os.path.splitext(shot)[0] + ".text.json"
        if os.path.exists(out):
            os.remove(out)
        try:
            height, width = read_png(shot).shape[:2]
        except (OSError, BadImage) as error:
            return LogCheck(False, failure="The text scene %s's screenshot cannot be read: %s" % (run.name, error))
        made = subprocess.run([run.python, model, run.scene_file, run.name, str(width), str(height), out], timeout=600)
        if made.returncode != 0 or not os.path.exists(out):
            return LogCheck(False, failure="The text model did not run for the scene %s: its picture cannot be checked" % run.name)
        if frame == run.entry["frames"]:
            differs = check_lines(run)
            if differs is None:
                with open(out) as handle:
                    differs = check_characters(run, json.load(handle))
            if differs is not None:
                return LogCheck(False, failure="The text scene %s's log is not the scene file's: %s" % (run.name, differs))
            print("check_scene_logs: %s: the logged texts, font texture and character positions agree with the scene file and the model" % run.name)
        arguments = ["--text", "%s=%s" % (run.name, out)]
    return LogCheck(screenshot_arguments=arguments)
