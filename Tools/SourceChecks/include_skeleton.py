#!/usr/bin/python3
"""A copy of the tree's C and C++ files that keeps only their #include lines, made into a git
checkout of its own, so that a drawing of the whole house from its includes reads 1-2% of the
characters. Left out: every file that is not C or C++ (.h .hh .hpp .c .cc .cpp .cxx .inc), the
files under Tests/, Fixtures/ and Fuzz/ folders, every line that is not an #include (so calls
and definitions; the tree's C files are all test fixtures), and the generated files of the build
folder (an include of one points nowhere). It prints what it kept and what it left out.

  include_skeleton.py --source <root> --out <new folder> [--folders Foundation PlatformLayers ...]
"""

import argparse
import os
import re
import subprocess
import sys

SOURCE = re.compile(r"\.(h|hh|hpp|c|cc|cpp|cxx|inc)$")
TEST_PATH = re.compile(r"(^|/)(Tests|Fixtures|Fuzz)/")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"][^">]+[">]')


def tracked_files(root, folders):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", *folders], capture_output=True, check=True)
    return [name for name in listed.stdout.decode().split("\0") if name]


def write_skeleton(root, out, folders):
    """Writes the include lines of each kept file under out; answers (kept, tests left out,
    other files left out, characters written)."""
    kept = tests = others = characters = 0
    for name in tracked_files(root, folders):
        if not SOURCE.search(name):
            others += 1
            continue
        if TEST_PATH.search(name):
            tests += 1
            continue
        with open(os.path.join(root, name), errors="replace") as f:
            text = "".join(line for line in f if INCLUDE.match(line))
        target = os.path.join(out, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w") as f:
            f.write(text)
        kept += 1
        characters += len(text)
    return kept, tests, others, characters


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--folders", nargs="+", default=["Foundation", "PlatformLayers", "Runtime", "Modules", "Player"])
    args = parser.parse_args()
    if os.path.exists(args.out):
        print(f"include_skeleton: {args.out} exists; give a new folder", file=sys.stderr)
        return 2
    os.makedirs(args.out)
    kept, tests, others, characters = write_skeleton(args.source, args.out, args.folders)
    git = ["git", "-C", args.out, "-c", "user.name=skeleton", "-c", "user.email=skeleton@localhost"]
    subprocess.run(git + ["init", "-q"], check=True)
    subprocess.run(git + ["add", "-A"], check=True)
    subprocess.run(git + ["commit", "-q", "--allow-empty", "-m", "include skeleton"], check=True)
    print(f"include_skeleton: {kept} C/C++ files kept as their includes ({characters} characters); "
          f"left out: {tests} files under Tests/, Fixtures/ or Fuzz/, {others} files that are not C/C++")
    return 0


if __name__ == "__main__":
    sys.exit(main())
