"""Fails when a paragraph of the project's documentation (README.md, docs/*.md and the README.md of
every area and sub-folder of the engine: Foundation, PlatformLayers, Runtime, Modules, Player, and
of the sample game's scene kinds under Tools/SampleGame/Scenes) is longer than the limit: a reader takes in a paragraph of a few sentences, and a longer one splits where its
subject turns.

A paragraph is a block of non-blank lines, its length the characters of its lines joined by one
space each (indentation dropped). A heading, a list item (with the lines that continue it) and a
table row each count as a block of their own; a fenced code block is not prose and is not counted
(the line check still holds its lines).

Usage: doc_paragraph_lengths.py --source <tree> [--limit 1500]
"""
import argparse
import glob
import os
import re
import sys

# The engine's area folders, whose READMEs are read at any depth.
AREAS = ("Foundation", "PlatformLayers", "Runtime", "Modules", "Player")
# The sample game's scene kinds: each kind's README describes its scene and checks. The rest of
# Tools is notes for the tools' own users and is not read.
SCENE_KINDS = os.path.join("Tools", "SampleGame", "Scenes")

LIST_ITEM = re.compile(r"^\s*([-*+]|\d+[.)])\s")


def paragraphs(lines):
    """(first line number, length) of each block of the given lines."""
    found = []
    block = []
    first = 0
    fenced = False

    def close():
        if block:
            found.append((first, len(" ".join(line.strip() for line in block))))
        block.clear()

    for number, raw in enumerate(lines, start=1):
        line = raw.rstrip("\n")
        stripped = line.strip()
        if stripped.startswith("```") or stripped.startswith("~~~"):
            close()
            fenced = not fenced
            continue
        if fenced:
            continue
        if not stripped:
            close()
            continue
        starts_own = stripped.startswith("#") or stripped.startswith("|")
        if starts_own or LIST_ITEM.match(line):
            close()
        if not block:
            first = number
        block.append(line)
        if starts_own:
            close()
    close()
    return found


def long_paragraphs(path, limit):
    with open(path, encoding="utf-8") as handle:
        return [(number, length) for number, length in paragraphs(handle) if length > limit]


def documentation_files(source):
    """README.md, docs/*.md, then each area's READMEs and the scene kinds' in path order."""
    paths = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    for area in AREAS + (SCENE_KINDS,):
        found = []
        for folder, children, files in os.walk(os.path.join(source, area)):
            children[:] = [child for child in children if not child.startswith(".")]
            if "README.md" in files:
                found.append(os.path.join(folder, "README.md"))
        paths += sorted(found)
    return paths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--limit", type=int, default=1500)
    arguments = parser.parse_args()
    failed = False
    for path in documentation_files(arguments.source):
        if not os.path.exists(path):
            continue
        for number, length in long_paragraphs(path, arguments.limit):
            print("%s:%d: a paragraph of %d characters, more than %d: split it where its subject turns" %
                  (os.path.relpath(path, arguments.source), number, length, arguments.limit))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
