#!/usr/bin/python3
"""Starts a program, waits for its first window that takes WM_DELETE_WINDOW, asks it to close
the way a window manager does, and ends with the program's exit status.

    close_window.py <program> [arguments...]
"""
import subprocess
import sys
import time

from Xlib import X, display, protocol


def find_closable(window, delete):
    # Windows come and go while the tree is walked (the program's start-up makes and drops
    # some): one that is gone by the time it is asked about has nothing to close.
    try:
        children = window.query_tree().children
    except Exception:
        return None
    for child in children:
        try:
            protocols = child.get_wm_protocols()
        except Exception:
            protocols = None
        if protocols and delete in protocols:
            return child
        found = find_closable(child, delete)
        if found is not None:
            return found
    return None


def main():
    program = subprocess.Popen(sys.argv[1:])
    screen = display.Display()
    wm_protocols = screen.intern_atom("WM_PROTOCOLS")
    wm_delete = screen.intern_atom("WM_DELETE_WINDOW")
    deadline = time.time() + 60
    window = None
    while window is None and program.poll() is None and time.time() < deadline:
        window = find_closable(screen.screen().root, wm_delete)
        if window is None:
            time.sleep(0.1)
    if window is None:
        if program.poll() is None:
            program.kill()
        print("close_window.py: no window to close", flush=True)
        return 3
    message = protocol.event.ClientMessage(window=window, client_type=wm_protocols, data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message)
    screen.flush()
    try:
        return program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        program.kill()
        print("close_window.py: the program did not close", flush=True)
        return 4


if __name__ == "__main__":
    sys.exit(main())
