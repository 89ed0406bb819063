"""scripts/test's phase times over stand-in build and test tools (cmake, ctest and ninja scripts
first on the PATH, a build folder of the test's own): the times are printed at the end whether
the tests pass or fail, a failed phase is marked and its status is the script's, and a failed
build ends with its own phase's time.

Usage: test_script_tests.py"""

import os
import re
import stat
import subprocess
import tempfile
import textwrap
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPOSITORY, "scripts", "test")
RUN_SECONDS = 120

# Each tool ends with the status the test sets for it; cmake's configure step always passes.
TOOLS = {
    "cmake": """\
        #!/bin/sh
        [ "$1" = --build ] && { echo "cmake stand-in: build"; exit "${BUILD_STATUS:-0}"; }
        exit 0
        """,
    "ctest": """\
        #!/bin/sh
        echo "ctest stand-in: tests ran"
        exit "${CTEST_STATUS:-0}"
        """,
    "ninja": """\
        #!/bin/sh
        exit 0
        """,
}


def phase_lines(output):
    """The report's rows: (phase, mark) in order."""
    report = output.split("phase times (wall, CPU = user + system):\n", 1)
    if len(report) < 2:
        return None
    rows = []
    for line in report[1].splitlines():
        match = re.match(r"^  (\S.*?)\s+\d+:\d\d wall\s+\d+:\d\d CPU(?:  \((\w+)\))?$", line)
        if match:
            rows.append((match.group(1), match.group(2)))
    return rows


class TestScriptPhaseTimes(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="morix-test-script-")
        self.root = self.directory.name
        tools = os.path.join(self.root, "bin")
        os.makedirs(tools)
        for name, text in TOOLS.items():
            path = os.path.join(tools, name)
            with open(path, "w") as handle:
                handle.write(textwrap.dedent(text))
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        # The folder the stand-in cmake would have configured.
        os.makedirs(os.path.join(self.root, "build"))
        self.environment = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"],
                                MORIX_BUILD_DIR=os.path.join(self.root, "build"), MORIX_FUZZ_RUNS="0")
        self.environment.pop("MORIX_PHASE_TIMES", None)

    def tearDown(self):
        self.directory.cleanup()

    def run_script(self, **settings):
        environment = dict(self.environment, **settings)
        result = subprocess.run([SCRIPT], cwd=self.root, env=environment, capture_output=True, text=True, timeout=RUN_SECONDS)
        return result.returncode, result.stdout, result.stderr

    def test_every_phase_run_has_its_time_at_the_end(self):
        # (sanitizer, build status, ctest status, expected status, expected rows)
        cases = [
            ("thread", "0", "0", 0, [("configure+build", None), ("tests", None)]),
            ("thread", "0", "8", 8, [("configure+build", None), ("tests", "failed")]),
            # The address folder's low-priority benchmark build runs beside the failed tests.
            ("address", "0", "8", 8, [("configure+build", None), ("tests", "failed")]),
            ("thread", "1", "0", 1, [("configure+build", "failed")]),
        ]
        for sanitize, build, tests, expected, rows in cases:
            with self.subTest(sanitize=sanitize, build=build, tests=tests):
                status, output, errors = self.run_script(MORIX_SANITIZE=sanitize, BUILD_STATUS=build, CTEST_STATUS=tests)
                self.assertEqual(status, expected, output + errors)
                self.assertEqual(phase_lines(output), rows, output + errors)
                self.assertTrue(output.rstrip("\n").splitlines()[-1].startswith("  "), output)


if __name__ == "__main__":
    unittest.main()
