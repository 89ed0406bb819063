"""The terrain scene's log check (check_scene_logs.py): terrain_model.py computes, from the scene
file alone, the surface height at each of the probe's points, the height the probe's ray down
meets the surface at and the tree count; the game's probe logged SampleHeight at the points
(each within HEIGHT_TOLERANCE of the model's), the data's tree count (exact) and the collider's
hit height (within HIT_TOLERANCE). A model that cannot run fails the check with its own
message.
"""

import json
import os
import re
import subprocess
import tempfile

from sample_scene_kinds import LogCheck

HEIGHT_TOLERANCE = 1e-4
HIT_TOLERANCE = 1e-3
HEIGHT = re.compile(r"^SampleGame: terrain height at (\S+) (\S+): (\S+)$", re.M)
TREES = re.compile(r"^SampleGame: terrain trees: ([0-9]+)$", re.M)
HIT = re.compile(r"^SampleGame: terrain ray hit at (\S+) (\S+): (\S+)$", re.M)


def compare(run, predicted):
    """None when the probe's lines are the model's, else what differs."""
    heights = HEIGHT.findall(run.text)
    if len(heights) != len(predicted["points"]):
        return "the probe logged %d heights, the scene file asks for %d" % (len(heights), len(predicted["points"]))
    for (x, z, height), (wx, wz, want) in zip(heights, predicted["points"]):
        if abs(float(x) - wx) > 1e-6 or abs(float(z) - wz) > 1e-6:
            return "the probe sampled (%s, %s), the scene file's point is (%r, %r)" % (x, z, wx, wz)
        if abs(float(height) - want) > HEIGHT_TOLERANCE:
            return "SampleHeight at (%s, %s) is %s, the model's %.6f" % (x, z, height, want)
    trees = TREES.findall(run.text)
    if trees != [str(predicted["trees"])]:
        return "the probe logged the tree count %s, the scene file has %d trees" % (trees, predicted["trees"])
    hits = HIT.findall(run.text)
    if len(hits) != 1:
        return "the probe logged %d ray hits, not one" % len(hits)
    x, z, height = hits[0]
    rx, rz, want = predicted["ray"]
    if height == "none":
        return "the ray down at (%s, %s) met no collider" % (x, z)
    if abs(float(height) - want) > HIT_TOLERANCE:
        return "the ray down at (%s, %s) met the collider at %s, the model's surface at %.6f" % (x, z, height, want)
    return None


def before_screenshots(run):
    # A run that did not play the scene (another scene played alone) has nothing of it to check.
    if not run.played():
        return LogCheck()
    model = os.path.join(os.path.dirname(os.path.abspath(__file__)), "terrain_model.py")
    handle, out = tempfile.mkstemp(suffix=".terrain.json")
    os.close(handle)
    try:
        made = subprocess.run([run.python, model, run.scene_file, run.name, "heights", out], timeout=600)
        if made.returncode != 0:
            return LogCheck(False, failure="The terrain model did not run for the scene %s: its log cannot be checked" % run.name)
        with open(out) as stream:
            predicted = json.load(stream)
    finally:
        os.remove(out)
    differs = compare(run, predicted)
    if differs is not None:
        return LogCheck(False, failure="The terrain scene %s's log is not the model's: %s" % (run.name, differs))
    print("check_scene_logs: %s: the logged heights, tree count and collider hit agree with the model" % run.name)
    return LogCheck()
