#!/usr/bin/python3
"""Modes, kinds, flags, eyes, dimensions and topologies are enums, not bare integers: the check
fails on a parameter of a built-in integer type whose name is one of mode, kind, flags, eye,
dimension or topology, or ends in one of them (renderFlags, blitMode, cullMode ...), unless the
allowlist names it. The allowlist holds those that remain where no enum exists, one line each:

  <path> <function> <parameter>  # why it stays an integer

(a parameter that appears twice in a file under the same function, as overloads do, is listed
twice). The check also fails on a listed parameter that is gone, so the list only shrinks:
--prune drops those lines. Comments and string literals do not count.

  int_mode_parameters.py --source <root> --allowlist <file> [--prune | --write]

--write rewrites the list from the tree, keeping the reasons of the lines that stay and marking
new ones "no reason given" (for a first list; a new parameter wants its enum instead).
"""

import argparse
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_files  # noqa: E402

FOLDERS = ("Foundation", "PlatformLayers", "Runtime", "Modules", "Player", "Tools", "Benchmarks")
INTEGER = (r"(?:const\s+)?(?:std::)?(?:unsigned\s+long\s+long|unsigned\s+long|unsigned\s+int|unsigned\s+short|unsigned\s+char|"
           r"signed\s+int|long\s+long|unsigned|signed|int|short|long|u?int(?:8|16|32|64)_t|size_t|ssize_t)")
PARAMETER = re.compile(r"[(,]\s*(" + INTEGER + r")\s+(?:const\s+)?([A-Za-z_]\w*)\s*(?=[,)=\[])")
NAME = re.compile(r"^(?:mode|kind|flags|eye|dimension|topology)$|^[a-z]\w*(?:Mode|Kind|Flags|Eye|Dimension|Topology)$")
STATEMENTS = {"for", "if", "while", "switch", "catch", "return", "sizeof", "alignof", "decltype"}


def opening_paren(text, position):
    """The offset of the unmatched '(' before position, or -1."""
    depth = 0
    for i in range(position - 1, -1, -1):
        c = text[i]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth == 0:
                return i if c == "(" else -1
            depth -= 1
        elif c == ";" and depth == 0:
            return -1
    return -1


def name_before(text, open_paren):
    """The name the parenthesised list belongs to: the function, the function pointer of a
    declarator "(*name)(...)", "lambda" or "?"."""
    i = open_paren - 1
    while i >= 0 and text[i].isspace():
        i -= 1
    if i < 0:
        return "?"
    if text[i] == "]":
        return "lambda"
    if text[i] == ")":
        inner = opening_paren(text, i)
        names = re.findall(r"[A-Za-z_]\w*", text[inner + 1:i]) if inner >= 0 else []
        return names[-1] if names else "?"
    end = i + 1
    while i >= 0 and (text[i].isalnum() or text[i] == "_"):
        i -= 1
    return text[i + 1:end] or "?"


def find_parameters(root):
    """[(path, line, function, type, parameter)] in file order."""
    found = []
    for path in source_files.cpp_files(root, [folder for folder in FOLDERS if os.path.isdir(os.path.join(root, folder))]):
        text = source_files.read_code(os.path.join(root, path))
        for match in PARAMETER.finditer(text):
            parameter = match.group(2)
            if not NAME.match(parameter):
                continue
            open_paren = opening_paren(text, match.start() + 1)
            if open_paren < 0:
                continue
            function = name_before(text, open_paren)
            if function in STATEMENTS:
                continue
            found.append((path, source_files.line_of(text, match.start(1)), function, " ".join(match.group(1).split()), parameter))
    return found


def read_allowlist(path):
    """[(key, reason, line)] for each entry, key = (path, function, parameter)."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            body, _, reason = line.partition("#")
            fields = body.split()
            if not fields:
                continue
            if len(fields) != 3:
                raise SystemExit("%s: not '<path> <function> <parameter>  # reason': %s" % (path, line.rstrip()))
            entries.append((tuple(fields), reason.strip(), line))
    return entries


def compare(found, entries):
    """(new parameters, stale keys with the number of lines too many)."""
    listed = collections.Counter(key for key, _, _ in entries)
    present = collections.Counter((path, function, parameter) for path, _, function, _, parameter in found)
    new = []
    seen = collections.Counter()
    for item in found:
        key = (item[0], item[2], item[4])
        seen[key] += 1
        if seen[key] > listed[key]:
            new.append(item)
    stale = {key: count - present[key] for key, count in listed.items() if count > present[key]}
    return new, stale


def prune(path, stale):
    remaining = dict(stale)
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    # The last of repeated lines go first, so the first keeps its reason.
    kept = []
    for line in reversed(lines):
        fields = line.partition("#")[0].split()
        key = tuple(fields)
        if len(fields) == 3 and remaining.get(key, 0) > 0:
            remaining[key] -= 1
            continue
        kept.append(line)
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(reversed(kept))


def write(path, found, entries):
    reasons = collections.defaultdict(list)
    for key, reason, _ in entries:
        reasons[key].append(reason)
    header = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                if not line.startswith("#"):
                    break
                header.append(line)
    lines = list(header)
    width = max((len("%s %s %s" % (p, fn, pa)) for p, _, fn, _, pa in found), default=0)
    for p, _, function, _, parameter in found:
        key = (p, function, parameter)
        reason = reasons[key].pop(0) if reasons[key] else "no reason given"
        lines.append("%-*s  # %s\n" % (width, "%s %s %s" % key, reason))
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--allowlist", required=True)
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--prune", action="store_true")
    action.add_argument("--write", action="store_true")
    arguments = parser.parse_args()
    found = find_parameters(arguments.source)
    entries = read_allowlist(arguments.allowlist)
    if arguments.write:
        write(arguments.allowlist, found, entries)
        return 0
    new, stale = compare(found, entries)
    if arguments.prune:
        prune(arguments.allowlist, stale)
        stale = {}
    for path, line, function, kind, parameter in new:
        print("%s:%d: %s(%s %s): an integer named as a mode, kind, flags, eye, dimension or topology; give it its enum, "
              "or list it with why it stays an integer in %s" % (path, line, function, kind, parameter, arguments.allowlist))
    for (path, function, parameter), count in sorted(stale.items()):
        print("%s %s %s: listed %s more than the tree has; drop the line (--prune)" % (path, function, parameter,
                                                                                        "once" if count == 1 else "%d times" % count))
    return 1 if new or stale else 0


if __name__ == "__main__":
    sys.exit(main())
