"""The video scene's log check (check_scene_logs.py): the peer (VideoScenePeer/video_peer.py)
decodes the clip the log names (player B's file URL, the copy of the clip A plays) with ffmpeg's
own decoders into <log stem>-<scene>-video-peer.json and .wav beside the log, and
check_video_log.py holds the logged events, indices and texels to it. A missing ffmpeg, a peer
that fails or a log without the scene's lines fails the check; nothing falls back to the
engine's own values. The screenshot checker is handed the peer's whole frames (--video), the sound check the peer's
PCM (--video-peer).
"""

import os
import re
import subprocess

from sample_scene_kinds import LogCheck

URL = re.compile(r"^SampleGame: video B: frame \d+ time \S+ url file://(\S+)\s*$", re.M)


def before_screenshots(run):
    if not run.played():
        return LogCheck()
    found = URL.search(run.text)
    if found is None:
        return LogCheck(False, failure="The video scene %s logged no clip URL: its script did not start its players" % run.name)
    folder = os.path.dirname(os.path.abspath(run.log))
    stem = run.beside_log("")
    here = os.path.dirname(os.path.abspath(__file__))
    peer = os.path.join(here, "VideoScenePeer", "video_peer.py")
    peer_run = [run.python, peer, run.scene_file, run.name, found.group(1), folder]
    if os.environ.get("MORIX_VIDEO_PEER_FLIP") == "1":
        peer_run.append("--flip")
    if subprocess.run(peer_run, timeout=600).returncode != 0:
        return LogCheck(False, failure="The video peer could not decode the clip of the scene %s (is ffmpeg installed?): "
                                       "nothing to check its frames against" % run.name)
    written = os.path.join(folder, "%s-video-peer" % run.name)
    for suffix in (".json", "-frames.npy", ".wav"):
        os.replace(written + suffix, stem + "-video-peer" + suffix)
    checker = os.path.join(here, "check_video_log.py")
    if subprocess.run([run.python, checker, run.scene_file, run.name, run.log, stem + "-video-peer.json"], timeout=600).returncode != 0:
        return LogCheck(False, failure="The frames, events or seek the video scene %s logged are not those of ffmpeg's decode" % run.name)
    arguments = ["--video", "%s=%s" % (run.name, stem + "-video-peer-frames.npy")] if run.screenshots else []
    return LogCheck(screenshot_arguments=arguments, sound_arguments=["--video-peer", "%s=%s" % (run.name, stem + "-video-peer.wav")])
