#!/usr/bin/env python3
"""A model of the installed-font table, written from its rules alone, reading the faces with
FreeType driven from Python (python3-freetype).

The walk: the root folder first, then every folder below it depth first in the order the
directory lists its entries (the C library's file-tree walk), a folder that cannot be opened not
counted. Per folder, its entries' paths sorted as unsigned bytes; a path counts when the text
after the last "." of its last component, with A to Z lowered, is "ttf", "ttc", "otf" or
"dfont". Per file every face index up to the first face's face count: a face with a family name
and the scalable flag enters (family, style), style from the bold (1) and italic (2) flags.
A face's plainness: first how far its OS/2 weight class (read by fontTools; none counts as on
target) is from 400, or 700 for the bold styles, then whether its style name is one of the
style's plain names (Regular/Book/Normal/Roman, Bold, Italic/Oblique, Bold Italic/Bold Oblique).
The first face of a key keeps it; a later one (not the same path and index) replaces it when it
is plainer, or as plain and its style name is exactly "Regular", "Bold", "Italic" or "Bold
Italic" for styles 0 to 3.

usage: os_font_table_model.py <root>
Prints, tab-separated:
  face  <path> <index> <family> <style>     every scalable face with a family, in scan order
  entry <family> <style> <path> <index>     the table in key order (family bytes, then style)
  name  <installed name>                    the installed-name list
"""

import os
import sys

import freetype
from fontTools.ttLib import TTFont

EXTENSIONS = ("ttf", "ttc", "otf", "dfont")
CANONICAL = ("Regular", "Bold", "Italic", "Bold Italic")
PLAIN = (("Regular", "Book", "Normal", "Roman"), ("Bold",), ("Italic", "Oblique"), ("Bold Italic", "Bold Oblique"))
SUFFIXES = ("", " Bold", " Italic", " Bold Italic")
SCALABLE = 1 << 0
STYLE_ITALIC = 1 << 0
STYLE_BOLD = 1 << 1


def walk(folder, folders):
    try:
        entries = list(os.scandir(folder))
    except OSError:
        return
    folders.append(folder)
    for entry in entries:
        if entry.is_dir():
            walk(folder + "/" + entry.name, folders)


def extension(path):
    last = path.rsplit("/", 1)[-1]
    if "." not in last:
        return ""
    value = last.rsplit(".", 1)[1]
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in value)


def scan(root):
    folders = []
    if os.path.isdir(root):
        walk(root, folders)
    paths = []
    for folder in folders:
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        listed = sorted((folder + "/" + name).encode("utf-8", "surrogateescape") for name in names)
        for path in listed:
            path = path.decode("utf-8", "surrogateescape")
            if extension(path) in EXTENSIONS:
                paths.append(path)
    return paths


def open_face(path, index):
    try:
        return freetype.Face(path, index)
    except freetype.FT_Exception:
        return None


def weight_class(path, index):
    try:
        font = TTFont(path, fontNumber=index, lazy=True)
        return font["OS/2"].usWeightClass if "OS/2" in font else None
    except Exception:  # fontTools cannot read it: no weight to go by
        return None


def plainness(path, index, style, style_name):
    weight = weight_class(path, index)
    target = 700 if style & 1 else 400
    distance = abs(weight - target) if weight else 0
    return (distance, 0 if style_name in PLAIN[style] else 1)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    table = {}
    out = []
    for path in scan(sys.argv[1]):
        count = 1
        index = 0
        while index < count:
            face = open_face(path, index)
            if face is not None:
                count = face.num_faces
                family = face.family_name
                style_name = face.style_name.decode("utf-8", "surrogateescape") if face.style_name else ""
                style = (2 if face.style_flags & STYLE_ITALIC else 0) | (1 if face.style_flags & STYLE_BOLD else 0)
                scalable = (face.face_flags & SCALABLE) != 0
                del face
                if family and scalable:
                    family = family.decode("utf-8", "surrogateescape")
                    out.append(f"face\t{path}\t{index}\t{family}\t{style}")
                    key = (family.encode("utf-8", "surrogateescape"), style)
                    rank = plainness(path, index, style, style_name)
                    if key not in table:
                        table[key] = (path, index, rank)
                    elif table[key][:2] != (path, index) and (
                            rank < table[key][2] or (rank == table[key][2] and style_name == CANONICAL[style])):
                        table[key] = (path, index, rank)
            index += 1
    for (family, style), (path, index, _) in sorted(table.items()):
        out.append(f"entry\t{family.decode('utf-8', 'surrogateescape')}\t{style}\t{path}\t{index}")
    for family, style in sorted(table):
        out.append(f"name\t{family.decode('utf-8', 'surrogateescape')}{SUFFIXES[style]}")
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
