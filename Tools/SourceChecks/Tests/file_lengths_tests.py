"""The file length check over a small tree: the limit itself passes, one line more fails, binary
files and other folders do not count, and a folder that is missing fails rather than reading
nothing."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class FileLengthsTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = self.directory.name

    def tearDown(self):
        self.directory.cleanup()

    def write(self, relative, data):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def run_check(self, *folders):
        return subprocess.run([sys.executable, os.path.join(CHECKS, "file_lengths.py"), "--source", self.root, "--folders", *folders,
                               "--limit", "5"], capture_output=True, text=True, timeout=60)

    def test_limits(self):
        cases = [
            ("at the limit", b"a\n" * 5, True),
            ("one line over", b"a\n" * 6, False),
            ("a last line without a newline", b"a\n" * 5 + b"b", True),
            ("a binary file", b"\0\n" * 50, True),
        ]
        for what, data, passes in cases:
            with self.subTest(what):
                self.write("Engine/Area/File.cpp", data)
                result = self.run_check("Engine")
                self.assertEqual(result.returncode == 0, passes, result.stdout)
                if not passes:
                    self.assertIn("Engine/Area/File.cpp: 6 lines, over the limit of 5", result.stdout)

    def test_names_every_long_file_longest_first_and_skips_other_folders(self):
        self.write("Engine/A.h", b"x\n" * 7)
        self.write("Engine/Deep/B.py", b"x\n" * 9)
        self.write("Elsewhere/C.cpp", b"x\n" * 100)
        result = self.run_check("Engine")
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[:2], ["Engine/Deep/B.py: 9 lines, over the limit of 5", "Engine/A.h: 7 lines, over the limit of 5"])
        self.assertNotIn("Elsewhere", result.stdout)

    def test_missing_folder_fails(self):
        self.write("Engine/A.h", b"x\n")
        result = self.run_check("Engine", "Missing")
        self.assertEqual(result.returncode, 1)
        self.assertIn("no such folder", result.stdout)


if __name__ == "__main__":
    unittest.main()
