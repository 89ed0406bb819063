"""The navigation scene's model for the screenshot checker: each box a cube of half its size in
its colour, and the agent cube at the end of the path the Detour peer found ("--navigation
<scene>=<peer JSON>", which logs.py's run writes), raised by its base offset, never where the
player put it (README.md).
"""

import json

OPTION = "--navigation"


def prepare(entry, peer_path, frame):
    del frame
    if peer_path is None:
        return None, "no Detour peer file was given for the scene (--navigation %s=<peer JSON>)" % entry["name"]
    try:
        with open(peer_path) as handle:
            peer = json.load(handle)
        corners = peer["path"]["corners"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        return None, "the Detour peer file %s cannot be read: %s" % (peer_path, error)
    if peer.get("scene") != entry["name"] or not corners:
        return None, "the Detour peer file %s is not of the scene %s or has no path" % (peer_path, entry["name"])
    block = entry["navigation"]
    cubes = []
    for box in block["boxes"]:
        cubes.append({"position": list(box["center"]), "rotation": [0.0, 0.0, 0.0, 1.0], "scale": [s * 0.5 for s in box["size"]],
                      "texture": "white", "color": box["color"], "castShadows": False})
    agent = block["agent"]
    end = corners[-1]
    half = agent["halfSize"]
    cubes.append({"position": [end[0], end[1] + agent["baseOffset"] * half, end[2]], "rotation": [0.0, 0.0, 0.0, 1.0],
                  "scale": [half, half, half], "texture": "white", "color": agent["color"], "castShadows": False})
    return dict(entry, cubes=list(entry.get("cubes", [])) + cubes), None
