#!/usr/bin/python3
"""Holds what the video scene's script logged to the peer's own decode of the same clip.

    check_video_log.py <SampleScene.json> <scene> <log> <peer.json>

The script (SampleVideo.cs) logs, for players A (the clip into a render texture) and B (the
file URL onto the camera's far plane),
    SampleGame: video <A|B>: frame <engine frame> time <wall seconds> <what>
where <what> is an event (started, prepareCompleted, loopPointReached, seekCompleted,
errorReceived ...), "presented <index>[ texels x,y=r,g,b ...]" for each frame ready, "paused,
seeking to <frame>" and "held <index> texels ..." for A's paused picture after the seek. The
peer (VideoScenePeer/video_peer.py) holds each frame's texels from ffmpeg's native decode.

Checked, each failure named: (1) each player logs prepareCompleted once, after two started,
and A seekCompleted once, after its pause; (2) every texel of A equals the peer's texel of the
logged index within TOLERANCE (not headless: the script logs "readBack false" without a device); (3) while playing, each player's indices rise by 1 to 3 a
presented frame (or by the frames the wall clock ran on between the two, and one more; or up to where the wall clock stands since the preparation, and one more) from one of the first three (or of those the wall clock ran on from the preparation, and one more) and go back only at the loop point, which each logs once per clip length of
wall time within 10 %; (4) after the pause A's first presented frame is the seek target and
every later one, and every held picture, shows it. Video time runs on the wall clock: no index
is expected at a given engine frame.
Exit status: 0 passed, 1 failed, 2 unreadable input.
"""

import json
import math
import re
import sys

LINE = re.compile(r"^SampleGame: video ([AB]): frame (\d+) time (\S+) (.*?)\s*$")
PRESENTED = re.compile(r"^(presented|held) (-?\d+)((?: texels)?(?: \d+,\d+=\d+,\d+,\d+)*)$")
TEXEL = re.compile(r"(\d+),(\d+)=(\d+),(\d+),(\d+)")
# The engine converts with BT.601 in 8-bit fixed point, rounded, within 1 of the exact matrix
# the peer uses; 2 leaves room for the GPU's sampling of the planes.
TOLERANCE = (2, 2, 2)
LOOP_TOLERANCE = 0.10


class Line:
    def __init__(self, player, frame, time, what):
        self.player, self.frame, self.time, self.what = player, int(frame), float(time), what


def parse(lines):
    parsed = []
    for text in lines:
        match = LINE.match(text)
        if match:
            parsed.append(Line(*match.groups()))
    return parsed


def presented(line):
    """(kind, index, [(x, y, (r, g, b))]) of a presented or held line, or None."""
    match = PRESENTED.match(line.what)
    if not match:
        return None
    texels = [(int(m[0]), int(m[1]), (int(m[2]), int(m[3]), int(m[4]))) for m in TEXEL.findall(match.group(3))]
    return match.group(1), int(match.group(2)), texels


def check_events(lines, player, problems):
    events = [line.what for line in lines if line.player == player and presented(line) is None]
    prepared = [i for i, what in enumerate(events) if what == "prepareCompleted"]
    if len(prepared) != 1:
        problems.append("player %s logged prepareCompleted %d times (once wanted)" % (player, len(prepared)))
    elif events[:prepared[0]].count("started") != 2:
        problems.append("player %s logged prepareCompleted after %d started (two wanted: the play waited for preparation)" %
                        (player, events[:prepared[0]].count("started")))
    for what in events:
        if what.startswith("errorReceived"):
            problems.append("player %s: %s" % (player, what))


def reads_back(lines):
    """Whether the run read A's texels back (False headless, None unsaid)."""
    said = [line.what for line in lines if line.player == "A" and line.what.startswith("readBack ")]
    return None if not said else said[0] == "readBack true"


def check_pixels(lines, peer, problems):
    wanted = [tuple(texel) for texel in peer["texels"]]
    reading = reads_back(lines)
    if reading is None:
        problems.append("A never said whether it reads its texels back")
        return
    if not reading:
        print("check_video_log: no graphics device: A's texels were not read back, its pixels are not checked")
        return
    for line in lines:
        found = presented(line) if line.player == "A" else None
        if found is None:
            continue
        kind, index, texels = found
        if not 0 <= index < len(peer["frames"]):
            problems.append("A %s frame %d at engine frame %d, the clip has %d" % (kind, index, line.frame, len(peer["frames"])))
            continue
        if [(x, y) for x, y, _ in texels] != wanted:
            problems.append("A's texels at engine frame %d are not the scene's %s" % (line.frame, wanted))
            continue
        for (x, y, rgb), expected in zip(texels, peer["frames"][index]):
            if any(abs(a - b) > limit for a, b, limit in zip(rgb, expected, TOLERANCE)):
                problems.append("A %s frame %d at engine frame %d: texel %d,%d is %s, ffmpeg's decode %s" %
                                (kind, index, line.frame, x, y, list(rgb), expected))


