#!/usr/bin/env python3
"""The builder's --network-prefab: the game written with two listed prefabs against the game
written without, twice (what differs between those two is the build's own variation). The
listed prefabs change the managers' two files and nothing else, the network manager's asset
map holds one GUID per listed prefab in the listed order (words 0x4E455450, 0, 0, position + 1,
stored little-endian), the managers' assets hold the prefabs' names, and the builder prints
nothing more than without.

  network_prefabs_tests.py BUILDER TEMPLATE
"""
import filecmp
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

BUILDER, TEMPLATE = sys.argv[1], sys.argv[2]
MANAGERS = {"globalgamemanagers", "globalgamemanagers.assets"}


def build(folder, *options):
    data = os.path.join(folder, "Game_Data")
    run = subprocess.run([BUILDER, data, "--template", TEMPLATE, *options], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, timeout=600)
    if run.returncode != 0:
        raise AssertionError(run.stdout)
    # The leak checker's closing report of the sanitizer build (its counts vary) is not the builder's.
    printed = run.stdout.split("-----")[0]
    lines = (re.sub(re.escape(folder), "<game>", line) for line in printed.splitlines())
    # The scripting runtime's reload time varies from run to run.
    return data, sorted(set(re.sub(r"in +[0-9.]+ seconds", "in <time> seconds", line) for line in lines))


def files(data):
    found = set()
    for root, _, names in os.walk(data):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), data))
    return found


def differing(a, b):
    names = files(a) | files(b)
    return {name for name in names
            if not (os.path.isfile(os.path.join(a, name)) and os.path.isfile(os.path.join(b, name))
                    and filecmp.cmp(os.path.join(a, name), os.path.join(b, name), shallow=False))}


def guid(position):
    return struct.pack("<4I", 0x4E455450, 0, 0, position + 1)


class NetworkPrefabs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name
        cls.plain, cls.plain_lines = build(os.path.join(root, "a"))
        cls.again, _ = build(os.path.join(root, "b"))
        cls.listed, cls.listed_lines = build(os.path.join(root, "c"), "--network-prefab", "Ship", "--network-prefab", "Crate")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_only_the_managers_files_change(self):
        variation = differing(self.plain, self.again)
        self.assertEqual(differing(self.plain, self.listed) - variation, MANAGERS)
        self.assertFalse(MANAGERS & variation)

    def test_the_asset_map_holds_one_guid_per_prefab_in_order(self):
        with open(os.path.join(self.listed, "globalgamemanagers"), "rb") as stored:
            managers = stored.read()
        self.assertEqual(managers.count(struct.pack("<I", 0x4E455450)), 2)
        ship, crate = managers.find(guid(0)), managers.find(guid(1))
        self.assertGreater(ship, 0)
        self.assertGreater(crate, ship)
        with open(os.path.join(self.plain, "globalgamemanagers"), "rb") as stored:
            self.assertEqual(stored.read().count(struct.pack("<I", 0x4E455450)), 0)

    def test_the_prefabs_are_stored_by_name(self):
        with open(os.path.join(self.listed, "globalgamemanagers.assets"), "rb") as stored:
            assets = stored.read()
        for name in (b"Ship", b"Crate"):
            self.assertIn(struct.pack("<I", len(name)) + name, assets)

    def test_the_builder_stays_quiet(self):
        self.assertEqual(self.listed_lines, self.plain_lines)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
