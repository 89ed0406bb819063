"""Fails when `git clang-format` would rewrite a line that the last commit changed, against its
first parent (a merge is checked for all it brings in). Passes with a note when the tree is not
a git checkout or the last commit has no parent here (its first commit, or a shallow clone of
one commit): there is then no change to check. git clang-format exits 0 whatever it finds, so a
printed diff is the failure.

Usage: last_commit_format.py --source <tree> [--clang-format-command git-clang-format]
Exit status 0 passed, 1 lines to format or a failed formatter, 77 skipped (no change to check).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def git_environment(source):
    """The environment of git and of the git calls git clang-format makes: the checkout is trusted
    whoever owns it (CI may run as another user than the clone's), no colour and no pager."""
    environment = dict(os.environ)
    settings = [("safe.directory", os.path.abspath(source)), ("color.ui", "never"), ("core.pager", "cat")]
    count = int(environment.get("GIT_CONFIG_COUNT", "0") or 0)
    for key, value in settings:
        environment["GIT_CONFIG_KEY_%d" % count] = key
        environment["GIT_CONFIG_VALUE_%d" % count] = value
        count += 1
    environment["GIT_CONFIG_COUNT"] = str(count)
    environment["GIT_PAGER"] = "cat"
    return environment


def git(source, environment, *arguments):
    return subprocess.run(["git", "-C", source] + list(arguments), capture_output=True, text=True, env=environment)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--clang-format-command", default="git-clang-format")
    arguments = parser.parse_args()
    source = arguments.source
    if shutil.which("git") is None:
        print("last_commit_format: skipped: git is not installed, so there is no last commit to check")
        return SKIPPED
    environment = git_environment(source)
    top = git(source, environment, "rev-parse", "--show-toplevel")
    if top.returncode != 0:
        print("last_commit_format: skipped: %s is not a git checkout (%s)" % (source, top.stderr.strip()))
        return SKIPPED
    top = top.stdout.strip()
    head = git(top, environment, "rev-parse", "--verify", "--quiet", "HEAD^{commit}").stdout.strip()
    if not head:
        print("last_commit_format: skipped: the checkout has no commit yet")
        return SKIPPED
    parent = git(top, environment, "rev-parse", "--verify", "--quiet", "HEAD^1^{commit}").stdout.strip()
    if not parent:
        shallow = git(top, environment, "rev-parse", "--is-shallow-repository").stdout.strip() == "true"
        print("last_commit_format: skipped: the last commit %s has no parent %s, so there is no change to check" %
              (head[:12], "in this shallow clone (fetch one more commit: git fetch --deepen=1)" if shallow else "(the first commit)"))
        return SKIPPED
    if shutil.which(arguments.clang_format_command) is None:
        print("last_commit_format: FAIL: %s is not installed (scripts/install-deps installs clang-format)" %
              arguments.clang_format_command)
        return 1
    # The two commits' change, formatted as committed: the working tree's own edits play no part.
    # The formatted files' objects go to a folder of the run's own, which reads the checkout's
    # objects as alternates: the checkout gets nothing written (it may be read-only).
    objects = git(top, environment, "rev-parse", "--path-format=absolute", "--git-path", "objects").stdout.strip()
    with tempfile.TemporaryDirectory(prefix="last-commit-format-") as scratch:
        environment["GIT_OBJECT_DIRECTORY"] = scratch
        environment["GIT_ALTERNATE_OBJECT_DIRECTORIES"] = objects
        result = subprocess.run([arguments.clang_format_command, "--diff", parent, head], cwd=top, capture_output=True, text=True,
                                env=environment)
    if result.returncode != 0:
        print(result.stdout + result.stderr, end="")
        print("last_commit_format: FAIL: git clang-format --diff %s %s failed with status %d" %
              (parent[:12], head[:12], result.returncode))
        return 1
    if "\ndiff --git " in "\n" + result.stdout:
        print(result.stdout, end="")
        files = [line.split(" b/", 1)[1] for line in result.stdout.splitlines() if line.startswith("diff --git ") and " b/" in line]
        print("last_commit_format: FAIL: the last commit %s changed lines that git clang-format rewrites (above) in %s; "
              "format them: git clang-format %s (with your own edits staged), then commit the result" %
              (head[:12], ", ".join(files), parent[:12]))
        return 1
    print("last_commit_format: the lines the last commit %s changed against %s are formatted" % (head[:12], parent[:12]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
