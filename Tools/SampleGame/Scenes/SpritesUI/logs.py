"""The 2D and UI scene's log check (check_scene_logs.py): for each screenshot of the scene the
log names, sprites_ui_model.py predicts the picture from the scene file alone, written beside the
screenshot (<png stem>.sprites-ui.json and its .png), which the screenshot checker is handed
(--sprites-ui). A model that cannot run fails the check with its own message: the screenshot is
never compared with nothing.
"""

import os
import subprocess

from sample_scene_kinds import LogCheck
from screenshot_rays import BadImage, read_png

MODEL = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sprites_ui_model.py"))


def before_screenshots(run):
    arguments = []
    for shot, _ in run.screenshots:
        out = os.path.splitext(shot)[0] + ".sprites-ui.json"
        for left in (out, os.path.splitext(out)[0] + ".png"):
            if os.path.exists(left):
                os.remove(left)
        try:
            height, width = read_png(shot).shape[:2]
        except (OSError, BadImage) as error:
            return LogCheck(False, failure="The 2D and UI scene %s's screenshot cannot be read: %s" % (run.name, error))
        made = subprocess.run([run.python, MODEL, run.scene_file, run.name, str(width), str(height), out], timeout=600)
        if made.returncode != 0 or not os.path.exists(out):
            return LogCheck(False, failure="The 2D and UI model did not run for the scene %s: its picture cannot be checked" % run.name)
        arguments = ["--sprites-ui", "%s=%s" % (run.name, out)]
    return LogCheck(screenshot_arguments=arguments)
