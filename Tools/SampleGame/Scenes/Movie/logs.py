"""The movie's log check (check_scene_logs.py): check_movie_log.py holds what the scene's script
logged of its movie texture to the scene's entry; the scene's sound is then checked with the
game's (check_audio.py --movie-scene).
"""

import os
import subprocess

from sample_scene_kinds import LogCheck


def before_screenshots(run):
    if not run.played():
        return LogCheck()
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_movie_log.py")
    if subprocess.run([run.python, checker, run.scene_file, run.name, run.log], timeout=600).returncode != 0:
        return LogCheck(False, failure="The movie texture of the scene %s did not answer as its movie" % run.name)
    return LogCheck(sound_arguments=["--movie-scene", run.name])
