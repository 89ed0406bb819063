"""The camera views' model for the screenshot checker, a rule for the whole picture: the picture is
checked as two scenes, one per camera, each in the part its viewport covers (README.md).
"""

import math

from screenshot_compare import report
from screenshot_rays import Scene


def camera_view_scenes(description, frame, width, height, linear, entry):
    """The two views of a scene with "cameraViews", each (scene, its picture's columns and rows):
    the main camera's of the scene's camera and every cube, the second camera's of its own
    camera and the cubes on the layers of its culling mask; the swapped cube in its colour."""
    views = entry["cameraViews"]
    cubes = [dict(cube) for cube in entry.get("cubes", [])]
    cubes[views["swap"]["cube"]]["color"] = views["swap"]["color"]
    second = views["second"]
    mask = int(second["cullingMask"]) & 0xFFFFFFFF
    made = []
    for label, camera, rect, seen in (("main view", entry["camera"], views["mainRect"], cubes),
                                      ("second view", second, second["rect"], [c for c in cubes if mask >> c.get("layer", 0) & 1])):
        # The viewport in picture pixels (y down), and the whole pixels inside it.
        x0, w = rect[0] * width, rect[2] * width
        y0, h = (1.0 - rect[1] - rect[3]) * height, rect[3] * height
        left, right = int(math.ceil(x0 - 1e-6)), int(math.floor(x0 + w + 1e-6))
        top, bottom = int(math.ceil(y0 - 1e-6)), int(math.floor(y0 + h + 1e-6))
        view = dict(entry, camera=camera, cubes=seen, name="%s %s" % (entry["name"], label))
        scene = Scene(description, frame, w, h, linear, view)
        scene.offset_x, scene.offset_y = left - x0, top - y0
        made.append((scene, slice(left, right), slice(top, bottom)))
    return made



def report_camera_views(image, description, frame, linear, entry, screen):
    """Checks each view of a scene with "cameraViews" in its part of the picture as a scene of
    its own; true when both passed."""
    height, width = image.shape[:2]
    passed = True
    for scene, columns, rows in camera_view_scenes(description, frame, width, height, linear, entry):
        passed &= report(image[rows, columns], scene, screen)
    return passed


def rule(image, scene, entry, context):
    return report_camera_views(image, context["description"], context["frame"], context["linear"], entry, context["screen"])
