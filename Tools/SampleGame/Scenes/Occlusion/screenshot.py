"""The baked occlusion's model for the screenshot checker: once the door's portal has closed, the
cubes wholly in its second cell are not drawn, and a report of the probes where the cubes behind
the door are, drawn or not (README.md).
"""

import numpy as np

from screenshot_compare import MINIMUM_DRAWN_PROBES
from screenshot_rays import PROBE_STEP, Scene, rotation_matrix


def behind_closed_door(listed, entry, axes, frame):
    """Whether the cube lies wholly in the second cell of the scene's occlusion portal once its
    script has closed it (in the updates of frame closeAtFrame, so that frame's picture is
    already culled): the culling then draws none of it, whatever the camera sees."""
    occlusion = listed.get("occlusion")
    if occlusion is None or frame < occlusion["portal"]["closeAtFrame"]:
        return False
    cell = occlusion["cells"][occlusion["portal"]["cells"][1]]
    half = np.abs(np.asarray(axes, dtype=float)).sum(axis=1)
    centre = np.asarray(entry["position"], dtype=float)
    return bool(np.all(centre - half >= np.asarray(cell["min"])) and np.all(centre + half <= np.asarray(cell["max"])))


def setup(scene, listed, frame):
    cubes = listed.get("cubes", [])
    scene.boxes = [box for box in scene.boxes
                   if box.cube_index is None or not behind_closed_door(listed, cubes[box.cube_index], box.axes, frame)]


def door_cube_probes(description, listed, width, height, linear):
    """The probe centres at which the rays of a picture of the open door meet a cube that lies
    wholly behind it."""
    closed = listed["occlusion"]["portal"]["closeAtFrame"]
    scene = Scene(description, 0, width, height, linear, listed)
    behind = []
    for index, entry in enumerate(listed.get("cubes", [])):
        turn = rotation_matrix(entry.get("rotation", (0.0, 0.0, 0.0, 1.0)))
        scale = np.array(entry["scale"], dtype=float) if isinstance(entry.get("scale"), list) else float(entry.get("scale", 1.0))
        if behind_closed_door(listed, entry, turn * scale, closed):
            behind.append(index)
    ys, xs = np.mgrid[1:height - 1:PROBE_STEP, 1:width - 1:PROBE_STEP]
    surface, _, _ = scene.hits(xs + 0.5, ys + 0.5)
    return int(sum(np.count_nonzero((surface >= 6 * i) & (surface < 6 * i + 6)) for i in behind))


def report_door(description, listed, frame, width, height, linear):
    """For a scene with "occlusion": whether enough probes fall where the cubes behind the door
    are, drawn while it is open (the picture's probes expect them there) and not once it is
    closed (they expect what lies behind them); true when there are."""
    count = door_cube_probes(description, listed, width, height, linear)
    open_door = frame < listed["occlusion"]["portal"]["closeAtFrame"]
    prefix = "check_screenshot: %s: " % listed["name"]
    print("%s%d probes where the cubes behind the door are, %s at frame %d" % (prefix, count, "drawn" if open_door else "not drawn", frame))
    if count < MINIMUM_DRAWN_PROBES:
        print("%sfewer than %d probes behind the door" % (prefix, MINIMUM_DRAWN_PROBES))
        return False
    return True


def after_report(image, scene, entry, context):
    height, width = image.shape[:2]
    return report_door(context["description"], entry, context["frame"], width, height, context["linear"])
