"""scripts/run over the sample game a build folder already holds (MORIX_RUN_PREBUILT=1), each run
in a build folder of its own (the game linked into it) with a home of its own: the headless run
that -nographics asks for, a log file the player cannot write, an interruption, and the options
-nographics refuses.

Usage: run_script_tests.py <folder holding the written SampleGame/>"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPOSITORY, "scripts", "run")
GAME_FOLDER = None
# A child run's limit, well beyond what a headless run of a few frames takes.
RUN_SECONDS = 120


class RunScript(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="morix-run-")
        self.root = self.folder.name
        os.symlink(GAME_FOLDER, os.path.join(self.root, "SampleGame"))
        home = os.path.join(self.root, "home")
        os.makedirs(home)
        self.environment = dict(os.environ)
        self.environment.update({"MORIX_BUILD_DIR": self.root, "MORIX_RUN_PREBUILT": "1", "HOME": home,
                                 "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        for name in ("DISPLAY", "SDL_VIDEODRIVER"):
            self.environment.pop(name, None)

    def tearDown(self):
        self.folder.cleanup()

    def start(self, arguments):
        # A session of its own, so that an interruption can reach the script and the player as a
        # terminal's Ctrl-C reaches its foreground group.
        return subprocess.Popen([SCRIPT] + arguments, cwd=self.root, env=self.environment, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, start_new_session=True)

    def run_script(self, arguments):
        process = self.start(arguments)
        output, errors = process.communicate(timeout=RUN_SECONDS)
        return process.returncode, output, errors

    def test_nographics_runs_the_headless_checks(self):
        status, output, errors = self.run_script(["-nographics", "-quit-after-frames", "30"])
        self.assertEqual(status, 0, output + errors)
        self.assertIn("SampleGame: 30 frames, checks passed", output)
        self.assertIn("The sample game ran its frames headless, passed its checks and quit", output)
        self.assertNotIn("not in batch mode", output)
        self.assertFalse(os.path.exists(os.path.join(self.root, "SampleGame.png")))

    def test_nographics_refuses_what_needs_drawn_frames(self):
        for refused in (["-screenshot", "a.png"], ["-Force-Vulkan"], ["-sample-windowed"], ["-screenshot-frame", "3"]):
            with self.subTest(refused=refused):
                status, output, errors = self.run_script(["-nographics"] + refused)
                self.assertEqual(status, 2, output + errors)
                self.assertEqual(errors, "scripts/run: -nographics runs the game headless, drawing no frame: leave out -" +
                                 refused[0].lower().lstrip("-") + ", or -nographics to draw\n")
                self.assertEqual(output, "")

    def test_a_log_file_the_player_cannot_write_leaves_its_standard_output_to_check(self):
        path = "/proc/morix-no-such-folder/x.log"
        status, output, errors = self.run_script(["-nographics", "-quit-after-frames", "5", "-logfile", path])
        self.assertEqual(status, 0, output + errors)
        self.assertIn("Unable to open the log file " + path, errors)
        self.assertIn("scripts/run: no log was written to " + path + ": the player's standard output is the log checked", errors)
        self.assertNotIn("cat:", errors)
        self.assertIn("SampleGame: 5 frames, checks passed", output)
        self.assertIn("The sample game ran its frames headless, passed its checks and quit", output)

    def test_an_interruption_is_said_and_ends_with_130(self):
        # Frames until something else quits: here the interruption, once the game is awake.
        process = self.start(["-nographics", "-quit-after-frames", "0"])
        log = os.path.join(self.root, "SampleGame.log")
        deadline = time.monotonic() + RUN_SECONDS
        while time.monotonic() < deadline:
            if os.path.exists(log):
                with open(log, errors="replace") as text:
                    if "SampleGame: Awake" in text.read():
                        break
            time.sleep(0.05)
        os.killpg(process.pid, signal.SIGINT)
        output, errors = process.communicate(timeout=RUN_SECONDS)
        self.assertEqual(process.returncode, 130, output + errors)
        self.assertIn("scripts/run: interrupted; the player ended with status ", errors)
        self.assertNotIn("has no \"checks passed\" line", errors)


if __name__ == "__main__":
    GAME_FOLDER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