def check_order(lines, player, frame_count, seconds, problems):
    pause = next((i for i, line in enumerate(lines) if line.player == player and line.what.startswith("paused")), len(lines))
    playing = [(line, presented(line)) for line in lines[:pause] if line.player == player]
    shown = [(line, found[1]) for line, found in playing if found is not None and found[0] == "presented"]
    loops = [line for line, found in playing if found is None and line.what == "loopPointReached"]
    if not shown:
        problems.append("player %s presented no frame" % player)
        return
    rate = frame_count / float(seconds)
    # The clock runs from the first frame's preparation: a paced frame later it may be past it,
    # or as many frames past as the wall clock ran on from the preparation (a loaded machine's
    # long first engine frames) and one more.
    # The clock's start: the last start or preparation the player logged before its first frame.
    first_at = shown[0][0].time
    starts = [line for line, found in playing if found is None and line.what in ("started", "prepareCompleted") and line.time <= first_at]
    prepared = starts[-1] if starts else None
    first_limit = 2 if prepared is None else max(2, math.ceil((first_at - prepared.time) * rate - 1e-6) + 1)
    if not 0 <= shown[0][1] <= first_limit:
        problems.append("player %s presented frame %d first, not one of the clip's first %d" % (player, shown[0][1], first_limit + 1))
    wrapped = 0
    origin = prepared.time if prepared is not None else shown[0][0].time
    for (before, a), (after, b) in zip(shown, shown[1:]):
        # Up to 3 a presented frame, or as many as the wall clock ran on between the two (a
        # long engine frame, the first draws on a device, skips what it let pass) and one more.
        if 1 <= b - a <= max(3, math.ceil((after.time - before.time) * rate - 1e-6) + 1):
            continue
        # Or catching up with the wall clock after a late first frame: never past where the
        # clock stands since the preparation (loops counted) and one more.
        if b > a and wrapped * frame_count + b <= math.ceil((after.time - origin) * rate - 1e-6) + 1:
            continue
        # Back to the start only across the loop point (skip-on-drop may lose its ends): up to 3
        # frames skipped over it, or as many as the wall clock ran on between the two and one more.
        across = frame_count - a + b
        if b < a and (a >= frame_count - 3 and b <= 2 or across <= math.ceil((after.time - before.time) * rate - 1e-6) + 1):
            wrapped += 1
            continue
        problems.append("player %s presented frame %d after %d (engine frames %d, %d)" % (player, b, a, before.frame, after.frame))
    # The loop point once per clip length of wall time from the clock's start (without a logged
    # start, the first frame's time less the frames it is past the start), within 10 %.
    start = origin if prepared is not None else shown[0][0].time - shown[0][1] / rate
    for number, loop in enumerate(loops, 1):
        expected = start + number * seconds
        if abs(loop.time - expected) > LOOP_TOLERANCE * seconds:
            problems.append("player %s reached its loop point %d at %.3f s, %.3f s expected within 10 %%" %
                            (player, number, loop.time - start, number * seconds))
    if wrapped > len(loops):
        problems.append("player %s went back to the start %d times, loop point logged %d" % (player, wrapped, len(loops)))
    return len(loops)


def check_seek(lines, seek, problems):
    pause = next((i for i, line in enumerate(lines) if line.player == "A" and line.what.startswith("paused")), None)
    if pause is None:
        problems.append("A never paused (no loop point before the pause frame?)")
        return
    after = lines[pause + 1:]
    sought = [line for line in after if line.player == "A" and line.what == "seekCompleted"]
    if len(sought) != 1:
        problems.append("A logged seekCompleted %d times after its pause (once wanted)" % len(sought))
    if any(line.player == "A" and line.what == "seekCompleted" for line in lines[:pause]):
        problems.append("A logged seekCompleted before its pause")
    shown = [(line, presented(line)) for line in after if line.player == "A"]
    shown = [(line, found) for line, found in shown if found is not None]
    held = [found for _, found in shown if found[0] == "held"]
    if not shown or shown[0][1][1] != seek:
        problems.append("A's first frame after the seek is %s, not %d" % (shown[0][1][1] if shown else "missing", seek))
    for line, (kind, index, _) in shown:
        if index != seek:
            problems.append("A %s frame %d while paused at engine frame %d, the seek target is %d" % (kind, index, line.frame, seek))
    if not held:
        problems.append("A logged no held picture after the seek")


def check(video, lines, peer):
    """The reasons the log does not answer the peer (empty: passed)."""
    parsed = parse(lines)
    if not parsed:
        return ["no video lines in the log (the scene's script never ran)"]
    problems = []
    frame_count = int(video["clip"]["frames"])
    seconds = frame_count / float(video["clip"]["frameRate"])
    if len(peer.get("frames", [])) != frame_count:
        return ["the peer decoded %d frames, the clip has %d" % (len(peer.get("frames", [])), frame_count)]
    for player in "AB":
        check_events(parsed, player, problems)
    check_pixels(parsed, peer, problems)
    looped = {player: check_order(parsed, player, frame_count, seconds, problems) for player in "AB"}
    if looped["A"] == 0:
        problems.append("A reached no loop point before its pause")
    check_seek(parsed, int(video["seekFrame"]), problems)
    return problems


def main(arguments):
    if len(arguments) != 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    scene_path, name, log_path, peer_path = arguments[1:]
    try:
        description = json.load(open(scene_path))
        lines = open(log_path, errors="replace").read().splitlines()
        peer = json.load(open(peer_path))
    except (OSError, ValueError) as error:
        print("check_video_log: %s: %s" % (name, error), file=sys.stderr)
        return 2
    entry = next((e for e in description.get("scenes", []) if e.get("name") == name), None)
    if entry is None or "video" not in entry:
        print("check_video_log: %s lists no scene \"%s\" with a video" % (scene_path, name), file=sys.stderr)
        return 2
    if peer.get("flipped"):
        print("check_video_log: %s: the peer's pictures are flipped (a negative control)" % name)
    problems = check(entry["video"], lines, peer)
    for problem in problems[:40]:
        print("check_video_log: %s: %s" % (name, problem))
    if len(problems) > 40:
        print("check_video_log: %s: and %d more" % (name, len(problems) - 40))
    print("check_video_log: %s: %s" % (name, "failed" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
