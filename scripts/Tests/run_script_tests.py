"""scripts/run over the sample game a build folder already holds (MORIX_RUN_PREBUILT=1), each run
in a build folder of its own (the game linked into it) with a home of its own: the headless run
that -nographics asks for, a log file the player cannot write, an interruption (of the game and
of the checks), the options -nographics refuses, a quality level stored by an earlier run, one
listed scene played alone (-sample-scene) and a name the list does not hold, -help, a drawn run
whose Box2D peer fails, a build folder it cannot write, a display that does not answer and a
Vulkan run without a session's runtime folder.

Usage: run_script_tests.py <folder holding the written SampleGame/>"""

import os
import select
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

    def test_help_prints_the_options_and_runs_nothing(self):
        for option in ("-help", "--help", "-h"):
            with self.subTest(option=option):
                status, output, errors = self.run_script([option])
                self.assertEqual(status, 0, output + errors)
                self.assertTrue(output.startswith("usage: scripts/run [options]\n"), output)
                for said in ("  -force-vulkan ", "  -nographics ", "  -sample-scene NAME ", "-quit-after-frames N, -screenshot PATH,",
                             "--disable-audio", "MORIX_RUN_PREBUILT=1"):
                    self.assertIn(said, output)
                self.assertEqual(errors, "")
                self.assertFalse(os.path.exists(os.path.join(self.root, "SampleGame.log")))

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

    def test_a_stored_quality_level_is_said_when_a_check_fails_and_not_played_in_a_drawn_run(self):
        # A script of the game stores quality level 2 "Medium" in the preferences of the run's
        # home, as "-screen-quality 2" does; every later start takes it.
        game = os.path.join(GAME_FOLDER, "SampleGame")
        stored = subprocess.run([game, "-batchmode", "-nographics", "-logfile", "-", "-sample-quality-level", "2"], cwd=self.root,
                                env=self.environment, capture_output=True, text=True, timeout=RUN_SECONDS)
        self.assertIn("SampleGame: quality level set to 2", stored.stdout, stored.stdout + stored.stderr)
        # A headless run (batch mode takes no level) that fails its checks says so in a line of
        # its own.
        status, output, errors = self.run_script(["-nographics", "-sample-quit-in-awake"])
        self.assertNotEqual(status, 0, output + errors)
        self.assertIn("The failed check ran under a stored setting: Quality level 2 \"Medium\" is the one the preferences keep",
                      errors)
        # A drawn run plays the level the checks hold it to, whatever is stored, and passes.
        self.environment["ASAN_OPTIONS"] = self.environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        status, output, errors = self.run_script(["-screenshot-frame", "2", "-quit-after-frames", "5"])
        self.assertEqual(status, 0, output + errors)
        self.assertIn("Quality level 5 \"Ultra\" from -screen-quality Ultra", output)
        self.assertIn("SampleGame: quality level 5", output)
        self.assertNotIn("The failed check ran under", errors)
        # The caller's own level takes the script's place; a failure under it says so.
        status, output, errors = self.run_script(["-screenshot-frame", "2", "-quit-after-frames", "5", "-screen-quality", "0",
                                                  "-sample-quit-in-awake"])
        self.assertNotEqual(status, 0, output + errors)
        self.assertIn("The failed check ran under a quality level the checks do not hold the game to (they hold it to \"Ultra\"): "
                      "Quality level 0 \"Very Low\" from -screen-quality 0", errors)

    def test_sample_scene_plays_and_checks_that_scene_alone(self):
        # The door scene, whose earlier screenshot (the door still open) is checked too.
        self.environment["ASAN_OPTIONS"] = self.environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        status, output, errors = self.run_script(["-sample-scene", "Occlusion", "-quit-after-frames", "12"])
        self.assertEqual(status, 0, output + errors)
        self.assertIn("SampleGame: loading the scene Occlusion at frame 1", output)
        self.assertNotIn("SampleGame: loading the scene Lights", output)
        self.assertIn("probes where the cubes behind the door are, drawn at frame 1", output)
        self.assertIn("probes where the cubes behind the door are, not drawn at frame 4", output)
        self.assertIn("check_screenshot: all 2 screenshots passed", output)
        self.assertIn("The sample game played the scene Occlusion alone, passed its checks, drew it and quit.", output)
        self.assertIn("Screenshot: " + os.path.join(self.root, "SampleGame-Occlusion-frame1.png"), output)
        # The path given is the stem of the scene's pictures: no picture of its own.
        self.assertFalse(os.path.exists(os.path.join(self.root, "SampleGame.png")))
        for refused, said in ((["-sample-scene"], "scripts/run: -sample-scene needs the name of a scene"),
                              (["-sample-scene", "Occlusion", "-screenshot-frame", "3"],
                               "scripts/run: -sample-scene checks the scene's own screenshots, taken at its frames: "
                               "leave out -screenshot-frame")):
            with self.subTest(refused=refused):
                status, output, errors = self.run_script(refused)
                self.assertEqual(status, 2, output + errors)
                self.assertIn(said, errors)
                self.assertEqual(output, "")

    def test_a_box2d_peer_that_does_not_run_fails_the_drawn_run_with_its_own_message(self):
        # The 2D scene's poses come from the peer alone: one that fails (here it says so and ends
        # with 1) ends the check there, before any picture is held to the player's own poses.
        peer = os.path.join(self.root, "Tools", "SampleGame", "Scenes", "Bodies2D", "Box2DScenePeer", "Box2DScenePeer")
        os.makedirs(os.path.dirname(peer))
        with open(peer, "w") as handle:
            handle.write("#!/bin/sh\necho 'Box2DScenePeer: broken on purpose' >&2\nexit 1\n")
        os.chmod(peer, 0o755)
        # Mesa's drivers keep blocks to the end of a drawn run: no leak check.
        self.environment["ASAN_OPTIONS"] = self.environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        # Scene 0's picture at frame 2, then the listed scenes, Physics2D last.
        status, output, errors = self.run_script(["-screenshot-frame", "2", "-quit-after-frames", "150"])
        self.assertEqual(status, 1, output + errors)
        self.assertIn("SampleGame: 2D body StackA: position ", output)
        self.assertIn("Box2DScenePeer: broken on purpose", errors)
        self.assertIn("The Box2D peer (" + peer + ") did not step the scene Physics2D: its poses cannot be checked", errors)
        self.assertNotIn("check_screenshot:", output)

    def test_a_scene_the_list_does_not_name_is_refused_before_anything_runs(self):
        listed = "Lights, Cascades, "
        for name, near in (("Nope", ""), ("movie", " (did you mean Movie?)"), ("Occlusoin", " (did you mean Occlusion?)")):
            with self.subTest(name=name):
                status, output, errors = self.run_script(["-sample-scene", name])
                self.assertEqual(status, 2, output + errors)
                self.assertEqual(output, "")
                self.assertEqual(errors.count("\n"), 1, errors)
                self.assertTrue(errors.startswith("scripts/run: -sample-scene " + name + ": the scene kinds' folders "
                                                  "(Tools/SampleGame/Scenes) list no scene of that name" + near + "; its scenes: "
                                                  + listed), errors)
                self.assertIn(", Movie\n", errors)
                self.assertFalse(os.path.exists(os.path.join(self.root, "SampleGame.log")))

    def test_a_build_folder_it_cannot_write_is_said_in_one_line(self):
        command = [SCRIPT, "-nographics", "-quit-after-frames", "5"]
        if os.geteuid() != 0:
            os.chmod(self.root, 0o555)
            self.addCleanup(os.chmod, self.root, 0o755)
        else:
            # Root writes whatever the modes say: the folder is mounted read-only in a mount
            # namespace of the run's own, where one can be made (a chroot may refuse it).
            probe = subprocess.run(["unshare", "-m", "true"], capture_output=True, text=True)
            if probe.returncode != 0:
                self.skipTest("no mount namespace can be made here: " + probe.stderr.strip())
            mount = "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" || exit 99; exec \"$@\""
            command = ["unshare", "-m", "sh", "-c", mount, self.root] + command
        result = subprocess.run(command, cwd=self.root, env=self.environment, capture_output=True, text=True, timeout=RUN_SECONDS)
        if result.returncode == 99:
            self.skipTest("no read-only mount can be made here: " + result.stderr.strip())
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr, "scripts/run: the build folder " + self.root + " is not writable: the run writes the game's log, "
                         "screenshots and sound there (MORIX_BUILD_DIR names another folder)\n")

    def test_an_interruption_while_the_checks_run_is_said_and_ends_them_quietly(self):
        # A Box2D peer that waits: the interruption reaches the run while the 2D scene's check runs
        # it, under check_scene_logs.py.
        peer = os.path.join(self.root, "Tools", "SampleGame", "Scenes", "Bodies2D", "Box2DScenePeer", "Box2DScenePeer")
        started = os.path.join(self.root, "peer.pid")
        os.makedirs(os.path.dirname(peer))
        with open(peer, "w") as handle:
            handle.write("#!/bin/sh\necho $$ >" + started + ".part && mv " + started + ".part " + started + "\nexec sleep 300\n")
        os.chmod(peer, 0o755)
        self.environment["ASAN_OPTIONS"] = self.environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        process = self.start(["-screenshot-frame", "2", "-quit-after-frames", "150"])
        deadline = time.monotonic() + RUN_SECONDS
        while time.monotonic() < deadline and not os.path.exists(started) and process.poll() is None:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(started), "the peer never ran")
        with open(started) as handle:
            peer_pid = int(handle.read())
        os.killpg(process.pid, signal.SIGINT)
        output, errors = process.communicate(timeout=RUN_SECONDS)
        self.assertEqual(process.returncode, 130, output + errors)
        self.assertTrue(errors.endswith("scripts/run: interrupted while checking the run; the checks did not finish\n"), errors)
        self.assertNotIn("Traceback", errors)
        self.assertNotIn("KeyboardInterrupt", errors)
        # The checker's whole group ended with it. The peer's end is waited for on a descriptor of
        # the process: ended, it is init's to reap, which may come seconds later.
        try:
            descriptor = os.pidfd_open(peer_pid)
        except ProcessLookupError:
            return
        try:
            poller = select.poll()
            poller.register(descriptor, select.POLLIN)
            ended = bool(poller.poll(5000))
        finally:
            os.close(descriptor)
        if not ended:
            os.kill(peer_pid, signal.SIGKILL)
            self.fail("the peer went on after the run ended")

    def test_a_display_that_does_not_answer_is_said_and_no_client_library_complains(self):
        # A display number no server holds (no socket, no lock file).
        number = next(n for n in range(99, 1000)
                      if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n))
        self.environment.pop("XDG_RUNTIME_DIR", None)
        self.environment.pop("WAYLAND_DISPLAY", None)
        self.environment["DISPLAY"] = ":%d" % number
        self.environment["ASAN_OPTIONS"] = self.environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        status, output, errors = self.run_script(["-screenshot-frame", "2", "-quit-after-frames", "5"])
        self.assertEqual(status, 0, output + errors)
        self.assertIn("The display DISPLAY=:%d does not answer: the window is drawn offscreen\n" % number, output)
        self.assertNotIn("XDG_RUNTIME_DIR", output + errors)

    def test_a_vulkan_run_without_a_session_folder_has_no_complaint_of_it(self):
        # Mesa's device selection layer asks Wayland's client library for the default device at
        # each instance the player makes.
        self.environment.pop("XDG_RUNTIME_DIR", None)
        self.environment.pop("WAYLAND_DISPLAY", None)
        self.environment["ASAN_OPTIONS"] = self.environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        status, output, errors = self.run_script(["-force-vulkan", "-screenshot-frame", "2", "-quit-after-frames", "5"])
        self.assertEqual(status, 0, output + errors)
        self.assertIn("Validation log: ", output)
        self.assertNotIn("XDG_RUNTIME_DIR", output + errors)


if __name__ == "__main__":
    GAME_FOLDER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
