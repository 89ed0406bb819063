#!/usr/bin/python3
"""Checks the bone rotations the sample game logged for a listed scene with an Animator.

    check_pose.py <SampleScene.json> <scene> <log>

Independent of the engine: animator_model.py works out from the scene's "animator" (its clips'
keys, its controller's states, transition and blend tree, its parameter and capture frame rate)
both bones' local rotations at every frame of the scene with NumPy. The driver's lines
("SampleGame: scene <scene>: animator frame <n> (frame <F>): Bone 0 rotation <x> <y> <z> <w>;
Bone 1 rotation ...") must give them within 1e-4 per component (a rotation's sign aside) at
every frame from 1 to the scene's "frames". Prints the first frame and bone that differ (and how
many do) or "check_pose: <scene>: the logged bones agree with the controller's pose"; exit
status 0 when they agree, 1 when not, 2 for bad arguments or a scene without an Animator.
"""
import json
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import animator_model  # noqa: E402

TOLERANCE = 1e-4
BONES = ("Bone 0", "Bone 1")


def read_log(path, scene):
    """{frame: {bone: rotation}} of the driver's animator lines of the scene (the first line of a
    frame counts)."""
    prefix = re.compile(r"SampleGame: scene " + re.escape(scene) + r": animator frame (\d+) \(frame \d+\): (.*)$")
    bone = re.compile(r"(.+?) rotation (\S+) (\S+) (\S+) (\S+)$")
    lines = {}
    with open(path, errors="replace") as handle:
        for text in handle:
            match = prefix.search(text.rstrip("\n"))
            if match is None or int(match.group(1)) in lines:
                continue
            bones = {}
            for part in match.group(2).split("; "):
                found = bone.match(part.strip())
                if found is not None:
                    try:
                        bones[found.group(1)] = np.array([float(value) for value in found.groups()[1:]])
                    except ValueError:
                        pass
            lines[int(match.group(1))] = bones
    return lines


def compare(entry, lines):
    """The disagreements, first frame first: (frame, bone, text)."""
    problems = []
    for frame, pose in animator_model.Model(entry).frames(entry["frames"]):
        logged = lines.get(frame)
        if logged is None:
            problems.append((frame, None, "frame %d: the driver logged no bones" % frame))
            continue
        for name, expected in zip(BONES, pose):
            got = logged.get(name)
            if got is None:
                problems.append((frame, name, "frame %d: %s: no rotation logged" % (frame, name)))
            elif min(np.abs(got - expected).max(), np.abs(got + expected).max()) > TOLERANCE:
                problems.append((frame, name, "frame %d: %s: rotation %s logged, %s expected" %
                                 (frame, name, got.tolist(), np.round(expected, 7).tolist())))
    return problems


def main(arguments):
    if len(arguments) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    scene_path, scene, log_path = arguments[1:]
    try:
        with open(scene_path) as handle:
            description = json.load(handle)
    except (OSError, ValueError) as error:
        print("check_pose: %s cannot be read: %s" % (scene_path, error), file=sys.stderr)
        return 2
    entry = next((listed for listed in description.get("scenes", []) if listed.get("name") == scene), None)
    if entry is None or "animator" not in entry:
        print("check_pose: %s lists no scene \"%s\" with an Animator" % (scene_path, scene), file=sys.stderr)
        return 2
    problems = compare(entry, read_log(log_path, scene))
    if problems:
        print("check_pose: %s: the first disagreement, %s" % (scene, problems[0][2]))
        for _, _, text in problems[1:]:
            print("check_pose: %s: %s" % (scene, text))
        print("check_pose: %s: failed (%d disagreements)" % (scene, len(problems)))
        return 1
    print("check_pose: %s: the logged bones agree with the controller's pose" % scene)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
