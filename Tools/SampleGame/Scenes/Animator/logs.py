"""The Animator's log check (check_scene_logs.py), after the screenshot checker (which skins the
scene's ribbon by the pose it works out itself): check_pose.py holds the bones' rotations the
driver logged to the pose it works out from the scene's controller and clips in
SampleScene.json. In every mode, headless too.
"""

import os
import re
import subprocess

from sample_scene_kinds import LogCheck


def after_screenshots(run):
    if re.search(r"^SampleGame: scene %s: animator frame [0-9]* " % re.escape(run.name), run.text, re.M) is None:
        return LogCheck()
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_pose.py")
    if subprocess.run([run.python, checker, run.scene_file, run.name, run.log], timeout=600).returncode != 0:
        return LogCheck(False, failure="The bones the game's Animator turned in the scene %s are not its controller's pose" % run.name)
    return LogCheck()
