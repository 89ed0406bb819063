"""The legacy animation's model for the screenshot checker: the marker cube at the pose
check_animation.py computed from the clips for the picture's frame ("--animation
<scene>=<poses JSON>"), never at the player's (README.md).
"""

import json


OPTION = "--animation"


def animation_cubes(entry, poses_path, frame):
    """The marker cube of a scene's "legacyAnimation" at the pose check_animation.py computed
    for the frame, or (None, why): the pose never comes from the player."""
    if poses_path is None:
        return None, "no animation poses were given for the scene (--animation %s=<check_animation.py --poses JSON>)" % entry["name"]
    try:
        with open(poses_path) as handle:
            poses = json.load(handle)
        pose = poses["poses"].get(str(int(frame)))
    except (OSError, ValueError, KeyError, TypeError, AttributeError) as error:
        return None, "the animation poses %s cannot be read: %s" % (poses_path, error)
    if poses.get("scene") != entry["name"]:
        return None, "the animation poses %s are of the scene %s" % (poses_path, poses.get("scene"))
    if pose is None:
        return None, "the animation poses %s have no frame %s" % (poses_path, frame)
    marker = entry["legacyAnimation"]["marker"]
    return [{"position": [float(v) for v in pose["position"]], "rotation": [float(v) for v in pose["rotation"]], "scale": marker["scale"],
             "texture": marker.get("texture", "checker"), "color": marker["color"], "castShadows": False}], None


def prepare(entry, poses_path, frame):
    cubes, why = animation_cubes(entry, poses_path, frame)
    if cubes is None:
        return None, why
    return dict(entry, cubes=list(entry.get("cubes", [])) + cubes), None
