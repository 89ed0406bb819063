"""The table and the scene file sample_scene_kinds.py writes from the kinds' folders: over a small
sample game of its own (kinds and scene entries out of their orders, numbers a text sort would
misplace), the texts written, the errors of folders that do not hold, and, over this tree, that
each scene entry sits in the folder of a kind it holds."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SAMPLE_GAME = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, SAMPLE_GAME)
import sample_scene_kinds as k  # noqa: E402

TOP = '{\n  "comment": "top",\n  "screen": {"width": 4, "height": 3},\n  "scenes": []\n}\n'
TABLE_BANNER = ("// Written by the configure step (Tools/SampleGame/sample_scene_kinds.py) from each kind's folder,\n"
                "// Tools/SampleGame/Scenes/<Folder>/kind.json, lowest order first: MORIX_SAMPLE_SCENE_KIND(Folder, \"key\").\n")


class Fixture(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        os.makedirs(os.path.join(self.root, "Scenes"))
        self.write(k.TOP_FILE, TOP)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, path, text):
        path = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as handle:
            handle.write(text)

    def kind(self, folder, order, key):
        self.write(os.path.join("Scenes", folder, "kind.json"), json.dumps({"order": order, "key": key}) + "\n")

    def sound_game(self):
        # Folders named against their orders: Zeta (90) before Alpha (100) before Mid (1000).
        self.kind("Alpha", 100, "alpha")
        self.kind("Mid", 1000, "mid.deep")
        self.kind("Zeta", 90, "zeta")
        self.write("Scenes/Alpha/1000-Late.scene.json", '{\n  "name": "Late",\n  "alpha": {"n": [1, 2]}\n}\n')
        self.write("Scenes/Zeta/0900-Early.scene.json", '{\n  "name": "Early",\n\n  "zeta": 1\n}\n')
        self.write("Scenes/50-Plain.scene.json", '{"name": "Plain"}\n')
        self.write("Scenes/Alpha/README.md", "not an entry\n")

    def fails(self, text):
        with self.assertRaises(ValueError) as raised:
            k.table_text(self.root)
            k.scene_file_text(self.root)
        self.assertEqual(str(raised.exception), text)


class Texts(Fixture):
    def test_the_table_is_in_the_order_values_order(self):
        self.sound_game()
        self.assertEqual(k.table_text(self.root), TABLE_BANNER + 'MORIX_SAMPLE_SCENE_KIND(Zeta, "zeta")\n'
                         'MORIX_SAMPLE_SCENE_KIND(Alpha, "alpha")\nMORIX_SAMPLE_SCENE_KIND(Mid, "mid.deep")\n')

    def test_the_scene_file_lists_the_entries_by_place_indented_into_the_list(self):
        self.sound_game()
        self.assertEqual(k.scene_file_text(self.root),
                         '{\n  "comment": "top",\n  "screen": {"width": 4, "height": 3},\n  "scenes": [\n'
                         '    {"name": "Plain"},\n'
                         '    {\n      "name": "Early",\n\n      "zeta": 1\n    },\n'
                         '    {\n      "name": "Late",\n      "alpha": {"n": [1, 2]}\n    }\n]\n}\n')
        self.assertEqual([entry["name"] for entry in k.scene_file(self.root)["scenes"]], ["Plain", "Early", "Late"])

    def test_without_entries_the_list_stays_empty(self):
        self.kind("Alpha", 1, "alpha")
        self.assertEqual(k.scene_file_text(self.root), TOP)

    def test_the_writer_writes_both_and_leaves_an_unchanged_file_alone(self):
        self.sound_game()
        out = os.path.join(self.root, "out")
        command = [sys.executable, os.path.join(SAMPLE_GAME, "sample_scene_kinds.py"), "--root", self.root, "--write", out]
        self.assertEqual(subprocess.run(command).returncode, 0)
        with open(os.path.join(out, "SceneKinds.inc")) as handle:
            self.assertEqual(handle.read(), k.table_text(self.root))
        with open(os.path.join(out, "SampleScene.json")) as handle:
            self.assertEqual(handle.read(), k.scene_file_text(self.root))
        scene = os.path.join(out, "SampleScene.json")
        os.utime(scene, (1000, 1000))
        self.assertEqual(subprocess.run(command).returncode, 0)
        self.assertEqual(os.stat(scene).st_mtime, 1000)
        self.write("Scenes/Zeta/0900-Early.scene.json", '{"name": "Early", "zeta": 2}\n')
        self.assertEqual(subprocess.run(command).returncode, 0)
        self.assertNotEqual(os.stat(scene).st_mtime, 1000)

    def test_the_writer_refuses_a_folder_that_does_not_hold_with_its_reason(self):
        self.sound_game()
        self.kind("Other", 90, "other")
        out = os.path.join(self.root, "out")
        done = subprocess.run([sys.executable, os.path.join(SAMPLE_GAME, "sample_scene_kinds.py"), "--root", self.root,
                               "--write", out], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, "sample_scene_kinds.py: the kinds Other and Zeta share the order 90: "
                         "give one of them a value of its own\n")
        self.assertFalse(os.path.exists(out))


class Refusals(Fixture):
    def test_kinds_that_do_not_hold(self):
        row = '{"order": <whole number>, "key": "<letters, digits, dots>"} and nothing else'
        cases = [
            ("Scenes/Alpha/kind.json", '{"order": 1, "key": "alpha", "extra": 2}', "Scenes/Alpha/kind.json: wants " + row),
            ("Scenes/Alpha/kind.json", '{"order": true, "key": "alpha"}', "Scenes/Alpha/kind.json: wants " + row),
            ("Scenes/Alpha/kind.json", '{"order": -1, "key": "alpha"}', "Scenes/Alpha/kind.json: wants " + row),
            ("Scenes/Alpha/kind.json", '{"order": 1, "key": "al pha"}', "Scenes/Alpha/kind.json: wants " + row),
            ("Scenes/Alpha/kind.json", '[1, "alpha"]', "Scenes/Alpha/kind.json: wants " + row),
            ("Scenes/Alpha/kind.json", '{"order": 1, "key": "mid.deep"}', 'the kinds Alpha and Mid share the key "mid.deep"'),
            ("Scenes/Alpha/kind.json", '{"order": 1000, "key": "alpha"}',
             "the kinds Alpha and Mid share the order 1000: give one of them a value of its own"),
        ]
        for path, text, error in cases:
            with self.subTest(text=text):
                self.sound_game()
                self.write(path, text)
                self.fails(error)

    def test_a_folder_without_its_row_or_with_another_name(self):
        self.sound_game()
        os.makedirs(os.path.join(self.root, "Scenes", "Bare"))
        with self.assertRaises(ValueError) as raised:
            k.table_text(self.root)
        self.assertTrue(str(raised.exception).startswith(
            'Scenes/Bare/kind.json: every folder under Scenes is a kind, with {"order": <whole number>, "key": "<key>"} ('),
            raised.exception)
        os.rmdir(os.path.join(self.root, "Scenes", "Bare"))
        self.kind("Two-Words", 5, "two")
        self.fails("Scenes/Two-Words: a kind's folder is named with letters and digits")

    def test_entries_that_do_not_hold(self):
        cases = [
            ("Scenes/Alpha/Late.scene.json", '{"name": "Late"}',
             "Scenes/Alpha/Late.scene.json: a scene entry's file is named <place>-<Name>.scene.json"),
            ("Scenes/Alpha/7-Other.scene.json", '{"name": "Late"}', 'Scenes/Alpha/7-Other.scene.json: the entry is an object named "Other"'),
            ("Scenes/Alpha/7-Other.scene.json", '["Other"]', 'Scenes/Alpha/7-Other.scene.json: the entry is an object named "Other"'),
            ("Scenes/Mid/900-Other.scene.json", '{"name": "Other"}',
             "Scenes/Zeta/0900-Early.scene.json and Scenes/Mid/900-Other.scene.json share the place 900"),
            ("Scenes/Mid/7-Late.scene.json", '{"name": "Late"}',
             'Scenes/Mid/7-Late.scene.json and Scenes/Alpha/1000-Late.scene.json both name a scene "Late"'),
        ]
        for path, text, error in cases:
            with self.subTest(path=path, text=text):
                self.sound_game()
                self.write(path, text)
                with self.assertRaises(ValueError) as raised:
                    k.scene_file_text(self.root)
                self.assertEqual(str(raised.exception), error)
                os.remove(os.path.join(self.root, path))
        self.write("Scenes/Alpha/8-Broken.scene.json", '{"name": "Broken",')
        with self.assertRaises(ValueError) as raised:
            k.scene_file_text(self.root)
        self.assertTrue(str(raised.exception).startswith("Scenes/Alpha/8-Broken.scene.json: the entry does not read as JSON ("))

    def test_a_top_level_without_its_empty_list_at_the_end(self):
        self.sound_game()
        for top in ('{\n  "scenes": [],\n  "after": 1\n}\n', '{\n  "scenes": [1]\n}\n', '{\n  "a": 1\n}\n'):
            with self.subTest(top=top):
                self.write(k.TOP_FILE, top)
                with self.assertRaises(ValueError) as raised:
                    k.scene_file_text(self.root)
                self.assertEqual(str(raised.exception), 'SampleSceneTop.json: the top level ends with its empty list, '
                                 '"scenes": [], on a line of its own')


class ThisTree(unittest.TestCase):
    def test_each_entry_sits_in_the_folder_of_a_kind_it_holds(self):
        kinds = {kind.folder: kind for kind in k.kinds()}
        scenes = os.path.join(SAMPLE_GAME, "Scenes")
        for _, name, path in k.scene_entries():
            with open(path) as handle:
                entry = json.load(handle)
            folder = os.path.dirname(path)
            with self.subTest(scene=name):
                if folder == scenes:
                    self.assertEqual([kind.folder for kind in kinds.values() if kind.holds(entry)], [])
                else:
                    self.assertTrue(kinds[os.path.basename(folder)].holds(entry))


if __name__ == "__main__":
    unittest.main()
