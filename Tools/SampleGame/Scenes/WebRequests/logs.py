"""The web-request scene's log check (check_scene_logs.py): a run given the servers
(MORIX_WEB_REQUESTS_SERVERS, web_servers.py's run folder, which scripts/run and the player's
tests set, with MORIX_WEB_REQUESTS_EARLIER_LOGS naming the earlier runs' logs of the same servers
and cache, colon-separated) is held by check_web_requests_log.py to the served files and the
servers' logs, and the screenshot checker is handed the served PNG the cube then shows
(--web-requests). A run without a server (the game was given no -sample-web-requests) asked for
nothing and says so: its cube shows the white texel. A log that shows requests but no servers'
folder fails.
"""

import json
import os
import re
import subprocess

from sample_scene_kinds import LogCheck

NO_SERVER = "SampleGame: web requests: no server given (-sample-web-requests), nothing requested"


def before_screenshots(run):
    if not run.played():
        return LogCheck()
    asked = re.search(r"^SampleGame: web requests: server ", run.text, re.M) is not None
    if not asked:
        if NO_SERVER not in run.text:
            return LogCheck(False, failure="The web-request scene %s logged neither its server nor that it had none" % run.name)
        print("check_scene_logs: %s: no server was given: nothing was requested, the cube shows its white texel" % run.name)
        return LogCheck()
    servers = os.environ.get("MORIX_WEB_REQUESTS_SERVERS", "")
    if not servers:
        return LogCheck(False, failure="The web-request scene %s made requests, but the run names no servers' folder "
                                       "(MORIX_WEB_REQUESTS_SERVERS) to check them against" % run.name)
    earlier = [log for log in os.environ.get("MORIX_WEB_REQUESTS_EARLIER_LOGS", "").split(":") if log]
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_web_requests_log.py")
    if subprocess.run([run.python, checker, run.scene_file, run.name, servers] + earlier + [run.log], timeout=600).returncode != 0:
        return LogCheck(False, failure="The web-request scene %s did not receive what its servers served and logged" % run.name)
    arguments = []
    if run.screenshots:
        with open(os.path.join(servers, "servers.json")) as handle:
            root = json.load(handle)["root"]
        arguments = ["--web-requests", "%s=%s" % (run.name, os.path.join(root, run.entry["webRequests"]["texture"]["file"]))]
    return LogCheck(screenshot_arguments=arguments)
