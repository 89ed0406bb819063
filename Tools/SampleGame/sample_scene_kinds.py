"""The kinds of content a listed scene of SampleScene.json can hold, as their folders declare
them, the Python parts of their folders, and the two shared files made from the folders.

Each folder under Tools/SampleGame/Scenes is a kind: its kind.json, {"order": <n>, "key": "<key>"},
places it in the table (lowest order first) and names the member of a scene entry that holds it.
The scene entries the game plays after scene 0 are files "<place>-<Name>.scene.json" in the kinds'
folders (or, for a scene that holds no kind, in Scenes itself), played by place, lowest first;
SampleSceneTop.json holds the file's top level with an empty "scenes" list. Run as

    sample_scene_kinds.py --write <folder> [--root <sample game folder>]

it writes the table (SceneKinds.inc, MORIX_SAMPLE_SCENE_KIND(Folder, "key") rows in the kinds'
order) and the whole scene file (SampleScene.json, the entries in their places) into <folder>,
each only when its text changed; the configure step runs it. A folder may hold:
    screenshot.py  its model for the screenshot checker (check_screenshot.py; see the hooks
                   screenshot_rays.Scene and check_screenshot.py call)
    logs.py        its checks of the game's log and what they hand the screenshot and sound
                   checks (check_scene_logs.py)
Either module may define holds(entry), whether a scene entry holds the kind; without it an entry
holds the kind when it has the kind's key. The modules are loaded when first asked for, in the
table's order, each under a name of its own ("scene_kind_<Folder>_<module>").
"""

import argparse
import importlib.util
import json
import os
import re
import sys

FOLDER = os.path.dirname(os.path.abspath(__file__))
FOLDER_NAME = re.compile(r"^[A-Za-z0-9]+$")
KEY = re.compile(r"^[A-Za-z0-9.]+$")
SCENE_FILE = re.compile(r"^([0-9]+)-([A-Za-z0-9]+)\.scene\.json$")
TOP_FILE = "SampleSceneTop.json"
EMPTY_LIST = '  "scenes": []\n'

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

    def __init__(self, folder, key, root=FOLDER):
        self.folder = folder
        self.key = key
        self.path = os.path.join(root, "Scenes", folder)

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


def read_kinds(root=FOLDER):
    """Every kind of the folders under <root>/Scenes, in their order values' order: (order, Kind)
    pairs. A folder without a sound kind.json, or two kinds on one order value or one key, is a
    ValueError that names it."""
    scenes = os.path.join(root, "Scenes")
    found = []
    for name in sorted(os.listdir(scenes)):
        if not os.path.isdir(os.path.join(scenes, name)):
            continue
        row_file = os.path.join("Scenes", name, "kind.json")
        if not FOLDER_NAME.match(name):
            raise ValueError("Scenes/%s: a kind's folder is named with letters and digits" % name)
        try:
            with open(os.path.join(root, row_file)) as handle:
                row = json.load(handle)
        except (OSError, ValueError) as error:
            raise ValueError('%s: every folder under Scenes is a kind, with {"order": <whole number>, "key": "<key>"} (%s)'
                             % (row_file, error))
        order = row.get("order") if isinstance(row, dict) else None
        key = row.get("key") if isinstance(row, dict) else None
        if (not isinstance(order, int) or isinstance(order, bool) or order < 0 or not isinstance(key, str)
                or not KEY.match(key) or set(row) != {"order", "key"}):
            raise ValueError('%s: wants {"order": <whole number>, "key": "<letters, digits, dots>"} and nothing else' % row_file)
        found.append((order, Kind(name, key, root)))
    found.sort(key=lambda pair: pair[0])
    for (order, kind), (next_order, next_kind) in zip(found, found[1:]):
        if order == next_order:
            raise ValueError("the kinds %s and %s share the order %d: give one of them a value of its own"
                             % (kind.folder, next_kind.folder, order))
    keys = {}
    for _, kind in found:
        if kind.key in keys:
            raise ValueError('the kinds %s and %s share the key "%s"' % (keys[kind.key], kind.folder, kind.key))
        keys[kind.key] = kind.folder
    return found


def kinds():
    """Every kind of the table, in its order."""
    if "table" not in _loaded:
        _loaded["table"] = [kind for _, kind in read_kinds()]
    return _loaded["table"]


