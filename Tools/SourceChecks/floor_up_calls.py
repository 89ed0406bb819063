#!/usr/bin/python3
"""Calls between a library's floors go down only, also where no include shows it: the check
fails on a function (free or a member) that a file of one floor declares and that the library
defines only on higher floors, or only beside it on the same floor. Such a call goes up
through the linker where the include check of the configure step cannot see it; the lower
floor calls up through a record the higher one installs instead, or the caller moves up.

The floors are those the layer file declares (set(MORIX_FLOORS_<folder> "<floor>" ...) in
cmake/MorixLayers.cmake, lowest first, sub-folders of one floor side by side, "." for the
files directly in the folder), for every library folder that has them. A declaration is sound
when the library defines the function in the declaring sub-folder or on a floor below it; one
it defines nowhere (another library's, or a test's) is not looked at. Tests are not looked at,
nor definitions a source keeps to itself (static, or in an unnamed namespace).

  floor_up_calls.py --source <root> --libraries <LibraryFolders.txt> --layers <MorixLayers.cmake>
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_files  # noqa: E402

MACRO_CALL = re.compile(r"^\s*[A-Z][A-Z0-9_]+\s*(?=\()")
LEADING = re.compile(r"^\s*(?:(?:public|private|protected)\s*:(?!:)\s*)+")
TEMPLATE = re.compile(r"^\s*template\s*<")
ATTRIBUTES = re.compile(r"^\s*(?:\[\[[^\]]*\]\]\s*)+")
OPERATOR = re.compile(r"((?:\w+\s*::\s*)*operator\s*(?:\(\s*\)|[^\w\s(]+|\s\w+))\s*\(")
NAME = re.compile(r"((?:~?\w+\s*::\s*)*~?\w+)\s*$")
NOT_FUNCTIONS = {"using", "typedef", "friend", "static_assert", "return", "namespace", "template", "concept"}
KEYWORDS = {"decltype", "alignas", "alignof", "sizeof", "noexcept", "__attribute__", "__declspec", "requires", "if", "for", "while",
            "switch", "catch", "return"}


def blank_preprocessor(text):
    """The text with each preprocessor line (continuations included) blanked, newlines kept."""
    return re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.M)


def skip_balanced(text, i, opening, closing):
    """The offset after the group that opens at text[i]."""
    depth = 0
    while i < len(text):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(text)


def declarator(segment):
    """The function a declaration or a definition's head names, as written with its
    qualifiers ("Camera::Render", "RenderCameras"), or None when the segment declares no
    function (a variable, an alias, a function pointer, a lambda)."""
    text = LEADING.sub("", segment)
    while True:
        call = MACRO_CALL.match(text)
        if not call:
            break
        text = text[skip_balanced(text, call.end(), "(", ")"):]
        text = LEADING.sub("", text)
    if TEMPLATE.match(text):
        text = text[skip_balanced(text, text.index("<"), "<", ">"):]
    text = ATTRIBUTES.sub("", text)
    first_word = re.match(r"\s*(\w+)", text)
    if not first_word or first_word.group(1) in NOT_FUNCTIONS:
        return None
    operator = OPERATOR.search(text)
    i = 0
    while i < len(text):
        c = text[i]
        if operator and i == operator.start():
            return re.sub(r"\s+", "", operator.group(1))
        if c == "=" or c == "{":
            return None
        if c == "<":
            i = skip_balanced(text, i, "<", ">")
            continue
        if c == "[" and text.startswith("[[", i):
            i = text.find("]]", i) + 2 if text.find("]]", i) >= 0 else len(text)
            continue
        if c == "(":
            name = NAME.search(text[:i])
            if not name:
                return None
            written = re.sub(r"\s+", "", name.group(1))
            if written.split("::")[-1] in KEYWORDS:
                i = skip_balanced(text, i, "(", ")")
                continue
            if re.match(r"\(\s*[*&^]", text[i:]):
                return None  # a function pointer or a reference to one
            return written
        i += 1
    return None


class Scope:
    def __init__(self, kind, name="", internal=False):
        self.kind = kind  # "namespace", "class", "enum" or "block"
        self.name = name
        self.internal = internal


def functions_of(text):
    """The functions a file declares and defines outside function bodies, as two lists of
    (name, offset). A member's name is qualified with its classes ("Outer::Inner::f"), a
    definition's as written; definitions kept to the file are left out."""
    text = blank_preprocessor(text)
    declared = []
    defined = []
    scopes = [Scope("namespace")]
    start = 0
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c not in "{};":
            i += 1
            continue
        segment = text[start:i]
        scope = scopes[-1]
        if c == "}":
            if len(scopes) > 1:
                scopes.pop()
            start = i + 1
            i += 1
            continue
        if scope.kind in ("namespace", "class"):
            classes = [s.name for s in scopes if s.kind == "class"]
            internal = any(s.internal for s in scopes) or re.search(r"\bstatic\b", segment) and scope.kind == "namespace"
            name = declarator(segment)
            if c == ";":
                if name:
                    qualified = "::".join(classes + [name])
                    if re.search(r"\)[^()]*=\s*default\s*$", segment):
                        if not internal:
                            defined.append((qualified, start))
                    elif not re.search(r"\)[^()]*=\s*(?:delete|0)\s*$", segment):
                        leading = LEADING.match(segment)
                        declared.append((qualified, start + (leading.end() if leading else len(segment) - len(segment.lstrip()))))
            else:
                head = segment.strip()
                if re.search(r"(?:^|\s)namespace\b[\w\s:]*$", segment) or re.search(r"\bextern\s*\"\s*\"\s*$", segment):
                    anonymous = re.search(r"\bnamespace\s*$", segment) is not None
                    scopes.append(Scope("namespace", internal=anonymous or scope.internal))
                elif re.search(r"\benum\b", head) and "(" not in head:
                    scopes.append(Scope("enum"))
                elif re.search(r"(?:^|\s)(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)[^()]*$", segment) and not name:
                    class_name = re.search(r"(?:^|\s)(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)", segment).group(1)
                    scopes.append(Scope("class", class_name, internal=scope.internal))
                else:
                    if name and not internal:
                        qualified = "::".join(classes + [name]) if scope.kind == "class" else name
                        defined.append((qualified, start))
                    scopes.append(Scope("block"))
                    i = skip_block(text, i, scopes)
                    start = i
                    continue
        elif c == "{":
            scopes.append(Scope("block"))
            i = skip_block(text, i, scopes)
            start = i
            continue
        start = i + 1
        i += 1
    return declared, defined


