"""The integer-mode parameter check over a small tree: what counts as such a parameter, and the
allowlist's matching, staleness and pruning."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECKS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, CHECKS)
import int_mode_parameters  # noqa: E402

SOURCE = textwrap.dedent("""\
    #pragma once
    namespace morix
    {
    void SetMode(int mode);
    void Draw(const Mesh& mesh, int32_t renderFlags = 0,
              unsigned int topology);
    void SetBlend(BlendMode mode);
    void Count(int modeCount, int model, uint32_t kinds);
    struct Hooks
    {
        void (*setEye)(uint8_t eye) = nullptr;
    };
    inline void Walk()
    {
        for (int mode = 0; mode < 3; ++mode)
            Use([](int32_t kind) { return kind; });
        if (int flags = Read(); flags != 0)
            return;
    }
    // void Old(int mode);
    const char* kText = "void Quoted(int mode)";
    } // namespace morix
    """)


class IntModeParametersTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = self.directory.name
        os.makedirs(os.path.join(self.root, "Runtime", "Area"))
        with open(os.path.join(self.root, "Runtime", "Area", "Modes.h"), "w", encoding="utf-8") as f:
            f.write(SOURCE)
        self.allowlist = os.path.join(self.root, "IntModeParameters.txt")

    def tearDown(self):
        self.directory.cleanup()

    def found(self):
        return [(function, kind, parameter, line) for _, line, function, kind, parameter in int_mode_parameters.find_parameters(self.root)]

    def run_check(self, allowlist, *options):
        with open(self.allowlist, "w", encoding="utf-8") as f:
            f.write(allowlist)
        return subprocess.run([sys.executable, os.path.join(CHECKS, "int_mode_parameters.py"), "--source", self.root,
                               "--allowlist", self.allowlist, *options], capture_output=True, text=True)

    def test_integers_named_as_modes_are_found_with_their_functions(self):
        self.assertEqual(self.found(), [
            ("SetMode", "int", "mode", 4),
            ("Draw", "int32_t", "renderFlags", 5),
            ("Draw", "unsigned int", "topology", 6),
            ("setEye", "uint8_t", "eye", 11),
            ("lambda", "int32_t", "kind", 16),
        ])

    def test_a_listed_parameter_passes_and_an_unlisted_one_fails(self):
        listed = textwrap.dedent("""\
            # header
            Runtime/Area/Modes.h SetMode mode  # a reason
            Runtime/Area/Modes.h Draw renderFlags
            Runtime/Area/Modes.h Draw topology
            Runtime/Area/Modes.h setEye eye
            """)
        result = self.run_check(listed)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertEqual(result.stdout.splitlines(), [
            "Runtime/Area/Modes.h:16: lambda(int32_t kind): an integer named as a mode, kind, flags, eye, dimension or "
            "topology; give it its enum, or list it with why it stays an integer in " + self.allowlist])
        result = self.run_check(listed + "Runtime/Area/Modes.h lambda kind\n")
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_a_line_the_tree_no_longer_has_fails_until_pruned(self):
        listed = textwrap.dedent("""\
            Runtime/Area/Modes.h SetMode mode  # a reason
            Runtime/Area/Modes.h SetMode mode  # listed twice, found once
            Runtime/Area/Modes.h Draw renderFlags
            Runtime/Area/Modes.h Draw topology
            Runtime/Area/Modes.h setEye eye
            Runtime/Area/Modes.h lambda kind
            Runtime/Area/Gone.h Gone mode
            """)
        result = self.run_check(listed)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), [
            "Runtime/Area/Gone.h Gone mode: listed once more than the tree has; drop the line (--prune)",
            "Runtime/Area/Modes.h SetMode mode: listed once more than the tree has; drop the line (--prune)"])
        self.assertEqual(self.run_check(listed, "--prune").returncode, 0)
        with open(self.allowlist, encoding="utf-8") as f:
            pruned = f.read()
        self.assertNotIn("Gone.h", pruned)
        self.assertEqual(pruned.count("SetMode mode"), 1)
        self.assertIn("# a reason", pruned, "the first of the repeated lines stays, with its reason")
        result = subprocess.run([sys.executable, os.path.join(CHECKS, "int_mode_parameters.py"), "--source", self.root,
                                 "--allowlist", self.allowlist], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
