"""The kinds of content a listed scene of SampleScene.json can hold, as Scenes/SceneKinds.inc
lists them, and the Python parts of their folders.

Each row of the table names a kind's folder under Tools/SampleGame/Scenes and the member of a
scene entry that holds it. A folder may hold:
    screenshot.py  its model for the screenshot checker (check_screenshot.py; see the hooks
                   screenshot_rays.Scene and check_screenshot.py call)
    logs.py        its checks of the game's log and what they hand the screenshot and sound
                   checks (check_scene_logs.py)
Either module may define holds(entry), whether a scene entry holds the kind; without it an entry
holds the kind when it has the kind's key. The modules are loaded when first asked for, in the
table's order, each under a name of its own ("scene_kind_<Folder>_<module>").
"""

import importlib.util
import os
import re
import sys

FOLDER = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(FOLDER, "Scenes", "SceneKinds.inc")
ROW = re.compile(r'^MORIX_SAMPLE_SCENE_KIND\(([A-Za-z0-9]+), "([A-Za-z0-9.]+)"\)\s*$')

_loaded = {}


class LogCheck:
    """A kind's check of a scene's log: passed, the checkers' arguments it hands on, and on
    failure the line that says which part failed."""

    def __init__(self, passed=True, screenshot_arguments=(), sound_arguments=(), failure=None):
        self.passed = passed
        self.screenshot_arguments = list(screenshot_arguments)
        self.sound_arguments = list(sound_arguments)
        self.failure = failure


class Kind:
    """One row of the table: the folder's name, the entry's key and the folder's modules."""

    def __init__(self, folder, key):
        self.folder = folder
        self.key = key
        self.path = os.path.join(FOLDER, "Scenes", folder)

    def module(self, name):
        """The folder's module of the name (screenshot, logs), or None when it has none."""
        cache = (self.folder, name)
        if cache not in _loaded:
            path = os.path.join(self.path, name + ".py")
            module = None
            if os.path.exists(path):
                found = importlib.util.spec_from_file_location("scene_kind_%s_%s" % (self.folder, name), path)
                module = importlib.util.module_from_spec(found)
                sys.modules[found.name] = module
                found.loader.exec_module(module)
            _loaded[cache] = module
        return _loaded[cache]

    def holds(self, entry):
        """Whether the scene entry holds the kind."""
        for name in ("screenshot", "logs"):
            module = self.module(name)
            if module is not None and hasattr(module, "holds"):
                return bool(module.holds(entry))
        return self.key in entry


def kinds():
    """Every kind of the table, in its order."""
    if "table" not in _loaded:
        table = []
        with open(TABLE) as handle:
            for line in handle:
                if line.startswith("MORIX_SAMPLE_SCENE_KIND"):
                    matched = ROW.match(line)
                    if matched is None:
                        raise ValueError("%s: a row is not MORIX_SAMPLE_SCENE_KIND(Folder, \"key\"): %s" % (TABLE, line.strip()))
                    table.append(Kind(matched.group(1), matched.group(2)))
        _loaded["table"] = table
    return _loaded["table"]


def modules(name, entry=None):
    """The folders' modules of the name, in the table's order, of the kinds the entry holds (of
    every kind without an entry): (kind, module) pairs."""
    found = []
    for kind in kinds():
        module = kind.module(name)
        if module is not None and (entry is None or kind.holds(entry)):
            found.append((kind, module))
    return found


def hooks(name, hook, entry=None):
    """The functions of that name of the folders' modules (as modules() picks them)."""
    return [getattr(module, hook) for _, module in modules(name, entry) if hasattr(module, hook)]
