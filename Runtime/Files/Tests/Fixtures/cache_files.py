#!/usr/bin/python3
"""An independent reader and writer of the download cache's two "__info" files.

Cache info file:   "<expiration>\\n1\\n<oldest last-used>\\n"
Version info file: "-1\\n<last-used>\\n<N>\\n<name 1>\\n...<name N>\\n"
Readers split at newlines and skip empty pieces; numbers are decimal (64-bit here).

Commands (results printed as one JSON object):
  write-cache PATH EXPIRATION OLDEST
  read-cache PATH                       -> {"read": bool, "ok": bool, "expiration": int|null}
  write-version PATH TIME NAME...
  read-version PATH                     -> {"version": bool, "time": int|null, "ok": bool, "names": [...]}
  legacy-name URL HASHHEX               -> {"name": sha1 hex}
  statvfs PATH                          -> {"available": f_bavail * f_frsize}
"""
import hashlib
import json
import os
import sys


def lines_of(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    return [piece for piece in text.split("\n") if piece != ""]


def number(text):
    # strtoll-like: leading blanks, sign, digits; anything after ignored; none gives 0.
    text = text.lstrip(" \t\r\v\f")
    sign = 1
    if text[:1] in "+-" and text[:1] != "":
        sign = -1 if text[0] == "-" else 1
        text = text[1:]
    digits = ""
    for c in text:
        if not c.isdigit() or not c.isascii():
            break
        digits += c
    value = sign * int(digits) if digits else 0
    return max(-(2**63), min(2**63 - 1, value))


def read_cache(path):
    try:
        lines = lines_of(path)
    except OSError:
        return {"read": False, "ok": False, "expiration": None}
    if not lines:
        return {"read": True, "ok": False, "expiration": None}
    expiration = number(lines[0])
    ok = True
    if len(lines) >= 2:
        ok = number(lines[1]) > 0 and len(lines) >= 3
    return {"read": True, "ok": ok, "expiration": expiration}


def read_version(path):
    result = {"version": False, "time": None, "ok": False, "names": []}
    try:
        lines = lines_of(path)
    except OSError:
        return result
    if len(lines) < 2 or number(lines[0]) >= 0:
        return result
    result["version"] = True
    result["time"] = number(lines[1])
    if len(lines) < 3:
        return result
    count = number(lines[2])
    if count < 0 or count > 65536 or len(lines) < 4:
        return result
    names = lines[3:3 + count]
    result["names"] = names
    result["ok"] = len(names) == count
    return result


def main(argv):
    command = argv[1]
    if command == "write-cache":
        with open(argv[2], "wb") as f:
            f.write(("%d\n1\n%d\n" % (int(argv[3]), int(argv[4]))).encode())
        out = {}
    elif command == "read-cache":
        out = read_cache(argv[2])
    elif command == "write-version":
        text = "-1\n%d\n%d\n" % (int(argv[3]), len(argv) - 4) + "".join(n + "\n" for n in argv[4:])
        with open(argv[2], "wb") as f:
            f.write(text.encode())
        out = {"bytes": len(text)}
    elif command == "read-version":
        out = read_version(argv[2])
    elif command == "legacy-name":
        last = argv[2].rsplit("/", 1)[-1].split("?", 1)[0]
        if argv[3] != "0" * 32:
            last += argv[3]
        out = {"name": hashlib.sha1(last.encode("latin-1")).hexdigest()}
    elif command == "statvfs":
        s = os.statvfs(argv[2])
        out = {"available": s.f_bavail * s.f_frsize}
    else:
        raise SystemExit("unknown command " + command)
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv)
