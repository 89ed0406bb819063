"""The 2D bodies' model for the screenshot checker: each box but the trigger is a cube of its half
size and depth at the pose the Box2D peer computed for the picture's frame ("--bodies2d
<scene>=<peer JSON>", which check_physics2d_log.py's run writes), never at the player's
(README.md).
"""

import json

import numpy as np


OPTION = "--bodies2d"


def bodies2d_cubes(entry, poses_path, frame=None):
    """The cubes of a scene's "bodies2d" (not its trigger) at the poses the Box2D peer wrote
    (Tools/SampleGame/Box2DScenePeer), or (None, why) when there are none to take: the poses
    never come from the player, whose picture would then be held to itself."""
    if poses_path is None:
        return None, "no Box2D poses were given for the scene (--bodies2d %s=<peer JSON>)" % entry["name"]
    try:
        with open(poses_path) as handle:
            poses = json.load(handle)
        peer_bodies = poses["bodies"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        return None, "the Box2D poses %s cannot be read: %s" % (poses_path, error)
    if poses.get("scene") != entry["name"]:
        return None, "the Box2D poses %s are of the scene %s" % (poses_path, poses.get("scene"))
    steps = int(frame) * entry["bodies2d"]["stepsPerFrame"] if frame is not None else None
    if steps is not None and poses.get("steps") != steps:
        return None, "the Box2D poses %s are of step %s, the picture of frame %s (step %d)" % (poses_path, poses.get("steps"), frame, steps)
    cubes = []
    for body in entry["bodies2d"]["bodies"]:
        if body["type"] == "trigger":
            continue
        pose = peer_bodies.get(body["name"])
        if pose is None:
            return None, "the Box2D poses %s have no body %s" % (poses_path, body["name"])
        (x, y), angle = pose["position"], float(pose["angle"])
        half_x, half_y = body["halfSize"]
        cubes.append({"position": [float(x), float(y), 0.0], "rotation": [0.0, 0.0, np.sin(angle / 2.0), np.cos(angle / 2.0)],
                      "scale": [half_x, half_y, body.get("depth", 0.5)], "texture": "white", "color": body["color"],
                      "castShadows": False})
    return cubes, None


def prepare(entry, poses_path, frame):
    cubes, why = bodies2d_cubes(entry, poses_path, frame)
    if cubes is None:
        return None, why
    return dict(entry, cubes=list(entry.get("cubes", [])) + cubes), None
