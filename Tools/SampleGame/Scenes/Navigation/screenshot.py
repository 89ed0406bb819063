"""The navigation scene's model for the screenshot checker: each box a cube of half its size in
its colour, and the agent cube at the end of the path the Detour peer found ("--navigation
<scene>=<peer JSON>", which logs.py's run writes), raised by its base offset, never where the
player put it (README.md); "--navigation <scene>=start" for a run without the walk, whose agent
stays where the builder placed it.
"""

import json

OPTION = "--navigation"


def prepare(entry, peer_path, frame):
    del frame
    block = entry["navigation"]
    agent = block["agent"]
    if peer_path == "start":
        # A run without the walk: the agent never left the start the builder placed it at.
        return with_cubes(entry, agent["start"], agent["start"][1] + agent["baseOffset"] * agent["halfSize"]), None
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
    end = corners[-1]
    return with_cubes(entry, end, end[1] + agent["baseOffset"] * agent["halfSize"]), None


def with_cubes(entry, at, height):
    """The entry with its boxes and the agent cube centred at (at x, height, at z)."""
    block = entry["navigation"]
    agent = block["agent"]
    cubes = []
    for box in block["boxes"]:
        cubes.append({"position": list(box["center"]), "rotation": [0.0, 0.0, 0.0, 1.0], "scale": [s * 0.5 for s in box["size"]],
                      "texture": "white", "color": box["color"], "castShadows": False})
    half = agent["halfSize"]
    cubes.append({"position": [at[0], height, at[2]], "rotation": [0.0, 0.0, 0.0, 1.0], "scale": [half, half, half], "texture": "white",
                  "color": agent["color"], "castShadows": False})
    return dict(entry, cubes=list(entry.get("cubes", [])) + cubes)
