#!/usr/bin/python3
"""The up-call records' two rules, checked over the player's libraries.

A lower layer calls up through a record of function pointers that it declares with a pair
Set<Name>(const <Record>*) / const <Record>* Get<Name>() and keeps in an UpCallSlot
(Foundation/Callbacks/UpCallSlot.h); a library above installs it. So:

- self-installed: no library installs a record it declares itself (a call of the setter with
  anything but nullptr from a source of the declaring library); a library that needs its own
  code calls it directly. In a library split into floors (MORIX_FLOORS_<folder> of the layer
  file) a source on a floor above the record's header installs it as a library above would:
  the lower floor cannot call the higher one directly.
- plain-slot: the source that defines the setter keeps the record in an UpCallSlot, not in a
  plain or atomic pointer of its own.

Records made by a macro over a list (MORIX_MODULE_INTERFACE(slot, record) in a .inc, whose
header's macro declares Set##slot##Interface) are found through that macro. Tests, fuzz
targets and the tools install records of their own and are not looked at.

Known breaks are listed, each with the area that mends it, in the exceptions file; the check
fails on any break not listed and on a listed one that no longer breaks, so the list only
shrinks.

  up_call_records.py --source <root> --libraries <LibraryFolders.txt> [--layers <MorixLayers.cmake>]
                     [--exceptions <file>]
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_files  # noqa: E402

SETTER = re.compile(r"^void\s+Set(\w+)\s*\(\s*(?:const\s+(\w+)\s*\*|(\w+))\s*\w*\s*\)\s*;", re.M)
MACRO = re.compile(r"#\s*define\s+(\w+)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)((?:[^\n]*\\\n)*[^\n]*)")
FUNCTION_ALIAS = (re.compile(r"\busing\s+(\w+)\s*=\s*[^;]*\(\s*\*\s*\)\s*\("),
                  re.compile(r"\btypedef\s+[^;]*\(\s*\*\s*(\w+)\s*\)\s*\("))
FUNCTION_POINTER_MEMBER = re.compile(r"\(\s*\*\s*\w+\s*\)\s*\(")


class Record:
    def __init__(self, setter, record, header, library, macro_record=None, function=False):
        self.setter = setter  # the setter's name, "SetFooHooks"
        self.record = record  # the record's type, "FooHooks" (or the function type's alias)
        self.header = header
        self.library = library
        # For a record made by a list macro: the macro's parameter that names the record type.
        self.macro_record = macro_record
        # A single function installed through a setter of its own (the self-install rule holds
        # for it too; it cannot live in an UpCallSlot, which holds records).
        self.function = function


def body_of(text, open_brace):
    depth = 0
    for i in range(open_brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[open_brace:i]
    return text[open_brace:]


def find_records(root, files, folders, code):
    """The setters of records and of single functions declared at namespace scope (a line of
    its own beginning with "void Set") in the libraries' headers, by setter name. A record is a
    struct with a function-pointer member (spelt out or through a function type's alias)."""
    headers = [path for path in files if path.endswith(".h") and not source_files.is_test_path(path)]
    aliases = set()
    for path in headers:
        for pattern in FUNCTION_ALIAS:
            aliases.update(match.group(1) for match in pattern.finditer(code(path)))
    member_of_alias = re.compile(r"\b(?:" + "|".join(sorted(aliases)) + r")\s+\w+\s*[=;{]") if aliases else None
    records_of_functions = set()
    for path in headers:
        text = code(path)
        for match in re.finditer(r"^(?:struct|class)\s+(\w+)[^;{]*\{", text, re.M):
            body = body_of(text, match.end() - 1)
            if FUNCTION_POINTER_MEMBER.search(body) or (member_of_alias and member_of_alias.search(body)):
                records_of_functions.add(match.group(1))

    records = {}
    for path in headers:
        library = source_files.owning_library(path, folders)
        text = code(path)
        for match in SETTER.finditer(text):
            name, record, function = match.groups()
            if record in records_of_functions:
                records["Set" + name] = Record("Set" + name, record, path, library)
            elif function in aliases:
                records["Set" + name] = Record("Set" + name, function, path, library, function=True)
        # Records declared by a macro expanded over a list: the setter's name is pasted from
        # the list entry's first argument.
        for match in MACRO.finditer(text):
            macro, slot_parameter, record_parameter, body = match.groups()
            pasted = re.search(r"\bvoid\s+Set\s*##\s*" + slot_parameter + r"\s*##\s*(\w*)\s*\(\s*const\s+" + record_parameter + r"\s*\*",
                               body)
            if not pasted:
                continue
            suffix = pasted.group(1)
            folder = os.path.dirname(path)
            for listed in files:
                if os.path.dirname(listed) != folder or not listed.endswith(".inc"):
                    continue
                for entry in re.finditer(r"\b" + macro + r"\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)", code(listed)):
                    setter = "Set" + entry.group(1) + suffix
                    records[setter] = Record(setter, entry.group(2), path, library, macro_record=record_parameter)
    return records


def argument_of(text, open_paren):
    depth = 0
    for i in range(open_paren, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[open_paren + 1:i].strip()
    return ""


def installed_from_above(record, path, folders, floors_by_key):
    """Whether path, a source of the record's library, sits on a floor of the library's folder
    above the floor of the record's header."""
    folder = source_files.library_folder(record.header, folders)
    floors = floors_by_key.get(source_files.c_identifier(folder))
    if not floors or source_files.library_folder(path, folders) != folder:
        return False
    record_floor, _ = source_files.floor_of(folder, record.header, floors)
    install_floor, _ = source_files.floor_of(folder, path, floors)
    return record_floor is not None and install_floor is not None and install_floor > record_floor


def check(root, folders, exceptions, floors_by_key=None):
    floors_by_key = floors_by_key or {}
    cache = {}

    def code(path):
        if path not in cache:
            cache[path] = source_files.read_code(os.path.join(root, path))
        return cache[path]

    files = source_files.cpp_files(root, sorted({folder.split("/")[0] for folder in folders}))
    files = [path for path in files if source_files.owning_library(path, folders)]
    records = find_records(root, files, folders, code)
    if not records:
        return ["no up-call record found: the check reads nothing (wrong --source or --libraries?)"], []

    breaks = {}  # (rule, record) -> description

    # Installs: a call of the setter with anything but a null record, outside tests.
    calls = re.compile(r"\b(" + "|".join(sorted(records)) + r")\s*\(")
    for path in files:
        if source_files.is_test_path(path):
            continue
        text = code(path)
        library = source_files.owning_library(path, folders)
        for match in calls.finditer(text):
            record = records[match.group(1)]
            before = text[max(0, match.start() - 40):match.start()]
            if re.search(r"\bvoid\s*$", before):
                continue  # its declaration or definition
            argument = argument_of(text, match.end() - 1)
            if argument in ("nullptr", "NULL", "0", "{}"):
                continue
            if library == record.library and not installed_from_above(record, path, folders, floors_by_key):
                key = ("self-installed", record.record)
                breaks.setdefault(key, "%s (%s, %s) is installed by its own library in %s:%d" % (
                    record.record, record.library, record.header, path, source_files.line_of(text, match.start())))

    # Storage: the source that defines the setter keeps an UpCallSlot of the record.
    for record in records.values():
        if record.function:
            continue
        if record.macro_record:
            definition = re.compile(r"\bvoid\s+Set\s*##\s*\w+\s*##\s*\w*\s*\(\s*const\s+" + record.macro_record + r"\s*\*")
            slot = re.compile(r"\bUpCallSlot\s*<\s*const\s+" + record.macro_record + r"\s*\*\s*>")
        else:
            definition = re.compile(r"\bvoid\s+" + record.setter + r"\s*\(\s*const\s+" + record.record + r"\s*\*\s*\w*\s*\)\s*\{")
            slot = re.compile(r"\bUpCallSlot\s*<\s*const\s+" + record.record + r"\s*\*\s*>")
        defining = [path for path in files if not source_files.is_test_path(path)
                    and source_files.owning_library(path, folders) == record.library and definition.search(code(path))]
        if not defining:
            breaks[("plain-slot", record.record)] = "%s (%s): no source of %s defines %s" % (
                record.record, record.header, record.library, record.setter)
        elif not any(slot.search(code(path)) for path in defining):
            breaks[("plain-slot", record.record)] = "%s is kept outside an UpCallSlot in %s" % (record.record, defining[0])

    errors = []
    for key in sorted(breaks):
        if key not in exceptions:
            errors.append("%s: %s" % (key[0], breaks[key]))
    stale = []
    for key in sorted(exceptions):
        if key not in breaks:
            stale.append("%s %s is listed as a known exception but no longer breaks the rule: remove it from the list" % key)
    return errors + stale, sorted(breaks)


def read_exceptions(path):
    exceptions = set()
    if not path:
        return exceptions
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            if len(fields) != 2 or fields[0] not in ("self-installed", "plain-slot"):
                raise SystemExit("%s: not a rule and a record: %s" % (path, line.strip()))
            exceptions.add((fields[0], fields[1]))
    return exceptions


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--libraries", required=True)
    parser.add_argument("--layers")
    parser.add_argument("--exceptions")
    arguments = parser.parse_args()
    folders = source_files.read_library_folders(arguments.libraries)
    errors, _ = check(arguments.source, folders, read_exceptions(arguments.exceptions), source_files.read_floors_file(arguments.layers))
    for error in errors:
        print(error)
    if errors:
        print("%d up-call record rule(s) broken (see %s)" % (len(errors), os.path.abspath(__file__)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
