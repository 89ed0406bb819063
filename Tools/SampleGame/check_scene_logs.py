#!/usr/bin/python3
"""Runs the log checks of the kinds of the listed scenes a run of the sample game played.

    check_scene_logs.py <SampleScene.json> <log> --phase before|after [--root <build folder>]
        [--screenshot-arguments <file>] [--sound-arguments <file>]

For each scene of the file's "scenes" list, in the list's order, each kind the scene holds
(sample_scene_kinds.kinds(), in the table's order) whose folder has a logs.py with a
hook of the phase checks what the game logged of the scene: before_screenshots(run) runs before
the screenshot checker (and hands it the files it needs, such as the poses a peer computed),
after_screenshots(run) after it. A hook answers a LogCheck: whether the log passed, the
arguments it hands check_screenshot.py and check_audio.py, and the line that names what failed.
A scene the log shows the game did not play, or a kind with nothing of its own in the log, is
passed over by its hook. The checks' own lines are printed; the first that fails ends the run
with its line on the standard error and status 1. The arguments are written to the files given,
one a line, those of the earlier phase kept (the files are appended to).

<build folder> is where the build's tools lie (a kind's peer, Tools/SampleGame/Scenes/<Kind>/...
of the build's tree); the log's folder by default.
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_scene_kinds  # noqa: E402

SCREENSHOT = re.compile(r"^SampleGame: scene ([^:]*): frame ([0-9]*) of the scene \(frame [0-9]*\): screenshot requested: (.*)$", re.M)


class Run:
    """What a kind's hook is given of the run: the scene file and its entry, the log (its path
    and text), the build folder, the sample game's folder, the interpreter, and the scene's
    screenshots the log names ([(path, frame counted from the scene's load)])."""

    def __init__(self, scene_file, entry, log, text, root):
        self.scene_file = scene_file
        self.entry = entry
        self.name = entry["name"]
        self.log = log
        self.text = text
        self.root = root
        self.sample_game = os.path.dirname(os.path.abspath(__file__))
        self.python = "/usr/bin/python3"
        self.screenshots = [(path, int(frame)) for name, frame, path in SCREENSHOT.findall(text) if name == self.name]

    def played(self):
        """Whether the log shows the game loading the scene."""
        return re.search(r"^SampleGame: loading the scene %s at frame" % re.escape(self.name), self.text, re.M) is not None

    def beside_log(self, suffix):
        """A file beside the log: its path without its extension, then -<scene> and the suffix."""
        return "%s-%s%s" % (os.path.splitext(self.log)[0], self.name, suffix)


def hook_name(phase):
    return "before_screenshots" if phase == "before" else "after_screenshots"


def run_checks(scene_file, log, phase, root):
    """The checks of the phase over every listed scene: (passed, screenshot arguments, sound
    arguments); the first failure's line is printed to the standard error."""
    with open(scene_file) as handle:
        description = json.load(handle)
    with open(log, errors="replace") as handle:
        text = handle.read()
    screenshot_arguments, sound_arguments = [], []
    for entry in description.get("scenes", []):
        for hook in sample_scene_kinds.hooks("logs", hook_name(phase), entry):
            checked = hook(Run(scene_file, entry, log, text, root))
            sys.stdout.flush()
            if not checked.passed:
                print(checked.failure, file=sys.stderr)
                return False, screenshot_arguments, sound_arguments
            screenshot_arguments += checked.screenshot_arguments
            sound_arguments += checked.sound_arguments
    return True, screenshot_arguments, sound_arguments


def append_lines(path, lines):
    if path is not None:
        with open(path, "a") as handle:
            for line in lines:
                handle.write(line + "\n")


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scene_file")
    parser.add_argument("log")
    parser.add_argument("--phase", choices=("before", "after"), required=True)
    parser.add_argument("--root")
    parser.add_argument("--screenshot-arguments")
    parser.add_argument("--sound-arguments")
    options = parser.parse_args(arguments)
    root = options.root if options.root is not None else os.path.dirname(os.path.abspath(options.log))
    passed, screenshot_arguments, sound_arguments = run_checks(options.scene_file, options.log, options.phase, root)
    append_lines(options.screenshot_arguments, screenshot_arguments)
    append_lines(options.sound_arguments, sound_arguments)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
