#!/usr/bin/python3
"""The web-request scene's checkers against hand-made runs: a served folder written here (a PNG of
flat blocks by pypng, a text, a body), the servers' logs and the game's log of one or two runs as
they should read pass check_web_requests_log.py, and each breaks with its own named failure when
one thing in them is wrong (a body's hash, a redirect hop, the POST's headers, the later run's
connection for the bundle, the stream's order, a failure's text, a foreign client, a missing
line). web_servers.py starts nginx and the echo server on 127.0.0.1 and serves the folder, and
refuses a port already taken with its own line."""
import copy
import hashlib
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

import png

FOLDER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE_GAME = os.path.dirname(os.path.dirname(FOLDER))
sys.path.insert(0, SAMPLE_GAME)
sys.path.insert(0, FOLDER)
import check_web_requests_log as w  # noqa: E402
import sample_scene_kinds  # noqa: E402

DESCRIPTION = sample_scene_kinds.scene_file()
ENTRY = next(entry for entry in DESCRIPTION["scenes"] if "webRequests" in entry)
WEB = ENTRY["webRequests"]
BASE = "http://127.0.0.1:40001"
AGENT = "MorixPlayer/1.0.0f1 (000000000000) (MorixWebRequest/1.0, libcurl/7.51.0-DEV)"


def sha(data):
    return hashlib.sha256(data).hexdigest()


