"""The navigation scene's log check (check_scene_logs.py): Recast and Detour build the scene's
boxes alone (DetourScenePeer, built in the build folder's tree of this folder), writing the
polygons, the straight path and its length beside the screenshot (<png stem>.detour.json), or
beside the log in a run without one; check_navigation_log.py holds the mesh, the paths and the
agent's walk the game logged to them, and the screenshot checker places the agent cube at the
peer's path end (--navigation), never at the player's. A peer that does not build or run fails
the check with its own line. A run that did not ask for the walk (-sample-navigation-walk, which
scripts/run, scripts/soak and the scene's tests give) has no walk to check, and its picture shows
the agent at its start.
"""

import os
import re
import subprocess

from sample_scene_kinds import LogCheck

WALK = re.compile(r"^SampleGame: navigation walk: held to frame ", re.M)
PEER = os.path.join("Tools", "SampleGame", "Scenes", "Navigation", "DetourScenePeer", "DetourScenePeer")


def before_screenshots(run):
    if not run.played():
        return LogCheck()
    if WALK.search(run.text) is None:
        # The run did not ask for the walk: the scene played its frames alone and the agent stayed
        # at its start, which the screenshot checker draws it at.
        print("check_scene_logs: %s: the run did not ask for the walk (-sample-navigation-walk): the agent stays at its start, "
              "the log is not checked" % run.name)
        return LogCheck(screenshot_arguments=["--navigation", "%s=start" % run.name] if run.screenshots else [])
    peer = os.path.join(run.root, PEER)
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_navigation_log.py")
    outputs = [os.path.splitext(shot)[0] + ".detour.json" for shot, _ in run.screenshots] or [run.beside_log(".detour.json")]
    for output in outputs:
        if os.path.exists(output):
            os.remove(output)
        if not os.access(peer, os.X_OK) or subprocess.run([peer, run.scene_file, run.name, output], timeout=600).returncode != 0:
            return LogCheck(False, failure="The Detour peer (%s) did not build the navigation scene %s: its log cannot be checked" %
                            (peer, run.name))
        if subprocess.run([run.python, checker, run.scene_file, run.name, output, run.log], timeout=600).returncode != 0:
            return LogCheck(False, failure="The navigation mesh, paths and walk the game logged for the scene %s are not Detour's" % run.name)
    arguments = ["--navigation", "%s=%s" % (run.name, outputs[-1])] if run.screenshots else []
    return LogCheck(screenshot_arguments=arguments)
