#!/usr/bin/python3
"""Checks that a run of the sample game drew through the Vulkan device, with the validation
layer silent.

    check_vulkan_log.py <game log> <validation log> <width> <height>

The game's log must hold, in this order, the probe's "Vulkan detection: 2", the forced device's
"Forcing GfxDevice: Vulkan", the device's "Vulkan renderer=[...] id=[...]" line and the swap
chain's "InitializeOrResetSwapChain <width>x<height> samples=1". A forced Vulkan device that
cannot be made falls back to the build's list, and so to OpenGL, where the game would pass its
checks on the wrong device: a log with the OpenGL device's creation line fails, as does one
with a "Vulkan error " line of the device's result checks. The validation log must exist (the
layer writes it when the instance is made, so a missing one means the layer was not loaded)
and hold no "Validation Error" or "SYNC-HAZARD" line. Prints each fault and then
"check_vulkan_log: passed" or "check_vulkan_log: failed"; the status is 0 when it passed.
"""
import os
import re
import sys


def faults(log_path, validation_path, width, height):
    found = []
    try:
        with open(log_path, encoding="utf-8", errors="replace") as log:
            lines = log.read().splitlines()
    except OSError as error:
        return ["cannot read the game's log %s: %s" % (log_path, error.strerror)]
    required = [
        ("Vulkan detection: 2", lambda line: line == "Vulkan detection: 2"),
        ("Forcing GfxDevice: Vulkan", lambda line: line == "Forcing GfxDevice: Vulkan"),
        ("Vulkan renderer=[...] id=[...]", lambda line: re.fullmatch(r"Vulkan renderer=\[.*\] id=\[[0-9a-f]+\]", line) is not None),
        ("InitializeOrResetSwapChain %dx%d samples=1" % (width, height),
         lambda line: line == "InitializeOrResetSwapChain %dx%d samples=1" % (width, height)),
    ]
    position = 0
    for text, matches in required:
        while position < len(lines) and not matches(lines[position]):
            position += 1
        if position == len(lines):
            found.append("the log has no \"%s\" line%s" % (text, " after the ones before it" if text != required[0][0] else ""))
            break
        position += 1
    for line in lines:
        if line.startswith("Vulkan error "):
            found.append("the log has a Vulkan error: %s" % line)
        elif line.startswith("OPENGL LOG: Creating"):
            found.append("the game fell back to the OpenGL device: %s" % line)
    if not os.path.exists(validation_path):
        found.append("the validation layer wrote no log at %s (was it loaded?)" % validation_path)
    else:
        with open(validation_path, encoding="utf-8", errors="replace") as validation:
            for line in validation:
                if "Validation Error" in line or "SYNC-HAZARD" in line:
                    found.append("validation: %s" % line.rstrip("\n"))
    return found


def main(arguments):
    if len(arguments) != 4 or not all(value.isdigit() for value in arguments[2:]):
        print("usage: check_vulkan_log.py <game log> <validation log> <width> <height>", file=sys.stderr)
        return 2
    found = faults(arguments[0], arguments[1], int(arguments[2]), int(arguments[3]))
    for fault in found:
        print("check_vulkan_log: %s" % fault)
    print("check_vulkan_log: %s" % ("failed" if found else "passed"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
