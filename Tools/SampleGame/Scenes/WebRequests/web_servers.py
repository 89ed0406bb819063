#!/usr/bin/python3
"""Starts and stops the web-request scene's servers on 127.0.0.1: the echo server
(echo_server.py) and Debian's nginx with this folder's nginx.conf.in, serving the folder the
builder wrote.

    web_servers.py start <run folder> <served folder> [--port N]
    web_servers.py stop <run folder>

start writes <run folder>/nginx.conf and <run folder>/servers.json (the base URL, the two
processes, the logs and the served folder), prints the base URL and ends with status 0 once both
servers answer. nginx listens on a port that was free a moment ago (or on N): a server that does
not start, or a port already taken, ends it with status 1 and a line that says which, after
stopping whatever it started; it never tries another host. stop ends both processes.
"""

import json
import os
import select
import signal
import socket
import subprocess
import sys
import time

FOLDER = os.path.dirname(os.path.abspath(__file__))
NGINX = "/usr/sbin/nginx"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def answers(port):
    with socket.socket() as probe:
        probe.settimeout(0.5)
        return probe.connect_ex(("127.0.0.1", port)) == 0


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def ended_within(pid, seconds):
    """True once the process has ended, within the seconds given. Its end is waited for on a
    descriptor of the process, which reports the end itself: a server that a call before this one
    started is not ours, and once ended it stays in the process table until init reaps it, which
    on some machines comes seconds later."""
    try:
        descriptor = os.pidfd_open(pid)
    except ProcessLookupError:
        return True
    except OSError:
        # No process descriptors (a kernel before 5.3): looked for every 50 ms.
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                finished, _ = os.waitpid(pid, os.WNOHANG)
                if finished == pid:
                    return True
            except ChildProcessError:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    return True
            time.sleep(0.05)
        return False
    try:
        poller = select.poll()
        poller.register(descriptor, select.POLLIN)
        return bool(poller.poll(int(seconds * 1000)))
    finally:
        os.close(descriptor)


def stop_process(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except (ProcessLookupError, TypeError):
        return
    if not ended_within(pid, 10):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        ended_within(pid, 10)
    # Ours (a start that failed): reaped.
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


def failed(message, *pids):
    for pid in pids:
        stop_process(pid)
    print("web_servers: " + message, file=sys.stderr)
    return 1


def start(run, served, port):
    os.makedirs(run, exist_ok=True)
    for name in ("access.log", "error.log", "echo.log", "echo.port", "echo.output", "servers.json"):
        if os.path.exists(os.path.join(run, name)):
            os.remove(os.path.join(run, name))
    if not os.access(NGINX, os.X_OK):
        return failed("the web-request scene's server cannot start: %s is missing (scripts/install-deps installs nginx-light)" % NGINX)
    if not os.path.isdir(served):
        return failed("the web-request scene's server cannot start: the builder wrote no served folder %s" % served)
    port_file = os.path.join(run, "echo.port")
    echo_log = os.path.join(run, "echo.log")
    # Neither server keeps the caller's output open: a caller that reads it to its end returns.
    with open(os.path.join(run, "echo.output"), "w") as output:
        echo = subprocess.Popen([sys.executable, os.path.join(FOLDER, "echo_server.py"), port_file, echo_log],
                                stdin=subprocess.DEVNULL, stdout=output, stderr=output, start_new_session=True)
    if not wait_for(lambda: os.path.exists(port_file) or echo.poll() is not None, 20) or echo.poll() is not None:
        return failed("the web-request scene's echo server did not start", echo.pid)
    with open(port_file) as handle:
        echo_port = int(handle.read())
    if port is None:
        port = free_port()
    elif answers(port):
        return failed("the web-request scene's server cannot listen on 127.0.0.1:%d: the port is already taken" % port, echo.pid)
    with open(os.path.join(FOLDER, "nginx.conf.in")) as handle:
        config = handle.read()
    for name, value in (("FOLDER", run), ("ROOT", os.path.abspath(served)), ("PORT", str(port)), ("ECHO_PORT", str(echo_port))):
        config = config.replace("@%s@" % name, value)
    config_file = os.path.join(run, "nginx.conf")
    with open(config_file, "w") as handle:
        handle.write(config)
    error_log = os.path.join(run, "error.log")
    nginx = subprocess.Popen([NGINX, "-e", error_log, "-p", run, "-c", config_file], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    if not wait_for(lambda: answers(port) or nginx.poll() is not None, 20) or nginx.poll() is not None:
        why = ""
        if os.path.exists(error_log):
            with open(error_log, errors="replace") as handle:
                lines = [line.strip() for line in handle if "[emerg]" in line]
            why = ": " + lines[-1] if lines else ""
            if "Address already in use" in why:
                return failed("the web-request scene's server cannot listen on 127.0.0.1:%d: the port is already taken%s" % (port, why),
                              nginx.pid, echo.pid)
        return failed("the web-request scene's server (nginx) did not start%s" % why, nginx.pid, echo.pid)
    base = "http://127.0.0.1:%d" % port
    state = {"base": base, "port": port, "echoPort": echo_port, "nginx": nginx.pid, "echo": echo.pid, "root": os.path.abspath(served),
             "accessLog": os.path.join(run, "access.log"), "echoLog": echo_log}
    with open(os.path.join(run, "servers.json"), "w") as handle:
        json.dump(state, handle)
    print(base)
    return 0


def stop(run):
    path = os.path.join(run, "servers.json")
    if not os.path.exists(path):
        return 0
    with open(path) as handle:
        state = json.load(handle)
    stop_process(state.get("nginx"))
    stop_process(state.get("echo"))
    return 0


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "start":
        port = None
        if len(arguments) == 5 and arguments[3] == "--port":
            port = int(arguments[4])
        elif len(arguments) != 3:
            return failed("usage: web_servers.py start <run folder> <served folder> [--port N]")
        return start(os.path.abspath(arguments[1]), arguments[2], port)
    if len(arguments) == 2 and arguments[0] == "stop":
        return stop(os.path.abspath(arguments[1]))
    return failed("usage: web_servers.py start <run folder> <served folder> [--port N] | stop <run folder>")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
