"""The last commit's format check over small git trees that use the tree's own .clang-format: an
unformatted C++ line of the last commit fails and is named, a change that also holds C# and JSON
is checked for its C++ only, edits not committed play no part, and a checkout without a change to
check (one commit, a shallow clone of one, no checkout at all) is skipped, not failed."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TREE = os.path.dirname(os.path.dirname(CHECKS))
SKIPPED = 77

FORMATTED = "int Twice(int value)\n{\n    int twice = value * 2;\n    return twice;\n}\n"
UNFORMATTED = "int Twice( int value ) {\n  int twice = value*2;\n  return twice; }\n"
# clang-format's own C# layout would join these lines; the tree's C# keeps its own layout.
CSHARP = "class Holder\n{\n    int Count()\n    {\n        lock (s_Lock)\n            return s_Count;\n    }\n}\n"
JSON = '{"scenes": [ {"name":"A"} ]}\n'


@unittest.skipUnless(shutil.which("git") and shutil.which("git-clang-format"), "needs git and clang-format")
class LastCommitFormatTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.directory.name, "tree")
        os.makedirs(self.root)
        self.git("init", "-q")
        shutil.copy(os.path.join(TREE, ".clang-format"), os.path.join(self.root, ".clang-format"))

    def tearDown(self):
        self.directory.cleanup()

    def git(self, *arguments, cwd=None):
        environment = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t")
        subprocess.run(["git"] + list(arguments), cwd=cwd or self.root, check=True, capture_output=True, env=environment)

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def commit(self, files, message="change"):
        for relative, text in files.items():
            self.write(relative, text)
        self.git("add", "-A")
        self.git("commit", "-q", "-m", message)

    def run_check(self, source=None):
        return subprocess.run([sys.executable, os.path.join(CHECKS, "last_commit_format.py"), "--source", source or self.root],
                              capture_output=True, text=True, timeout=120)

    def test_the_last_commits_lines_decide(self):
        # (the last commit's C++, its other files, expected status, file named in the failure)
        cases = [
            (FORMATTED, {}, 0, None),
            (UNFORMATTED, {}, 1, "Area/Twice.cpp"),
            (FORMATTED, {"Managed/Holder.cs": CSHARP, "Tools/Scene.json": JSON}, 0, None),
            (UNFORMATTED, {"Managed/Holder.cs": CSHARP, "Tools/Scene.json": JSON}, 1, "Area/Twice.cpp"),
        ]
        for text, others, expected, named in cases:
            with self.subTest(text=text, others=sorted(others)):
                self.commit({"Area/Twice.cpp": "int Once();\n", "Managed/Holder.cs": "class Holder {}\n", "Tools/Scene.json": "{}\n"},
                            "base")
                self.commit(dict(others, **{"Area/Twice.cpp": text}))
                result = self.run_check()
                self.assertEqual(result.returncode, expected, result.stdout + result.stderr)
                if named:
                    self.assertIn("FAIL", result.stdout)
                    self.assertIn("in %s;" % named, result.stdout)
                    self.assertNotIn("Holder.cs", result.stdout.split("FAIL")[1])
                    self.assertIn("+    int twice = value * 2;", result.stdout)

    def test_the_checkout_gets_no_object_written(self):
        self.commit({"Area/Twice.cpp": "int Once();\n"}, "base")
        self.commit({"Area/Twice.cpp": UNFORMATTED})
        objects = subprocess.run(["git", "count-objects", "-v"], cwd=self.root, capture_output=True, text=True).stdout
        self.assertEqual(self.run_check().returncode, 1)
        self.assertEqual(subprocess.run(["git", "count-objects", "-v"], cwd=self.root, capture_output=True, text=True).stdout, objects)

    def test_a_format_fault_of_an_earlier_commit_is_not_the_last_ones(self):
        self.commit({"Area/Twice.cpp": UNFORMATTED}, "base")
        self.commit({"Area/Other.cpp": FORMATTED})
        self.assertEqual(self.run_check().returncode, 0)

    def test_edits_not_committed_play_no_part(self):
        self.commit({"Area/Twice.cpp": "int Once();\n"}, "base")
        self.commit({"Area/Twice.cpp": FORMATTED})
        self.write("Area/Twice.cpp", UNFORMATTED)
        self.write("Area/New.cpp", UNFORMATTED)
        self.assertEqual(self.run_check().returncode, 0)

    def test_no_change_to_check_is_a_skip(self):
        self.commit({"Area/Twice.cpp": UNFORMATTED}, "first")
        result = self.run_check()
        self.assertEqual(result.returncode, SKIPPED, result.stdout)
        self.assertIn("has no parent (the first commit)", result.stdout)

        self.commit({"Area/Twice.cpp": UNFORMATTED + "\n"}, "second")
        shallow = os.path.join(self.directory.name, "shallow")
        self.git("clone", "-q", "--depth", "1", "file://" + self.root, shallow, cwd=self.directory.name)
        result = self.run_check(shallow)
        self.assertEqual(result.returncode, SKIPPED, result.stdout)
        self.assertIn("in this shallow clone", result.stdout)

        plain = os.path.join(self.directory.name, "plain")
        os.makedirs(plain)
        result = self.run_check(plain)
        self.assertEqual(result.returncode, SKIPPED, result.stdout)
        self.assertIn("is not a git checkout", result.stdout)


if __name__ == "__main__":
    unittest.main()
