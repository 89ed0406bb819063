"""The legacy animation's log check (check_scene_logs.py): check_animation.py holds the lines the
scene's probe logged to the curves of its clips, which it evaluates from SampleScene.json on its
own, and writes the marker's poses beside the log (<log stem>-<scene>.animation.json), which the
screenshot checker places the marker by (--animation). In every mode, headless too.
"""

import os
import re
import subprocess

from sample_scene_kinds import LogCheck


def before_screenshots(run):
    if re.search(r"^SampleGame: scene %s: frame [0-9]* of the scene" % re.escape(run.name), run.text, re.M) is None:
        return LogCheck()
    poses = run.beside_log(".animation.json")
    if os.path.exists(poses):
        os.remove(poses)
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_animation.py")
    if subprocess.run([run.python, checker, run.scene_file, run.name, run.log, "--poses", poses], timeout=600).returncode != 0:
        return LogCheck(False, failure="The animation the game logged for the scene %s is not its clips' curves" % run.name)
    return LogCheck(screenshot_arguments=["--animation", "%s=%s" % (run.name, poses)])
