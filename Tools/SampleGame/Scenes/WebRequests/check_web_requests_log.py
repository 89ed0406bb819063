#!/usr/bin/python3
"""Holds what the web-request scene logged to the files its server served and to what the
servers logged themselves.

    check_web_requests_log.py <SampleScene.json> <scene> <servers folder> <log> [<later log> ...]

<servers folder> is web_servers.py's run folder (servers.json: the base URL, the served folder,
nginx's JSON access log and the echo server's log). Each log after the first is a later run of the
scene on the same download cache, in their order. Each log must hold, for the scene:
  bodies     the texture's, text's and stream's SHA-256 and sizes are Python's of the served files,
             the texture's pixels pypng's decode of the PNG (RGBA, rows from the top);
  redirects  the text's final URL is the text file's with responseCode 200, and nginx logged the
             302 hop, the 307 hop and the final GET of that run in that order;
  post       the echo server saw, for the straight POST and the one through the 307 hop, the body's
             SHA-256, "Content-Type" "application/octet-stream", the scene's custom header,
             "X-Morix-Version" and a user agent beginning "MorixPlayer/";
  cache      the first run's bundle request made a connection that nginx logged, a later run's
             none (nginx logged no bundle request of it) and both loaded the material;
  streaming  the script handler's joined pieces are the served body, its content length came
             before the first piece, every piece in the one pre-allocated buffer;
  failures   the closed port gives isNetworkError and "Cannot connect to destination host", the
             aborted request "Request aborted".
nginx's log must show 127.0.0.1 alone as its client. The first failure ends the check with status
1 and a line naming the scene and what failed; the passed checks are printed.
"""

import hashlib
import json
import os
import re
import sys

import png

LINE = re.compile(r"^SampleGame: web request ([a-z0-9]+): url (\S*); responseCode (-?\d+); isNetworkError (True|False); "
                  r"isHttpError (True|False); error (.*); downloadedBytes (\d+); sha256 (\S+); contentType (.*)$", re.M)
CONNECT_ERROR = "Cannot connect to destination host"
ABORT_ERROR = "Request aborted"


class Failed(Exception):
    pass