def table_text(root=FOLDER):
    """The text of SceneKinds.inc: the kinds' rows in their order."""
    text = ("// Written by the configure step (Tools/SampleGame/sample_scene_kinds.py) from each kind's folder,\n"
            "// Tools/SampleGame/Scenes/<Folder>/kind.json, lowest order first: MORIX_SAMPLE_SCENE_KIND(Folder, \"key\").\n")
    for _, kind in read_kinds(root):
        text += 'MORIX_SAMPLE_SCENE_KIND(%s, "%s")\n' % (kind.folder, kind.key)
    return text


def scene_entries(root=FOLDER):
    """The scene entries' files, in their places' order: (place, name, path) triples, from Scenes
    and the kinds' folders. A file whose name is not <place>-<Name>.scene.json, or whose entry does
    not read or is not named <Name>, or two on one place, is a ValueError that names it."""
    scenes = os.path.join(root, "Scenes")
    folders = [scenes] + [os.path.join(scenes, kind.folder) for _, kind in read_kinds(root)]
    found = []
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".scene.json"):
                continue
            path = os.path.join(folder, name)
            shown = os.path.relpath(path, root)
            matched = SCENE_FILE.match(name)
            if matched is None:
                raise ValueError("%s: a scene entry's file is named <place>-<Name>.scene.json" % shown)
            try:
                with open(path) as handle:
                    entry = json.load(handle)
            except ValueError as error:
                raise ValueError("%s: the entry does not read as JSON (%s)" % (shown, error))
            if not isinstance(entry, dict) or entry.get("name") != matched.group(2):
                raise ValueError('%s: the entry is an object named "%s"' % (shown, matched.group(2)))
            found.append((int(matched.group(1)), matched.group(2), path))
    found.sort(key=lambda triple: triple[0])
    for (place, _, path), (next_place, _, next_path) in zip(found, found[1:]):
        if place == next_place:
            raise ValueError("%s and %s share the place %d" % (os.path.relpath(path, root), os.path.relpath(next_path, root), place))
    names = {}
    for _, name, path in found:
        if name in names:
            raise ValueError('%s and %s both name a scene "%s"' % (names[name], os.path.relpath(path, root), name))
        names[name] = os.path.relpath(path, root)
    return found


def scene_file_text(root=FOLDER):
    """The text of SampleScene.json: the top level with every entry, indented into its "scenes"
    list, in their places' order."""
    with open(os.path.join(root, TOP_FILE)) as handle:
        top = handle.read()
    if top.count(EMPTY_LIST) != 1 or not top.endswith(EMPTY_LIST + "}\n"):
        raise ValueError('%s: the top level ends with its empty list, "scenes": [], on a line of its own' % TOP_FILE)
    entries = []
    for _, _, path in scene_entries(root):
        with open(path) as handle:
            lines = handle.read().rstrip("\n").split("\n")
        entries.append("\n".join("    " + line if line else line for line in lines))
    listed = '  "scenes": [\n' + ",\n".join(entries) + "\n]\n" if entries else EMPTY_LIST
    return top[: -len(EMPTY_LIST + "}\n")] + listed + "}\n"


def scene_file(root=FOLDER):
    """The scene file as read: a dict."""
    return json.loads(scene_file_text(root))


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path) as handle:
            if handle.read() == text:
                return
    with open(path, "w") as handle:
        handle.write(text)


def main(arguments):
    parser = argparse.ArgumentParser(description="Writes SceneKinds.inc and SampleScene.json from the kinds' folders.")
    parser.add_argument("--write", required=True, help="the folder the two files go into")
    parser.add_argument("--root", default=FOLDER, help="the sample game's source folder")
    options = parser.parse_args(arguments)
    try:
        table = table_text(options.root)
        scene = scene_file_text(options.root)
        json.loads(scene)
    except ValueError as error:
        print("sample_scene_kinds.py: %s" % error, file=sys.stderr)
        return 1
    os.makedirs(options.write, exist_ok=True)
    write_if_changed(os.path.join(options.write, "SceneKinds.inc"), table)
    write_if_changed(os.path.join(options.write, "SampleScene.json"), scene)
    return 0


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


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
