"""The transport scene's model for the screenshot checker: the host's red cube at the model's pose
of the host's last frame and the joiner's blue cube at that of the newest joiner state the host
received, both by the frames the logs name ("--transport <scene>=<poses JSON>", which
check_transport_log.py writes from the two logs), never by the poses the player logged;
"--transport <scene>=start" for a run without a role, whose cubes stay where the builder put them.
"""

import json

OPTION = "--transport"


def prepare(entry, poses_path, frame):
    del frame
    if poses_path == "start":
        return entry, None
    if poses_path is None:
        return None, "no poses file was given for the scene (--transport %s=<poses JSON>)" % entry["name"]
    try:
        with open(poses_path) as handle:
            poses = json.load(handle)
        host, join = poses["host"], poses["join"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        return None, "the poses file %s cannot be read: %s" % (poses_path, error)
    if poses.get("scene") != entry["name"] or len(host) != 7 or len(join) != 7:
        return None, "the poses file %s is not of the scene %s" % (poses_path, entry["name"])
    cubes = [dict(cube) for cube in entry["cubes"]]
    for cube, pose in zip(cubes, (host, join)):
        cube["position"] = list(pose[0:3])
        cube["rotation"] = list(pose[3:7])
    return dict(entry, cubes=cubes), None