class Served:
    """A served folder of the scene's files, made here."""

    def __init__(self, root):
        self.root = root
        texture = WEB["texture"]
        size, columns = texture["size"], texture["columns"]
        rows = len(texture["blocks"]) // columns
        picture = []
        for y in range(size):
            row = []
            for x in range(size):
                row += texture["blocks"][(y * rows // size) * columns + x * columns // size]
            picture.append(row)
        with open(os.path.join(root, texture["file"]), "wb") as handle:
            png.Writer(size, size, greyscale=False).write(handle, picture)
        self.pixels = sha(b"".join(bytes(sum(([r, g, b, 255] for r, g, b in zip(row[0::3], row[1::3], row[2::3])), [])) for row in picture))
        self.files = {"texture": texture["file"], "text": WEB["text"]["file"], "stream": WEB["stream"]["file"]}
        with open(os.path.join(root, WEB["text"]["file"]), "wb") as handle:
            handle.write(b"".join(b"line %d of the text\n" % i for i in range(2000)))
        with open(os.path.join(root, WEB["stream"]["file"]), "wb") as handle:
            handle.write(bytes((i * 7919) % 251 for i in range(WEB["stream"]["bytes"])))

    def read(self, label):
        with open(os.path.join(self.root, self.files[label]), "rb") as handle:
            return handle.read()


def request_line(label, url, code=200, network=False, error="none", count=0, digest="none", content="application/octet-stream"):
    return ("SampleGame: web request %s: url %s; responseCode %d; isNetworkError %s; isHttpError False; error %s; "
            "downloadedBytes %d; sha256 %s; contentType %s" % (label, url, code, network, error, count, digest, content))


def run_log(served, later=False):
    """The lines of a run of the scene as the game logs them."""
    body = sha(WEB["post"]["body"].encode())
    stream = WEB["stream"]
    lines = ["SampleGame: web requests: server " + BASE]
    texture, text, streamed = served.read("texture"), served.read("text"), served.read("stream")
    lines.append(request_line("texture", BASE + "/" + WEB["texture"]["file"], count=len(texture), digest=sha(texture), content="image/png"))
    lines.append("SampleGame: web request texture: pixels %dx%d sha256 %s" % (WEB["texture"]["size"], WEB["texture"]["size"], served.pixels))
    lines.append(request_line("text", BASE + "/" + WEB["text"]["file"], count=len(text), digest=sha(text), content="text/plain"))
    for label in ("post", "post307"):
        lines.append(request_line(label, BASE + WEB["post"]["path"], count=400, digest="0" * 64, content="application/json"))
        lines.append("SampleGame: web request %s: body sha256 %s" % (label, body))
    lines.append(request_line("bundle", BASE + "/" + WEB["bundle"]["file"], code=0 if later else 200))
    lines.append("SampleGame: web request bundle: material %s; connected %s" % (WEB["bundle"]["material"], not later))
    lines.append(request_line("stream", BASE + "/" + stream["file"], count=len(streamed), digest=sha(streamed)))
    pieces = -(-stream["bytes"] // stream["buffer"])
    lines.append("SampleGame: web request stream: pieces %d; largest %d; content length %d; length before the first piece True; "
                 "same buffer True; completed True" % (pieces, stream["buffer"], stream["bytes"]))
    lines.append(request_line("closed", WEB["closed"], code=0, network=True, error=w.CONNECT_ERROR, digest=sha(b""), content="none"))
    lines.append(request_line("abort", BASE + WEB["slow"], network=True, error=w.ABORT_ERROR, count=16384))
    lines.append("SampleGame: web requests: done in 120 ms")
    return lines


def access_entries(later=False):
    def entry(method, uri, status):
        return {"client": "127.0.0.1", "method": method, "uri": uri, "status": status, "bytes": 100, "userAgent": AGENT,
                "morixVersion": "1.0.0f1"}
    entries = [entry("GET", "/" + WEB["texture"]["file"], 200), entry("GET", WEB["redirects"]["first"], 302),
               entry("GET", WEB["redirects"]["second"], 307), entry("GET", "/" + WEB["text"]["file"], 200),
               entry("POST", WEB["post"]["path"], 200), entry("POST", WEB["post"]["redirected"], 307), entry("POST", WEB["post"]["path"], 200)]
    if not later:
        entries.append(entry("GET", "/" + WEB["bundle"]["file"], 200))
    entries += [entry("GET", "/" + WEB["stream"]["file"], 200), entry("GET", WEB["slow"], 200)]
    return entries


def echo_entries():
    post = WEB["post"]
    body = post["body"].encode()
    headers = {"Host": "127.0.0.1", "User-Agent": AGENT, "X-Morix-Version": "1.0.0f1 (000000000000)",
               "Content-Type": "application/octet-stream", post["header"]: post["value"], "Content-Length": str(len(body))}
    return [{"method": "POST", "path": post["path"], "sha256": sha(body), "length": len(body), "headers": dict(headers)} for _ in range(2)]


class Run:
    """A hand-made run folder: the served files, the servers' state and logs, and the game's logs."""

    def __init__(self, folder, runs=2):
        self.folder = folder
        served = os.path.join(folder, "served")
        os.makedirs(served)
        self.served = Served(served)
        self.logs = [run_log(self.served, later=index > 0) for index in range(runs)]
        self.access = [access_entries(later=index > 0) for index in range(runs)]
        self.echoes = [echo_entries() for _ in range(runs)]

    def write(self):
        state = {"base": BASE, "root": self.served.root, "accessLog": os.path.join(self.folder, "access.log"),
                 "echoLog": os.path.join(self.folder, "echo.log")}
        with open(os.path.join(self.folder, "servers.json"), "w") as handle:
            json.dump(state, handle)
        with open(state["accessLog"], "w") as handle:
            handle.writelines(json.dumps(e) + "\n" for run in self.access for e in run)
        with open(state["echoLog"], "w") as handle:
            handle.writelines(json.dumps(e) + "\n" for run in self.echoes for e in run)
        paths = []
        for index, lines in enumerate(self.logs):
            path = os.path.join(self.folder, "run%d.log" % index)
            with open(path, "w") as handle:
                handle.write("\n".join(lines) + "\n")
            paths.append(path)
        return paths

    def check(self):
        logs = self.write()
        try:
            return True, w.check(scene_file(self.folder), ENTRY["name"], self.folder, logs)
        except w.Failed as failure:
            return False, str(failure)


def scene_file(folder):
    path = os.path.join(folder, "SampleScene.json")
    with open(path, "w") as handle:
        json.dump(DESCRIPTION, handle)
    return path


def replace_line(lines, start, change):
    for index, line in enumerate(lines):
        if line.startswith(start):
            lines[index] = change(line)
            return
    raise AssertionError("no line " + start)


class CheckWebRequestsLog(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.run = Run(self.temporary.name)

    def tearDown(self):
        self.temporary.cleanup()

    def assertFails(self, named):
        passed, text = self.run.check()
        self.assertFalse(passed, text)
        self.assertIn(named, text)

    def test_the_runs_as_they_should_read_pass(self):
        passed, lines = self.run.check()
        self.assertTrue(passed, lines)
        self.assertEqual(len(lines), 12)
        self.assertIn("run 2: cache: the later run took the bundle from the download cache without a connection", "\n".join(lines))

    def test_a_body_of_another_hash_fails_the_bodies(self):
        served = self.run.served
        with open(os.path.join(served.root, WEB["text"]["file"]), "ab") as handle:
            handle.write(b"!")
        self.assertFails("run 1 (")
        self.assertFails("the text's body (SHA-256 ")

    def test_pixels_other_than_the_decoded_pngs_fail(self):
        replace_line(self.run.logs[0], "SampleGame: web request texture: pixels", lambda line: line[:-1] + ("0" if line[-1] != "0" else "1"))
        self.assertFails("the texture's pixels (")

    def test_a_missing_hop_fails_the_redirects(self):
        self.run.access[1] = [e for e in self.run.access[1] if e["uri"] != WEB["redirects"]["second"]]
        self.assertFails("run 2 (")
        self.assertFails("not the 302, the 307 and the final GET")

    def test_the_post_without_the_version_header_or_the_players_agent_fails(self):
        for header, value, named in (("X-Morix-Version", None, "no X-Morix-Version"), ("User-Agent", "curl/7.88.1", "the user agent 'curl"),
                                     ("Content-Type", "text/plain", "Content-Type 'text/plain'"),
                                     (WEB["post"]["header"], None, WEB["post"]["header"] + " None")):
            with self.subTest(header=header):
                self.run = Run(tempfile.mkdtemp(dir=self.temporary.name))
                headers = self.run.echoes[0][1]["headers"]
                if value is None:
                    del headers[header]
                else:
                    headers[header] = value
                self.assertFails("the echo server saw the post307 request with " + named)

    def test_a_post_through_the_307_hop_that_lost_its_body_fails(self):
        self.run.echoes[1][1].update(sha256=sha(b""), length=0)
        self.assertFails("the echo server saw the post307 request with the body's SHA-256 " + sha(b""))

    def test_a_later_run_that_connected_for_the_bundle_fails_the_cache(self):
        self.run.access[1].insert(7, dict(self.run.access[0][7]))
        replace_line(self.run.logs[1], "SampleGame: web request bundle: material", lambda line: line.replace("connected False", "connected True"))
        self.assertFails("the later run's bundle request connected (nginx logged 1 requests of it)")

    def test_a_first_run_that_did_not_connect_fails_the_cache(self):
        self.run.access[0] = [e for e in self.run.access[0] if e["uri"] != "/" + WEB["bundle"]["file"]]
        self.assertFails("the first run's bundle request is not a connection nginx logged once")

    def test_a_stream_whose_length_came_after_its_first_piece_fails(self):
        replace_line(self.run.logs[0], "SampleGame: web request stream: pieces",
                     lambda line: line.replace("length before the first piece True", "length before the first piece False"))
        self.assertFails("ReceiveContentLength gave %d after the first piece" % WEB["stream"]["bytes"])

    def test_a_stream_short_of_its_last_piece_fails_the_bodies(self):
        streamed = self.run.served.read("stream")[:-WEB["stream"]["buffer"]]
        replace_line(self.run.logs[0], "SampleGame: web request stream: url", lambda line: request_line(
            "stream", BASE + "/" + WEB["stream"]["file"], count=len(streamed), digest=sha(streamed)))
        self.assertFails("the stream's body (SHA-256 %s)" % sha(streamed))

    def test_failures_of_other_texts_fail(self):
        replace_line(self.run.logs[0], "SampleGame: web request closed:", lambda line: line.replace(w.CONNECT_ERROR, "Unknown Error"))
        self.assertFails("the closed port's request gave isNetworkError True and error 'Unknown Error'")
        self.run = Run(tempfile.mkdtemp(dir=self.temporary.name))
        replace_line(self.run.logs[1], "SampleGame: web request abort:", lambda line: line.replace(w.ABORT_ERROR, "none"))
        self.assertFails("the aborted request gave the error 'none'")

    def test_another_client_in_nginxs_log_fails(self):
        self.run.access[0][2]["client"] = "10.0.0.7"
        self.assertFails("nginx's log shows clients other than 127.0.0.1: 10.0.0.7")

    def test_a_log_without_the_scenes_lines_fails(self):
        self.run.logs[0] = ["SampleGame: Awake"]
        self.assertFails("the log has no line of the scene's requests ending")
        self.run = Run(tempfile.mkdtemp(dir=self.temporary.name))
        self.run.logs[1] = [line for line in self.run.logs[1] if " request abort:" not in line]
        self.assertFails("the log has no line of the requests abort")

    def test_servers_that_did_not_start_fail(self):
        logs = self.run.write()
        os.remove(os.path.join(self.run.folder, "servers.json"))
        with self.assertRaises(w.Failed) as failed:
            w.check(scene_file(self.run.folder), ENTRY["name"], self.run.folder, logs)
        self.assertIn("has no servers.json: the servers did not start", str(failed.exception))


# A server that ends half a second after SIGTERM, child of a process that reaps it only once its
# standard input closes; the server's process id is the one line it prints.
UNREAPED_SERVER = """
import os, signal, sys, time
child = os.fork()
if child == 0:
    def end(*_):
        time.sleep(0.5)
        os._exit(0)
    signal.signal(signal.SIGTERM, end)
    print(os.getpid(), flush=True)
    while True:
        signal.pause()
sys.stdin.read()
os.waitpid(child, 0)
"""


@unittest.skipUnless(os.access("/usr/sbin/nginx", os.X_OK), "nginx is not installed (scripts/install-deps)")
class WebServers(unittest.TestCase):
    SCRIPT = os.path.join(FOLDER, "web_servers.py")

    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.served = os.path.join(self.temporary.name, "served")
        os.makedirs(self.served)
        Served(self.served)
        self.folder = os.path.join(self.temporary.name, "run")

    def tearDown(self):
        subprocess.run([sys.executable, self.SCRIPT, "stop", self.folder])
        self.temporary.cleanup()

    def test_the_servers_serve_the_folder_redirect_and_echo_on_127_0_0_1(self):
        started = subprocess.run([sys.executable, self.SCRIPT, "start", self.folder, self.served], capture_output=True, text=True, timeout=60)
        self.assertEqual(started.returncode, 0, started.stderr)
        base = started.stdout.strip()
        self.assertTrue(base.startswith("http://127.0.0.1:"), base)
        with open(os.path.join(self.served, WEB["text"]["file"]), "rb") as handle:
            text = handle.read()
        with urllib.request.urlopen(base + WEB["redirects"]["first"], timeout=30) as answer:
            self.assertEqual(answer.geturl(), base + "/" + WEB["text"]["file"])
            self.assertEqual(answer.read(), text)
        posted = urllib.request.Request(base + WEB["post"]["path"], data=b"posted", headers={"X-Probe": "1"})
        with urllib.request.urlopen(posted, timeout=30) as answer:
            seen = json.loads(answer.read())
        self.assertEqual(seen["sha256"], sha(b"posted"))
        self.assertEqual(seen["headers"]["X-Probe"], "1")
        # nginx logs a request once it has answered it: the last line may come a moment later.
        for _ in range(200):
            with open(os.path.join(self.folder, "access.log")) as handle:
                logged = [json.loads(line) for line in handle]
            if len(logged) >= 4:
                break
            time.sleep(0.05)
        self.assertEqual([(e["uri"], e["status"]) for e in logged],
                         [(WEB["redirects"]["first"], 302), (WEB["redirects"]["second"], 307), ("/" + WEB["text"]["file"], 200),
                          (WEB["post"]["path"], 200)])
        self.assertEqual({e["client"] for e in logged}, {"127.0.0.1"})
        subprocess.run([sys.executable, self.SCRIPT, "stop", self.folder], check=True)
        with socket.socket() as probe:
            self.assertNotEqual(probe.connect_ex(("127.0.0.1", int(base.rsplit(":", 1)[1]))), 0)

    def test_stop_returns_once_a_server_it_did_not_start_has_ended_though_not_yet_reaped(self):
        # A server an earlier call started is init's child, which may reap it seconds after its
        # end: here its parent holds it unreaped until the test lets go. The server takes half a
        # second to end on the request, so a stop that did not wait for the end returns with it
        # still running.
        holder = subprocess.Popen([sys.executable, "-c", UNREAPED_SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            pid = int(holder.stdout.readline())
            os.makedirs(self.folder)
            with open(os.path.join(self.folder, "servers.json"), "w") as handle:
                json.dump({"nginx": pid, "echo": None}, handle)
            subprocess.run([sys.executable, self.SCRIPT, "stop", self.folder], check=True, timeout=60)
            with open("/proc/%d/stat" % pid) as handle:
                state = handle.read().rsplit(")", 1)[1].split()[0]
            self.assertEqual(state, "Z", "the server has ended and waits for its parent")
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
            holder.stdout.close()

    def test_a_port_already_taken_is_refused_by_its_own_line(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            port = taken.getsockname()[1]
            started = subprocess.run([sys.executable, self.SCRIPT, "start", self.folder, self.served, "--port", str(port)],
                                     capture_output=True, text=True, timeout=60)
        self.assertEqual(started.returncode, 1)
        self.assertIn("cannot listen on 127.0.0.1:%d: the port is already taken" % port, started.stderr)

    def test_a_folder_the_builder_did_not_write_is_refused(self):
        started = subprocess.run([sys.executable, self.SCRIPT, "start", self.folder, os.path.join(self.temporary.name, "none")],
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(started.returncode, 1)
        self.assertIn("the builder wrote no served folder", started.stderr)


if __name__ == "__main__":
    unittest.main()
