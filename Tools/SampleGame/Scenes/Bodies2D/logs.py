"""The 2D bodies' log check (check_scene_logs.py): for each screenshot of the scene the log names,
Box2D steps the scene alone (Box2DScenePeer, built in the build folder's tree of this folder),
writing its poses beside the screenshot (<png stem>.box2d.json); check_physics2d_log.py holds the
poses and message counts the game logged to them, and the screenshot checker places the scene's
boxes by them, never by the player's (--bodies2d). A scene without a screenshot (a headless run)
has nothing to check.
"""

import os
import subprocess

from sample_scene_kinds import LogCheck

PEER = os.path.join("Tools", "SampleGame", "Scenes", "Bodies2D", "Box2DScenePeer", "Box2DScenePeer")


def before_screenshots(run):
    arguments = []
    peer = os.path.join(run.root, PEER)
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_physics2d_log.py")
    for shot, _ in run.screenshots:
        poses = os.path.splitext(shot)[0] + ".box2d.json"
        if os.path.exists(poses):
            os.remove(poses)
        if not os.access(peer, os.X_OK) or subprocess.run([peer, run.scene_file, run.name, poses], timeout=600).returncode != 0:
            return LogCheck(False, failure="The Box2D peer (%s) did not step the scene %s: its poses cannot be checked" % (peer, run.name))
        if subprocess.run([run.python, checker, run.scene_file, run.name, poses, run.log], timeout=600).returncode != 0:
            return LogCheck(False, failure="The 2D poses and messages the game logged for the scene %s are not Box2D's" % run.name)
        arguments = ["--bodies2d", "%s=%s" % (run.name, poses)]
    return LogCheck(screenshot_arguments=arguments)