def skip_block(text, i, scopes):
    """Past the block that opens at text[i] (a function body, an initialiser), popping it."""
    end = skip_balanced(text, i, "{", "}")
    scopes.pop()
    return end


def check(root, folders, floors_by_key):
    errors = []
    checked = 0
    for folder, library in sorted(folders.items()):
        floors = floors_by_key.get(source_files.c_identifier(folder))
        if not floors:
            continue
        checked += 1
        files = [path for path in source_files.cpp_files(root, [folder])
                 if not source_files.is_test_path(path) and source_files.owning_library(path, folders) == library]
        declarations = []  # (name, path, offset, text)
        definitions = {}  # name -> [(floor, sub-folder, path)]
        texts = {}
        for path in files:
            floor, subfolder = source_files.floor_of(folder, path, floors)
            if floor is None:
                continue  # the configure step's floor check reports it
            text = source_files.read_code(os.path.join(root, path))
            texts[path] = text
            declared, defined = functions_of(text)
            for name, offset in declared:
                declarations.append((name, path, offset, floor, subfolder))
            for name, _ in defined:
                definitions.setdefault(name, []).append((floor, subfolder, path))
        reported = set()
        for name, path, offset, floor, subfolder in declarations:
            places = definitions.get(name)
            if not places or (name, path) in reported:
                continue
            if any(place_subfolder == subfolder or place_floor < floor for place_floor, place_subfolder, _ in places):
                continue
            reported.add((name, path))
            where = sorted({place_path for _, _, place_path in places})
            errors.append("%s:%d: %s is declared on the floor of %s/%s and defined only on floors above it or beside it, in %s" % (
                path, source_files.line_of(texts[path], offset), name, folder, subfolder, ", ".join(where)))
    if not checked:
        return ["no library folder has floors: the check reads nothing (wrong --layers or --libraries?)"]
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--libraries", required=True)
    parser.add_argument("--layers", required=True)
    arguments = parser.parse_args()
    folders = source_files.read_library_folders(arguments.libraries)
    floors = source_files.read_floors_file(arguments.layers)
    errors = check(arguments.source, folders, floors)
    for error in errors:
        print(error)
    if errors:
        print("%d function(s) called up between floors (see %s)" % (len(errors), os.path.abspath(__file__)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
