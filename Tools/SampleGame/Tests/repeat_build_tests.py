#!/usr/bin/env python3
"""The builder writes the same game from the same inputs: two builds into folders of different
names and lengths (so a folder's path written into a file shows, and shifts what follows it) hold
the same files, every one byte for byte. A difference is named by file and first offset, with the
bytes around it from both builds.

  repeat_build_tests.py BUILDER TEMPLATE
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from network_prefabs_tests import build, files  # noqa: E402  (runs the builder as that test does)


def first_difference(a, b):
    """The offset of the first byte where a and b differ (the shorter one's length when one is the
    other's start), or None when they are equal."""
    if a == b:
        return None
    for offset, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return offset
    return min(len(a), len(b))


def describe(name, a, b):
    offset = first_difference(a, b)
    start = max(0, offset - 16)
    return "%s: %d and %d bytes, first difference at %d:\n  %r\n  %r" % (
        name, len(a), len(b), offset, a[start:offset + 48], b[start:offset + 48])


class FirstDifference(unittest.TestCase):
    def test_the_offsets_found(self):
        cases = [(b"", b"", None), (b"abc", b"abc", None), (b"abc", b"abd", 2), (b"xbc", b"abc", 0),
                 (b"ab", b"abc", 2), (b"abc", b"", 0)]
        for a, b, expected in cases:
            with self.subTest(a=a, b=b):
                self.assertEqual(first_difference(a, b), expected)


class RepeatBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name
        cls.first, cls.first_lines = build(os.path.join(root, "a"))
        cls.second, cls.second_lines = build(os.path.join(root, "second", "build"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_same_files_are_written(self):
        written = files(self.first)
        self.assertEqual(written, files(self.second))
        self.assertIn("globalgamemanagers", written)
        self.assertIn("level1", written)

    def test_every_file_holds_the_same_bytes(self):
        differences = []
        for name in sorted(files(self.first) & files(self.second)):
            with open(os.path.join(self.first, name), "rb") as one, open(os.path.join(self.second, name), "rb") as other:
                a, b = one.read(), other.read()
            if a != b:
                differences.append(describe(name, a, b))
        self.assertFalse(differences, "\n".join(differences))

    def test_the_builder_prints_the_same(self):
        self.assertEqual(self.first_lines, self.second_lines)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
