"""The light changes' model for the screenshot checker: in a picture of the scene's frame
"atFrame" or later the ambient and the first point and spot lights are as the script left them
(README.md).
"""

import numpy as np

from screenshot_rays import Light, gamma_to_linear


def ambient_at_frame(source, frame):
    """The ambient light at the frame, linear: the scene's flat colour linearised, or from its
    "lightChanges" script's "atFrame" on the colour it sets, or its ambient probe's colour."""
    changes = source.get("lightChanges")
    if changes is None or frame < changes["atFrame"]:
        flat = source["ambientSkyColor"]
    elif "ambientProbe" in changes:
        return np.array(changes["ambientProbe"][:3], dtype=float)
    else:
        flat = changes["ambientLight"]
    return np.array([gamma_to_linear(c) for c in flat])


def lights_at_frame(listed, frame):
    """The scene's lights as its "lightChanges" script leaves them at the frame: from its
    "atFrame" on, the first point light has the changed colour, intensity and range and the
    first spot light the changed cone."""
    lights = [dict(light) for light in listed["lights"]]
    changes = listed.get("lightChanges")
    if changes is None or frame < changes["atFrame"]:
        return lights
    point = next((light for light in lights if light.get("type") == "point"), None)
    spot = next((light for light in lights if light.get("type") == "spot"), None)
    if point is not None:
        point["color"] = list(changes["point"]["color"])
        point["intensity"] = changes["point"]["intensity"]
        point["range"] = changes["point"]["range"]
    if spot is not None:
        spot["spotAngle"] = changes["spot"]["spotAngle"]
    return lights


def setup(scene, listed, frame):
    scene.lights = [Light(light, scene.colour_of) for light in lights_at_frame(listed, frame)]
    scene.ambient = ambient_at_frame(listed, frame)
