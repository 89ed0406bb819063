"""The documentation paragraph check over a small tree: a paragraph at the limit passes, one
character more fails and is named with its file and first line; the lines of a paragraph join
with one space; list items, headings and table rows are blocks of their own; fenced code is not
counted; only README.md, docs/*.md and the READMEs of the engine's area folders and of the sample
game's scene kinds are read."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class DocParagraphLengthsTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = self.directory.name

    def tearDown(self):
        self.directory.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def run_check(self):
        return subprocess.run([sys.executable, os.path.join(CHECKS, "doc_paragraph_lengths.py"), "--source", self.root, "--limit", "20"],
                              capture_output=True, text=True, timeout=60)

    def test_a_paragraph_at_the_limit_passes(self):
        # 9 + 1 (the joining space) + 10 = 20 characters over two lines.
        self.write("README.md", "# Title\n\n123456789\n0123456789\n\nshort\n")
        self.write("docs/status.md", "x" * 20 + "\n")
        self.assertEqual(self.run_check().returncode, 0)

    def test_one_character_more_fails_with_its_first_line(self):
        self.write("README.md", "ok\n")
        self.write("docs/status.md", "ok\n\n  0123456789\n  0123456789\n")
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("docs/status.md:3: a paragraph of 21 characters", result.stdout)

    def test_list_items_headings_and_table_rows_are_blocks_of_their_own(self):
        text = ("# " + "h" * 15 + "\n"
                "- " + "a" * 15 + "\n"
                "  " + "b" * 2 + "\n"
                "1. " + "c" * 15 + "\n"
                "| " + "d" * 15 + " |\n"
                "| " + "e" * 15 + " |\n")
        self.write("docs/architecture.md", text)
        self.assertEqual(self.run_check().returncode, 0)
        # The continuation of an item counts with it: 17 + 1 + 4 = 22.
        self.write("docs/architecture.md", "- " + "a" * 15 + "\n  " + "b" * 4 + "\n")
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("docs/architecture.md:1: a paragraph of 22 characters", result.stdout)

    def test_fenced_code_is_not_counted(self):
        self.write("README.md", "```\n" + ("x" * 15 + "\n") * 4 + "```\n\nafter\n")
        self.assertEqual(self.run_check().returncode, 0)

    def test_the_areas_readmes_are_read_at_any_depth(self):
        self.write("README.md", "ok\n")
        for relative in ("Modules/Audio/README.md", "Runtime/Networking/Sockets/README.md", "Foundation/README.md",
                         "PlatformLayers/SoundEngine/README.md", "Player/README.md"):
            self.write(relative, "ok\n")
        self.assertEqual(self.run_check().returncode, 0)
        for relative in ("Runtime/Networking/Sockets/README.md", "Player/README.md"):
            self.write(relative, "# Title\n\n" + "x" * 21 + "\n")
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("Runtime/Networking/Sockets/README.md:3: a paragraph of 21 characters", result.stdout)
        self.assertIn("Player/README.md:3: a paragraph of 21 characters", result.stdout)
        # Other Markdown files of an area are notes of their own, not its documentation.
        self.write("Runtime/Networking/Sockets/README.md", "ok\n")
        self.write("Player/README.md", "ok\n")
        self.write("Modules/Audio/Notes.md", "x" * 50 + "\n")
        self.assertEqual(self.run_check().returncode, 0)

    def test_the_scene_kinds_readmes_are_read(self):
        self.write("README.md", "ok\n")
        self.write("Tools/SampleGame/Scenes/README.md", "ok\n")
        self.write("Tools/SampleGame/Scenes/Transport/README.md", "ok\n\n" + "y" * 20 + "\n")
        self.assertEqual(self.run_check().returncode, 0)
        self.write("Tools/SampleGame/Scenes/README.md", "x" * 21 + "\n")
        self.write("Tools/SampleGame/Scenes/Transport/README.md", "ok\n\n" + "y" * 10 + "\n" + "y" * 10 + "\n")
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("Tools/SampleGame/Scenes/README.md:1: a paragraph of 21 characters", result.stdout)
        self.assertIn("Tools/SampleGame/Scenes/Transport/README.md:3: a paragraph of 21 characters", result.stdout)
        # The sample game's other notes stay outside the check.
        self.write("Tools/SampleGame/Scenes/README.md", "ok\n")
        self.write("Tools/SampleGame/Scenes/Transport/README.md", "ok\n")
        self.write("Tools/SampleGame/README.md", "x" * 50 + "\n")
        self.write("Tools/SampleGame/Scenes/Transport/Notes.md", "x" * 50 + "\n")
        self.assertEqual(self.run_check().returncode, 0)

    def test_other_files_are_not_read(self):
        self.write("README.md", "ok\n")
        self.write("docs/notes.txt", "x" * 50 + "\n")
        self.write("Tools/README.md", "x" * 50 + "\n")
        self.assertEqual(self.run_check().returncode, 0)


if __name__ == "__main__":
    unittest.main()
