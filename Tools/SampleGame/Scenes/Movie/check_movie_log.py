#!/usr/bin/python3
"""Holds what the movie scene's script logged of its movie texture to the scene file.

    check_movie_log.py <SampleScene.json> <scene> <log>

The listed scene's cube plays its movie texture when the scene starts (Tools/SampleGame/Scripts/
SampleMovie.cs) and logs, once,
    SampleGame: movie <texture>: isPlaying <b> isReadyToPlay <b> duration <s> width <w> height <h> audioClip <b>
The texture must be playing and ready (its bytes are part of the asset), its duration the value
of the last "DURATION=" comment of the movie's "comments" (-1 without one) within 1e-6, its width
and height the movie's, and it must have its audio clip. Exactly one such line is wanted: none
means the script never ran (or failed before its line), two that the scene ran twice.
Exit status: 0 passed, 1 failed, 2 unreadable input or a scene without a movie.
"""

import json
import re
import sys

LINE = re.compile(r"^SampleGame: movie (\S+): isPlaying (\w+) isReadyToPlay (\w+) duration (\S+) width (-?\d+) height (-?\d+) "
                  r"audioClip (\w+)\s*$")


def expected_duration(movie):
    duration = -1.0
    for comment in movie.get("comments", []):
        if comment.startswith("DURATION="):
            duration = float(comment[len("DURATION="):])
    return duration


def check(movie, lines):
    """The reasons the logged lines do not answer the movie (empty: passed)."""
    found = [LINE.match(line) for line in lines]
    found = [match for match in found if match is not None]
    if len(found) != 1:
        return ["%d movie lines in the log (one wanted)" % len(found)]
    texture, playing, ready, duration, width, height, clip = found[0].groups()
    problems = []
    for what, value in (("isPlaying", playing), ("isReadyToPlay", ready), ("audioClip", clip)):
        if value != "True":
            problems.append("%s of %s is %s" % (what, texture, value))
    wanted = expected_duration(movie)
    try:
        if abs(float(duration) - wanted) > 1e-6:
            problems.append("duration %s, the movie's is %g" % (duration, wanted))
    except ValueError:
        problems.append("duration %r is not a number" % duration)
    if (int(width), int(height)) != (movie["width"], movie["height"]):
        problems.append("%s x %s, the movie is %d x %d" % (width, height, movie["width"], movie["height"]))
    return problems


def main(arguments):
    if len(arguments) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    scene_path, name, log_path = arguments[1:]
    try:
        description = json.load(open(scene_path))
        lines = open(log_path, errors="replace").read().splitlines()
    except (OSError, ValueError) as error:
        print("check_movie_log: %s" % error, file=sys.stderr)
        return 2
    entry = next((e for e in description.get("scenes", []) if e["name"] == name), None)
    if entry is None or "movie" not in entry:
        print("check_movie_log: %s lists no scene \"%s\" with a movie" % (scene_path, name), file=sys.stderr)
        return 2
    problems = check(entry["movie"], lines)
    for problem in problems:
        print("check_movie_log: %s: %s" % (name, problem))
    print("check_movie_log: %s: %s" % (name, "failed" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
