"""The documentation line check over a small tree: a line at the limit passes, one character more
fails and is named with its file and line, and only README.md and docs/*.md are read."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class DocLineLengthsTest(unittest.TestCase):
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
        return subprocess.run([sys.executable, os.path.join(CHECKS, "doc_line_lengths.py"), "--source", self.root, "--limit", "10"],
                              capture_output=True, text=True, timeout=60)

    def test_a_line_at_the_limit_passes(self):
        self.write("README.md", "0123456789\nshort\n")
        self.write("docs/status.md", "x" * 10 + "\n")
        self.assertEqual(self.run_check().returncode, 0)

    def test_one_character_more_fails_with_its_place(self):
        self.write("README.md", "ok\n")
        self.write("docs/status.md", "ok\n" + "x" * 11 + "\n")
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("docs/status.md:2: 11 characters", result.stdout)

    def test_other_files_are_not_read(self):
        self.write("README.md", "ok\n")
        self.write("docs/notes.txt", "x" * 50 + "\n")
        self.write("Tools/README.md", "x" * 50 + "\n")
        self.assertEqual(self.run_check().returncode, 0)


if __name__ == "__main__":
    unittest.main()