def sha256_of_file(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def png_pixels_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        width, height, rows, _ = png.Reader(file=handle).asRGBA8()
        for row in rows:
            digest.update(bytes(row))
    return "%dx%d" % (width, height), digest.hexdigest()


def requests_of(text):
    """The scene's request lines: {label: {...}} (a label logged twice is refused)."""
    found = {}
    for match in LINE.finditer(text):
        label = match.group(1)
        if label in found:
            raise Failed("the request %s is logged twice" % label)
        found[label] = {"url": match.group(2), "code": int(match.group(3)), "network": match.group(4) == "True",
                        "http": match.group(5) == "True", "error": match.group(6), "bytes": int(match.group(7)),
                        "sha256": match.group(8), "type": match.group(9)}
    return found


def detail(text, label, pattern):
    match = re.search(r"^SampleGame: web request %s: %s$" % (label, pattern), text, re.M)
    if match is None:
        raise Failed("the log has no line \"web request %s: %s\"" % (label, pattern.replace("\\", "")))
    return match


def read_json_lines(path, what):
    if not os.path.exists(path):
        raise Failed("%s %s does not exist" % (what, path))
    entries = []
    with open(path, errors="replace") as handle:
        for number, line in enumerate(handle, 1):
            if line.strip():
                try:
                    entries.append(json.loads(line))
                except ValueError:
                    raise Failed("%s %s has a line %d that is not JSON" % (what, path, number))
    return entries


def runs_of_access_log(entries, count):
    """The access log's entries split into the runs, each beginning with its texture request."""
    runs = []
    for entry in entries:
        if entry.get("method") == "GET" and entry.get("uri") == "/pattern.png":
            runs.append([])
        if not runs:
            raise Failed("nginx logged %s %s before any run's texture request" % (entry.get("method"), entry.get("uri")))
        runs[-1].append(entry)
    if len(runs) != count:
        raise Failed("nginx logged %d runs of the scene's requests, not the %d logs given" % (len(runs), count))
    return runs


def check_bodies(text, requests, entry, root):
    web = entry["webRequests"]
    served = {"texture": web["texture"]["file"], "text": web["text"]["file"], "stream": web["stream"]["file"]}
    for label, name in served.items():
        path = os.path.join(root, name)
        request = requests[label]
        if request["sha256"] != sha256_of_file(path):
            raise Failed("the %s's body (SHA-256 %s) is not the served %s's (%s)" % (label, request["sha256"], name, sha256_of_file(path)))
        if request["bytes"] != os.path.getsize(path):
            raise Failed("the %s's downloadedBytes %d are not the served %s's %d bytes" % (label, request["bytes"], name, os.path.getsize(path)))
    size, pixels = png_pixels_sha256(os.path.join(root, web["texture"]["file"]))
    logged = detail(text, "texture", r"pixels (\S+) sha256 (\S+)")
    if logged.group(1) != size or logged.group(2) != pixels:
        raise Failed("the texture's pixels (%s, SHA-256 %s) are not pypng's decode of the served PNG (%s, %s)" %
                     (logged.group(1), logged.group(2), size, pixels))
    return "bodies: the texture, its pixels, the text and the stream equal the served files"


def check_redirects(requests, entry, base, access):
    web = entry["webRequests"]
    text = requests["text"]
    final = base + "/" + web["text"]["file"]
    if text["url"] != final or text["code"] != 200 or text["network"] or text["http"]:
        raise Failed("the text request ended at %s with responseCode %d, not at %s with 200" % (text["url"], text["code"], final))
    hops = [(e["method"], e["uri"], e["status"]) for e in access
            if e["uri"] in (web["redirects"]["first"], web["redirects"]["second"], "/" + web["text"]["file"])]
    wanted = [("GET", web["redirects"]["first"], 302), ("GET", web["redirects"]["second"], 307), ("GET", "/" + web["text"]["file"], 200)]
    if hops != wanted:
        raise Failed("nginx logged the text's hops %s, not the 302, the 307 and the final GET %s" % (hops, wanted))
    return "redirects: nginx logged the 302 and 307 hops and the final GET; the text request ended at %s with 200" % final


def check_post(text, requests, entry, echoes):
    post = entry["webRequests"]["post"]
    body = hashlib.sha256(post["body"].encode()).hexdigest()
    if len(echoes) != 2:
        raise Failed("the echo server saw %d POSTs of the run, not the straight one and the one through the 307 hop" % len(echoes))
    for label, seen in zip(("post", "post307"), echoes):
        request = requests[label]
        if request["code"] != 200 or request["url"].split("/", 3)[-1] != post["path"].lstrip("/"):
            raise Failed("the %s request ended at %s with responseCode %d" % (label, request["url"], request["code"]))
        if detail(text, label, r"body sha256 (\S+)").group(1) != body:
            raise Failed("the %s request's logged body is not the scene's" % label)
        headers = {name.lower(): value for name, value in seen["headers"].items()}
        problems = []
        if seen["sha256"] != body or seen["length"] != len(post["body"].encode()):
            problems.append("the body's SHA-256 %s (%d bytes), not %s" % (seen["sha256"], seen["length"], body))
        if headers.get("content-type") != "application/octet-stream":
            problems.append("Content-Type %r" % headers.get("content-type"))
        if headers.get(post["header"].lower()) != post["value"]:
            problems.append("%s %r" % (post["header"], headers.get(post["header"].lower())))
        if not headers.get("x-morix-version"):
            problems.append("no X-Morix-Version")
        if not headers.get("user-agent", "").startswith("MorixPlayer/"):
            problems.append("the user agent %r" % headers.get("user-agent"))
        if problems:
            raise Failed("the echo server saw the %s request with %s" % (label, "; ".join(problems)))
    return "post: the echo server saw the body, its type, the custom header, X-Morix-Version and the player's user agent, straight and through the 307 hop"


def check_cache(text, requests, entry, access, later):
    web = entry["webRequests"]
    bundle = detail(text, "bundle", r"material (.*); connected (True|False)")
    if bundle.group(1) != web["bundle"]["material"]:
        raise Failed("the bundle request loaded the material %r, not %r" % (bundle.group(1), web["bundle"]["material"]))
    asked = [e for e in access if e["uri"] == "/" + web["bundle"]["file"]]
    if later:
        if bundle.group(2) != "False" or asked or requests["bundle"]["code"] != 0:
            raise Failed("the later run's bundle request connected (nginx logged %d requests of it): the download cache did not serve it" % len(asked))
        return "cache: the later run took the bundle from the download cache without a connection and loaded %s" % bundle.group(1)
    if bundle.group(2) != "True" or len(asked) != 1 or asked[0]["status"] != 200:
        raise Failed("the first run's bundle request is not a connection nginx logged once with 200 (%s)" % asked)
    return "cache: the first run downloaded the bundle (nginx logged it) and loaded %s" % bundle.group(1)


def check_streaming(text, requests, entry):
    stream = entry["webRequests"]["stream"]
    logged = detail(text, "stream", r"pieces (\d+); largest (\d+); content length (-?\d+); length before the first piece (True|False); "
                                    r"same buffer (True|False); completed (True|False)")
    pieces, largest, length = int(logged.group(1)), int(logged.group(2)), int(logged.group(3))
    if length != stream["bytes"] or logged.group(4) != "True":
        raise Failed("the script handler's ReceiveContentLength gave %d %s the first piece, not %d before it" %
                     (length, "before" if logged.group(4) == "True" else "after", stream["bytes"]))
    if logged.group(5) != "True" or largest > stream["buffer"] or pieces * stream["buffer"] < stream["bytes"]:
        raise Failed("the script handler's %d pieces (the largest %d) were not all in its %d-byte buffer" % (pieces, largest, stream["buffer"]))
    if logged.group(6) != "True":
        raise Failed("the script handler's CompleteContent was not called")
    return "streaming: %d pieces in the %d-byte buffer join to the served body, its length announced first" % (pieces, stream["buffer"])


def check_failures(requests):
    closed, aborted = requests["closed"], requests["abort"]
    if not closed["network"] or closed["error"] != CONNECT_ERROR:
        raise Failed("the closed port's request gave isNetworkError %s and error %r, not True and %r" % (closed["network"], closed["error"], CONNECT_ERROR))
    if aborted["error"] != ABORT_ERROR:
        raise Failed("the aborted request gave the error %r, not %r" % (aborted["error"], ABORT_ERROR))
    return "failures: the closed port gave \"%s\", the abort \"%s\"" % (CONNECT_ERROR, ABORT_ERROR)


LABELS = ("texture", "text", "post", "post307", "bundle", "stream", "closed", "abort")


def check_run(text, entry, servers, access, echoes, later):
    if re.search(r"^SampleGame: web requests: done in \d+ ms$", text, re.M) is None:
        raise Failed("the log has no line of the scene's requests ending (\"web requests: done\")")
    requests = requests_of(text)
    missing = [label for label in LABELS if label not in requests]
    if missing:
        raise Failed("the log has no line of the requests %s" % ", ".join(missing))
    return [check_bodies(text, requests, entry, servers["root"]), check_redirects(requests, entry, servers["base"], access),
            check_post(text, requests, entry, echoes), check_cache(text, requests, entry, access, later),
            check_streaming(text, requests, entry), check_failures(requests)]


def check(scene_file, scene, folder, logs):
    with open(scene_file) as handle:
        description = json.load(handle)
    entry = next((e for e in description.get("scenes", []) if e["name"] == scene and "webRequests" in e), None)
    if entry is None:
        raise Failed("the scene file lists no scene %s with web requests" % scene)
    state = os.path.join(folder, "servers.json")
    if not os.path.exists(state):
        raise Failed("the servers' folder %s has no servers.json: the servers did not start" % folder)
    with open(state) as handle:
        servers = json.load(handle)
    access = read_json_lines(servers["accessLog"], "nginx's access log")
    strangers = sorted({e.get("client") for e in access if e.get("client") != "127.0.0.1"})
    if strangers:
        raise Failed("nginx's log shows clients other than 127.0.0.1: %s" % ", ".join(map(str, strangers)))
    echoes = read_json_lines(servers["echoLog"], "the echo server's log")
    access_runs = runs_of_access_log(access, len(logs))
    if len(echoes) != 2 * len(logs):
        raise Failed("the echo server saw %d POSTs, not two for each of the %d runs" % (len(echoes), len(logs)))
    lines = []
    for index, log in enumerate(logs):
        with open(log, errors="replace") as handle:
            text = handle.read()
        try:
            for line in check_run(text, entry, servers, access_runs[index], echoes[2 * index:2 * index + 2], index > 0):
                lines.append("run %d: %s" % (index + 1, line))
        except Failed as failure:
            raise Failed("run %d (%s): %s" % (index + 1, log, failure))
    return lines


def main(arguments):
    if len(arguments) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    scene_file, scene, folder = arguments[:3]
    try:
        lines = check(scene_file, scene, folder, arguments[3:])
    except Failed as failure:
        print("check_web_requests_log: %s: FAIL: %s" % (scene, failure), file=sys.stderr)
        return 1
    for line in lines:
        print("check_web_requests_log: %s: %s" % (scene, line))
    print("check_web_requests_log: %s: passed" % scene)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
