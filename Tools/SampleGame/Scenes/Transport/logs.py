"""The transport scene's log check (check_scene_logs.py). A run without a role logged that it
played idle: its cubes stay where the builder put them (--transport <scene>=start). A host's log
is held with the joiner's, which MORIX_TRANSPORT_JOIN_LOG names (a joiner's log with the host's,
MORIX_TRANSPORT_HOST_LOG), by check_transport_log.py, with the recording relay's record when the
two played through it (MORIX_TRANSPORT_RELAY_RECORD), or the web-socket proxy's over web sockets
(MORIX_TRANSPORT_WS_RECORD), whose poses file the screenshot checker then
places the cubes by (--transport <scene>=<poses JSON>). A log of a side without the other's log, or
a log that shows neither a role nor the idle line, fails with its own line; nothing falls back to
the values the player logged.
"""

import os
import re
import subprocess

from sample_scene_kinds import LogCheck

IDLE = "SampleGame: transport: no role given (-sample-transport-role), the scene plays idle"


def before_screenshots(run):
    if not run.played():
        return LogCheck()
    roles = [role for role in ("host", "join") if re.search(r"^SampleGame: transport %s: " % role, run.text, re.M)]
    if not roles:
        if IDLE not in run.text:
            return LogCheck(False, failure="The transport scene %s logged neither a side's lines nor that it played idle" % run.name)
        print("check_scene_logs: %s: no role was given: the scene played idle, its cubes where the builder put them" % run.name)
        return LogCheck(screenshot_arguments=["--transport", "%s=start" % run.name])
    if len(roles) != 1:
        return LogCheck(False, failure="The transport scene %s's log holds the lines of both sides" % run.name)
    other = "MORIX_TRANSPORT_JOIN_LOG" if roles[0] == "host" else "MORIX_TRANSPORT_HOST_LOG"
    other_log = os.environ.get(other, "")
    if not other_log:
        return LogCheck(False, failure="The transport scene %s played its %s, but the run names no log of the other side (%s) to check it against"
                                       % (run.name, roles[0], other))
    host_log, join_log = (run.log, other_log) if roles[0] == "host" else (other_log, run.log)
    poses = run.beside_log(".poses.json")
    if os.path.exists(poses):
        os.remove(poses)
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_transport_log.py")
    arguments = [run.python, checker, run.scene_file, run.name, host_log, join_log]
    if roles[0] == "host":
        arguments += ["--poses", poses]
    relay = os.environ.get("MORIX_TRANSPORT_RELAY_RECORD", "")
    if relay:
        arguments += ["--relay", relay]
    proxy = os.environ.get("MORIX_TRANSPORT_WS_RECORD", "")
    if proxy:
        arguments += ["--ws-record", proxy]
    if subprocess.run(arguments, timeout=600).returncode != 0:
        return LogCheck(False, failure="The transport scene %s's two sides did not agree on what crossed between them" % run.name)
    return LogCheck(screenshot_arguments=["--transport", "%s=%s" % (run.name, poses)] if roles[0] == "host" else [])
