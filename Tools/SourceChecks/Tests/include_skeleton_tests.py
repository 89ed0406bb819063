"""The include skeleton over a small checkout: each kept file holds exactly its include lines in
order, test, fixture and fuzz files and non-C++ files are left out, an untracked file is not
read, and the copy is a checkout of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class IncludeSkeletonTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.directory.name, "tree")
        self.out = os.path.join(self.directory.name, "skeleton")
        os.makedirs(self.root)

    def tearDown(self):
        self.directory.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def commit(self):
        git = ["git", "-C", self.root, "-c", "user.name=t", "-c", "user.email=t@localhost"]
        subprocess.run(git + ["init", "-q"], check=True)
        subprocess.run(git + ["add", "-A"], check=True)
        subprocess.run(git + ["commit", "-q", "-m", "tree"], check=True)

    def run_tool(self, *folders):
        extra = ["--folders", *folders] if folders else []
        return subprocess.run([sys.executable, os.path.join(CHECKS, "include_skeleton.py"), "--source", self.root, "--out", self.out, *extra],
                              capture_output=True, text=True, timeout=60)

    def read(self, relative):
        with open(os.path.join(self.out, relative)) as f:
            return f.read()

    def test_kept_files_hold_their_includes_alone_in_order(self):
        self.write("Runtime/A/A.cpp", '#include "Runtime/A/A.h"\n\n#include <vector>\n  #  include "Modules/B/B.h"\n'
                   'int f() { return 1; } // #include "not/this.h"\n#define X 1\n')
        self.write("Runtime/A/A.h", "#pragma once\nstruct A {};\n")
        self.write("Modules/B/B.inc", '#include "Foundation/C.h"\nROW(1)\n')
        self.commit()
        result = self.run_tool("Runtime", "Modules")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("Runtime/A/A.cpp"), '#include "Runtime/A/A.h"\n#include <vector>\n  #  include "Modules/B/B.h"\n')
        self.assertEqual(self.read("Runtime/A/A.h"), "")
        self.assertEqual(self.read("Modules/B/B.inc"), '#include "Foundation/C.h"\n')
        self.assertIn("3 C/C++ files kept", result.stdout)

    def test_tests_fixtures_fuzz_other_files_and_untracked_files_are_left_out(self):
        self.write("Runtime/A/A.cpp", '#include "Runtime/A/A.h"\n')
        self.write("Runtime/A/Tests/ATests.cpp", '#include "Player/P.h"\n')
        self.write("Runtime/A/Tests/Fixtures/Plugin.c", '#include <stdio.h>\n')
        self.write("Modules/B/Fuzz/BFuzz.cpp", '#include "Player/P.h"\n')
        self.write("Modules/B/README.md", "# B\n")
        self.write("Modules/B/b_model.py", "import os\n")
        self.commit()
        self.write("Runtime/A/Untracked.cpp", '#include "Player/P.h"\n')
        result = self.run_tool("Runtime", "Modules")
        self.assertEqual(result.returncode, 0, result.stderr)
        listed = subprocess.run(["git", "-C", self.out, "ls-files"], capture_output=True, text=True, check=True).stdout.split()
        self.assertEqual(listed, ["Runtime/A/A.cpp"])
        self.assertIn("left out: 3 files under Tests/, Fixtures/ or Fuzz/, 2 files that are not C/C++", result.stdout)

    def test_folders_outside_the_list_are_not_read_and_an_existing_out_is_refused(self):
        self.write("Runtime/A/A.cpp", '#include "Runtime/A/A.h"\n')
        self.write("Tools/T/T.cpp", '#include "Runtime/A/A.h"\n')
        self.commit()
        self.assertEqual(self.run_tool("Runtime").returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.out, "Tools")))
        refused = self.run_tool("Runtime")
        self.assertEqual(refused.returncode, 2)
        self.assertIn("exists", refused.stderr)


if __name__ == "__main__":
    unittest.main()
