"""scripts/soak's verdict on a game that logs no new frame, over a stand-in game (a Python program
in a build folder of its own, MORIX_SOAK_PREBUILT=1) that logs a frame every 0.2 s as the
player's -sample-frame-log does, and quits on SIGTERM with its "OnApplicationQuit" line: a game
that stops logging while the machine runs fails as hung, naming the frame it stopped at; a
game stopped together with the reference process on its processors (SIGSTOP, as a stall of the
whole machine holds both back) is waited for, said as a stall, and passes once both go on.

Usage: soak_script_tests.py"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPOSITORY, "scripts", "soak")
# A soak's limit, well beyond the few seconds of samples each test asks for.
RUN_SECONDS = 120

# The stand-in game: -logfile PATH; MORIX_FAKE_GAME_HANG_AFTER=N stops logging after N frames and
# keeps running.
STAND_IN = r'''#!/usr/bin/python3
import os, signal, sys, time
log = open(sys.argv[sys.argv.index("-logfile") + 1], "a", buffering=1)
hang_after = int(os.environ.get("MORIX_FAKE_GAME_HANG_AFTER", "0"))
frame = 0
def quit(*_):
    log.write("SampleGame: OnApplicationQuit after %d frames\n" % frame)
    sys.exit(0)
signal.signal(signal.SIGTERM, quit)
log.write("SampleGame: the 1 listed scenes ran\n")
while True:
    time.sleep(0.2)
    if hang_after and frame >= hang_after:
        continue
    frame += 10
    log.write("SampleGame: frame %d at %d s\n" % (frame, int(time.monotonic())))
'''


def session_processes(session):
    """The processes of the session: (pid, command line) pairs."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as handle:
                fields = handle.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % name, "rb") as handle:
                command = handle.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if int(fields[3]) == session:
            found.append((int(name), command))
    return found


class SoakScript(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="morix-soak-")
        self.root = self.folder.name
        os.makedirs(os.path.join(self.root, "SampleGame"))
        self.game = os.path.join(self.root, "SampleGame", "SampleGame")
        with open(self.game, "w") as handle:
            handle.write(STAND_IN)
        os.chmod(self.game, 0o755)
        self.started = []
        self.environment = dict(os.environ)
        # The stand-in plays no network: the soak's transport pair (run_pair.sh has its own tests) is left out.
        self.environment.update({"MORIX_BUILD_DIR": self.root, "MORIX_SOAK_PREBUILT": "1", "MORIX_SOAK_SAMPLE_SECONDS": "2",
                                 "MORIX_SOAK_TRANSPORT": "0"})

    def tearDown(self):
        # Whatever of a soak's session is left (a failed test's soak) is ended.
        for process in self.started:
            for pid, _ in session_processes(process.pid):
                try:
                    os.kill(pid, signal.SIGCONT)
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            if process.poll() is None:
                process.wait()
            process.stdout.close()
            process.stderr.close()
        self.folder.cleanup()

    def start(self, minutes, extra=None):
        environment = dict(self.environment, **(extra or {}))
        # A session of its own, whose processes the test can find and stop.
        process = subprocess.Popen([SCRIPT, str(minutes), "-screenshot"], cwd=self.root, env=environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.started.append(process)
        return process

    def finish(self, process):
        try:
            output, errors = process.communicate(timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, errors = process.communicate()
            self.fail("the soak ran past %d s:\n%s%s" % (RUN_SECONDS, output, errors))
        return process.returncode, output, errors

    def test_a_game_that_stops_logging_frames_while_the_machine_runs_fails_as_hung(self):
        status, output, errors = self.finish(self.start(8, {"MORIX_FAKE_GAME_HANG_AFTER": "30"}))
        self.assertEqual(status, 1, output + errors)
        self.assertIn("soak: FAILED: no frame since frame 30 (minute ", errors)
        self.assertIn(") while a reference process on the game's processors ran for ", errors)
        self.assertNotIn("the machine stalled", output)

    def test_a_stall_of_the_game_and_the_reference_is_waited_out_and_the_soak_passes(self):
        process = self.start(8)
        # Both the game and the reference once they are up, then stopped for three samples.
        deadline = time.monotonic() + 30
        game = reference = None
        while time.monotonic() < deadline and (game is None or reference is None):
            for pid, command in session_processes(process.pid):
                if self.game in command:
                    game = pid
                elif "reference.ms" in command:
                    reference = pid
            time.sleep(0.1)
        self.assertIsNotNone(game, "the stand-in game did not start")
        self.assertIsNotNone(reference, "the reference process did not start")
        time.sleep(3)
        try:
            for pid in (game, reference):
                os.kill(pid, signal.SIGSTOP)
            time.sleep(6)
        finally:
            # Both go on, also when the soak has failed meanwhile (its output says why).
            for pid in (game, reference):
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
        status, output, errors = self.finish(process)
        self.assertEqual(status, 0, output + errors)
        self.assertIn("of the 2 s since: the machine stalled; waiting", output)
        self.assertIn("of the 4 s since: the machine stalled; waiting", output)
        self.assertIn("soak: passed: 8 minutes, ", output)
        self.assertEqual(errors, "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
