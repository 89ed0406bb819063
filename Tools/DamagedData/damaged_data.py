#!/usr/bin/env python3
"""Runs the sample game on damaged copies of its data folder and lists every copy that draws
differently from the undamaged game without a log record saying why.

    damaged_data.py --game build/release/SampleGame/SampleGame --copies 1000 [--seed 1]
                    [--first 0] [--jobs 6] [--work FOLDER] [--keep]

Each copy damages one serialized file of the data folder, chosen with the copy's own seeded
random numbers (the seed and the copy's number give the same damage on any machine):
  - bits flipped in the file's header or metadata, or the file cut short or removed;
  - one stored field rewritten: a type-tree node's name, type, size, version, level, array or
    alignment flag, an object record's path ID, byte range or type, an external's path, or, in an
    object's bytes, a reference's file ID or path ID or an array's count.
The values inside objects (a colour, a vertex) are left alone, and a reference is only made to name
nothing, an object's bytes only moved across another's or out of the file, a count only changed
where later values move, a value only retyped as one the reader does not convert: damage that
leaves a valid file (a reference to another object the field may hold, a range moved into the
padding between objects, a string one letter shorter within its padding, a float stored as an
int) changes the picture and no reader can tell.

The game runs as scripts/run runs it (OpenGL on SDL's offscreen driver, 320 x 240) but short: its
first scene's screenshot at frame 5, then every listed scene with its screenshot. A copy is
  same         every screenshot equals the undamaged game's, byte for byte;
  explained    some picture differs or is missing, and the log holds an engine record (an error,
               a warning or an exception: anything with a "(Filename: " line that is not the
               game's own "SampleGame: " message, a line of its own) that the undamaged game's
               log does not, or the player's start-up failed with its printed line naming the
               step;
  unexplained  some picture differs or is missing and the log has no such record;
  crashed      the player died of a signal, its crash handler or a sanitizer reported;
  hung         the player did not end within the time limit (its stacks and processor time
               go to stacks.txt, then it is killed) though the game's driver, which quits it,
               had started.
The run fails (status 1) when any copy is unexplained, crashed or hung; those copies' folders are
kept under the work folder (all of them with --keep).
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "SampleGame"))

import asset_file  # noqa: E402
from check_screenshot import read_png  # noqa: E402

SCREEN = ["-screen-width", "320", "-screen-height", "240"]
FIRST_SHOT_FRAME = 5
FRAMES = 120
STARTUP_FAILURE = "Failed to initialize player"
# The game's driver logs this in Awake; it quits the game after its frames.
DRIVER_STARTED = "SampleGame: Awake"
CRASH_TEXTS = ("Receiving unhandled NULL exception", "ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
               "Got a SIG", "Native stacktrace", "=================================================================")


class Copy:
    def __init__(self, number):
        self.number = number
        self.file = None
        self.kind = None
        self.description = ""
        self.outcome = None
        self.detail = ""
        self.seconds = 0.0


# ---- Damage


def flip_bits(rng, data, start, end):
    data = bytearray(data)
    count = rng.randint(1, 4)
    flips = []
    for _ in range(count):
        position = rng.randrange(start, end)
        bit = rng.randrange(8)
        data[position] ^= 1 << bit
        flips.append("byte %d bit %d" % (position, bit))
    return bytes(data), ", ".join(flips)


def put(data, offset, code, value):
    data = bytearray(data)
    struct.pack_into(code, data, offset, value)
    return bytes(data)


def pick(rng, items):
    return items[rng.randrange(len(items))] if items else None


def other_value(rng, old, choices):
    """A value from the choices that differs from the old one."""
    values = [value for value in choices if value != old]
    return pick(rng, values)


# The stored value types the reader converts to a field of another type (stored type: field
# types), and their sizes.
INTEGER_TYPES = {"UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"}
CONVERSIONS = {"float": {"double"}, "double": {"float"}, "int": INTEGER_TYPES | {"float", "Type*"},
               "unsigned int": INTEGER_TYPES | {"Type*"}, "UInt16": INTEGER_TYPES | {"Type*"}, "SInt16": INTEGER_TYPES | {"Type*"},
               "UInt64": INTEGER_TYPES, "UInt8": INTEGER_TYPES, "SInt8": INTEGER_TYPES, "bool": INTEGER_TYPES}
VALUE_SIZES = {"float": 4, "double": 8, "int": 4, "unsigned int": 4, "UInt16": 2, "SInt16": 2, "UInt64": 8, "SInt64": 8,
               "UInt8": 1, "SInt8": 1, "bool": 1}


def converts_to(stored, field, size):
    return field in CONVERSIONS.get(stored, ()) and VALUE_SIZES.get(stored) == size


def damage_node(rng, parsed, data, field):
    types = [t for t in parsed.types if t.tree is not None and len(t.tree.nodes) > 1]
    kind = pick(rng, types)
    if kind is None:
        return None
    # The root's fields rarely matter; any node below it does.
    node = kind.tree.nodes[rng.randrange(1, len(kind.tree.nodes))]
    code = "<" if parsed.little else ">"
    where = "type %d (%s) node %d '%s' (%s)" % (kind.index, kind.tree.root.type_name, node.index, node.name, node.type_name)
    if field in ("name", "type"):
        old = node.name_offset if field == "name" else node.type_offset
        string_offsets = [0] + [i + 1 for i, byte in enumerate(kind.tree.strings) if byte == 0][:-1]
        common = [offset | 0x80000000 for offset in asset_file.COMMON_TABLE]
        choices = string_offsets + common + [len(kind.tree.strings) + rng.randrange(1, 64), 0x80000000 | 0x7FFF]
        choices = [value for value in choices if value != old]
        while choices:
            new = pick(rng, choices)
            # A value retyped as one the reader converts to the field's type, in the node's
            # own size, is a file written when the field had that type: a valid file.
            if field == "name" or node.children or not converts_to(node._name(new), node.type_name, node.byte_size):
                return put(data, node.field_offset(field), code + "I", new), "%s %s offset 0x%x -> 0x%x" % (where, field, old, new)
            choices.remove(new)
        return None
    if field == "byteSize":
        new = other_value(rng, node.byte_size, [-1, 0, 1, 2, 3, 4, 8, 12, 16, node.byte_size + 1, node.byte_size * 2, 0x7FFFFFFF])
        return put(data, node.field_offset(field), code + "i", new), "%s byte size %d -> %d" % (where, node.byte_size, new)
    if field == "version":
        new = other_value(rng, node.version, [0, 1, 2, 3, node.version + 1, 100, -1])
        return put(data, node.field_offset(field), code + "h", new), "%s version %d -> %d" % (where, node.version, new)
    if field == "level":
        new = other_value(rng, node.level, [node.level - 1, node.level + 1, node.level + 2, 0, 255])
        new &= 0xFF
        return put(data, node.field_offset(field), "B", new), "%s level %d -> %d" % (where, node.level, new)
    if field == "isArray":
        new = 0 if node.is_array else 1
        return put(data, node.field_offset(field), "B", new), "%s array flag %d -> %d" % (where, node.is_array, new)
    new = node.meta_flags ^ asset_file.ALIGN_FLAG
    return put(data, node.field_offset(field), code + "I", new), "%s meta flags 0x%x -> 0x%x" % (where, node.meta_flags, new)


def damage_object_record(rng, parsed, data, field):
    record = pick(rng, [record for record in parsed.objects if of_chosen_type(parsed, record)])
    if record is None:
        return None
    code = "<" if parsed.little else ">"
    tree = parsed.tree_of(record)
    where = "object %d (%s)" % (record.path_id, tree.root.type_name if tree else "?")
    if field == "pathID":
        new = other_value(rng, record.path_id, [record.path_id + 1, record.path_id - 1, 0, -1, 1 << 40, record.path_id + 1000])
        return put(data, record.offset, code + "q", new), "%s path ID -> %d" % (where, new)
    if field == "byteStart":
        # A range moved into the padding between objects, crossing none, is a valid file whose
        # object reads other bytes of the right length: no reader can tell. The moved range
        # crosses another object's or leaves the file.
        def tells(start):
            end = start + record.byte_size
            if parsed.data_offset + end > len(data):
                return True
            return any(other is not record and other.byte_size and start < other.byte_start + other.byte_size and
                       other.byte_start < end for other in parsed.objects)
        choices = [record.byte_start + 4, max(0, record.byte_start - 4), 0, record.byte_start + 1, len(data), 0xFFFFFFF0]
        new = other_value(rng, record.byte_start, [start for start in choices if tells(start)])
        if new is None:
            return None
        return put(data, record.offset + 8, code + "I", new), "%s byte start %d -> %d" % (where, record.byte_start, new)
    if field == "byteSize":
        new = other_value(rng, record.byte_size, [record.byte_size + 4, max(0, record.byte_size - 4), 0, record.byte_size // 2,
                                                  record.byte_size + 1, 0xFFFFFFF0])
        return put(data, record.offset + 12, code + "I", new), "%s byte size %d -> %d" % (where, record.byte_size, new)
    new = other_value(rng, record.type_index, list(range(len(parsed.types))) + [-1, len(parsed.types), 1000])
    return put(data, record.offset + 16, code + "i", new), "%s type %d -> %d" % (where, record.type_index, new)


def damage_external(rng, parsed, data):
    external = pick(rng, parsed.externals)
    if external is None:
        return None
    # A path of the same length, so the metadata keeps its layout: one letter changed.
    path = bytearray(external.path.encode("latin-1"))
    if not path:
        return None
    index = rng.randrange(len(path))
    path[index] = ord("x") if path[index] != ord("x") else ord("y")
    data = bytearray(data)
    data[external.path_offset:external.path_offset + len(path)] = path
    return bytes(data), "external '%s' -> '%s'" % (external.path, path.decode("latin-1"))


# The type names the damage is kept to (--types): objects of other types are left alone.
ONLY_TYPES = None


def of_chosen_type(parsed, record):
    if ONLY_TYPES is None:
        return True
    tree = parsed.tree_of(record)
    return tree is not None and tree.root.type_name in ONLY_TYPES


def pick_field(rng, parsed, found):
    """One of the (record, field) pairs; with --types a type first, each alike, so that types
    with many values do not crowd out the others."""
    if ONLY_TYPES is None or not found:
        return pick(rng, found)
    names = sorted({parsed.tree_of(record).root.type_name for record, _ in found})
    name = pick(rng, names)
    return pick(rng, [(record, item) for record, item in found if parsed.tree_of(record).root.type_name == name])


def object_fields(parsed, want):
    found = []
    for record in parsed.objects:
        if not of_chosen_type(parsed, record):
            continue
        fields, _ = parsed.walk_object(record)
        for item in fields:
            if want(item):
                found.append((record, item))
    return found


def held_path_ids(parsed, file_id, data_folder):
    """The path IDs the file a reference's file ID leads to holds, or None when it leads to no
    file of the data folder."""
    if file_id == 0:
        return {record.path_id for record in parsed.objects}
    if not 0 < file_id <= len(parsed.externals):
        return None
    path = os.path.join(data_folder, os.path.basename(parsed.externals[file_id - 1].path))
    try:
        with open(path, "rb") as handle:
            return {record.path_id for record in asset_file.AssetFile(handle.read()).objects}
    except (OSError, asset_file.FormatError):
        return None


def damage_reference(rng, parsed, data, part, data_folder):
    """A reference made to name nothing: a file ID the file does not list, or a path ID its file
    does not hold. (One made to name another object that the field can hold is valid data.)"""
    references = object_fields(parsed, lambda item: item.node.type_name.startswith("PPtr<"))
    code = "<" if parsed.little else ">"
    # References that hold something: damaging a null one mostly leaves it null.
    held = [(record, item) for record, item in references if struct.unpack_from(code + "q", data, item.offset + 4)[0] != 0]
    chosen = pick_field(rng, parsed, held) or pick_field(rng, parsed, references)
    if chosen is None:
        return None
    record, item = chosen
    file_id, path_id = struct.unpack_from(code + "iq", data, item.offset)
    tree = parsed.tree_of(record)
    where = "object %d (%s) field %s (%s)" % (record.path_id, tree.root.type_name, "/".join(item.path[1:]), item.node.type_name)
    externals = len(parsed.externals)
    if part == "fileID":
        choices = [externals + 1, externals + 7, -1, -5, 1 << 20]
        # Another listed file that lacks the path ID names nothing too.
        for other in range(externals + 1):
            paths = held_path_ids(parsed, other, data_folder)
            if other != file_id and paths is not None and path_id not in paths:
                choices.append(other)
        new = pick(rng, [value for value in choices if value != file_id])
        return put(data, item.offset, code + "i", new), "%s file ID %d -> %d (path ID %d)" % (where, file_id, new, path_id)
    paths = held_path_ids(parsed, file_id, data_folder)
    if paths is None:
        return None
    choices = [path_id + 1, path_id + 100, -path_id, 1 << 33, 12345, max(paths) + 1 if paths else 1]
    new = pick(rng, [value for value in choices if value not in paths and value != 0])
    if new is None:
        return None
    return put(data, item.offset + 4, code + "q", new), "%s path ID %d -> %d (file ID %d)" % (where, path_id, new, file_id)


def layout_after(parsed, record, count_field):
    """Where the values after a block of fixed-size elements lie (each field's path, offset and
    size) and where the object's walk ends, or None when the object does not walk or the array
    holds compound elements."""
    try:
        fields, end = parsed.walk_object(record)
    except asset_file.FormatError:
        return None
    at = next((i for i, item in enumerate(fields) if item.offset == count_field.offset and item.path == count_field.path), None)
    if at is None or at + 1 >= len(fields) or fields[at + 1].path[-1] != "data[]":
        return None
    block = fields[at + 1]
    after = block.offset + block.size
    return end, [(item.path, item.offset, item.size) for item in fields[at + 2:] if item.offset >= after]


def damage_array_count(rng, parsed, data):
    counts = object_fields(parsed, lambda item: item.path[-1] == "size" and len(item.path) > 1 and item.path[-2] == "Array")
    chosen = pick_field(rng, parsed, counts)
    if chosen is None:
        return None
    record, item = chosen
    code = "<" if parsed.little else ">"
    old = struct.unpack_from(code + "i", data, item.offset)[0]
    choices = [value for value in [old + 1, old - 1, 0, old * 2 + 1, -1, 0x7FFFFFFF, 1 << 20] if value != old]
    tree = parsed.tree_of(record)
    where = "object %d (%s) array %s" % (record.path_id, tree.root.type_name, "/".join(item.path[1:-2]))
    before = layout_after(parsed, record, item)
    while choices:
        new = pick(rng, choices)
        damaged = put(data, item.offset, code + "i", new)
        # A count whose elements end in the same padding (a string one letter shorter or longer)
        # leaves every later value in its place: a valid file with another value in it.
        if before is None or layout_after(asset_file.AssetFile(damaged), record, item) != before:
            return damaged, "%s count %d -> %d" % (where, old, new)
        choices.remove(new)
    return None


# Values written over one stored value of an object (--types only): the edges of each kind of
# value, where an object's own checks matter.
FLOAT_VALUES = [0.0, -1.0, float("nan"), float("inf"), -float("inf"), 1e30, -1e30, 1e-30]
INT_VALUES = {1: [0, 1, 2, 0x7F, 0xFF], 2: [0, 1, 0x7FFF, 0xFFFF], 4: [0, 1, -1, 0x7FFFFFFF, -0x80000000, 1 << 20],
              8: [0, 1, -1, (1 << 63) - 1, -(1 << 63)]}
INT_CODES = {1: "B", 2: "H", 4: "i", 8: "q"}


def damage_value(rng, parsed, data):
    """One stored value inside an object rewritten: a float to an edge value (0, a negative, NaN,
    an infinity, a huge or tiny one), an integer to 0, 1, -1 or its type's extremes, one element
    of a block of fixed-size elements the same way. Letters of strings are left alone."""
    values = object_fields(parsed, lambda item: not item.node.type_name.startswith("PPtr<") and item.path[-1] != "size" and
                           "m_FileID" not in item.path and "m_PathID" not in item.path and item.node.type_name != "char" and
                           item.size > 0)
    chosen = pick_field(rng, parsed, values)
    if chosen is None:
        return None
    record, item = chosen
    code = "<" if parsed.little else ">"
    node = item.node
    element = node.byte_size if node.byte_size > 0 else item.size
    offset = item.offset
    index = ""
    if item.size > element:
        at = rng.randrange(item.size // element)
        offset += at * element
        index = "[%d]" % at
    tree = parsed.tree_of(record)
    where = "object %d (%s) value %s%s (%s)" % (record.path_id, tree.root.type_name, "/".join(item.path[1:]), index, node.type_name)
    if node.type_name == "float" and element == 4:
        new, fmt = pick(rng, FLOAT_VALUES), "f"
    elif node.type_name == "double" and element == 8:
        new, fmt = pick(rng, FLOAT_VALUES), "d"
    elif element in INT_CODES:
        fmt = INT_CODES[element]
        new = pick(rng, INT_VALUES[element])
        if new < 0:
            fmt = fmt.lower()
    else:
        return None
    old = struct.unpack_from(code + fmt, data, offset)[0]
    if old == new or (old != old and new != new):
        return None
    return put(data, offset, code + fmt, new), "%s %r -> %r" % (where, old, new)


# With --types the damage falls on those types' objects: their values, references, counts and
# records.
TYPE_KINDS = [("value", 60), ("reference-fileID", 6), ("reference-pathID", 6), ("array-count", 10),
              ("object-byteStart", 3), ("object-byteSize", 3), ("object-type", 3)]

KINDS = [
    # (name, weight)
    ("flip-metadata", 14),
    ("truncate", 6),
    ("remove", 2),
    ("node-name", 10),
    ("node-type", 8),
    ("node-byteSize", 6),
    ("node-version", 5),
    ("node-level", 4),
    ("node-isArray", 3),
    ("node-metaFlags", 4),
    ("object-pathID", 4),
    ("object-byteStart", 4),
    ("object-byteSize", 4),
    ("object-type", 4),
    ("external-path", 3),
    ("reference-fileID", 12),
    ("reference-pathID", 12),
    ("array-count", 8),
]


def choose_kind(rng):
    kinds = TYPE_KINDS if ONLY_TYPES is not None else KINDS
    total = sum(weight for _, weight in kinds)
    value = rng.randrange(total)
    for name, weight in kinds:
        if value < weight:
            return name
        value -= weight
    return KINDS[-1][0]


def damage(rng, kind, name, data, data_folder):
    """The damaged bytes (None to remove the file) and what was done, or None when the kind does
    not apply to the file."""
    if kind == "remove":
        return None, "removed"
    if kind == "truncate":
        size = rng.randrange(len(data))
        return data[:size], "cut to %d of %d bytes" % (size, len(data))
    parsed = asset_file.AssetFile(data)
    if kind == "flip-metadata":
        return flip_bits(rng, data, 0, 20 + parsed.metadata_size)
    if kind.startswith("node-"):
        return damage_node(rng, parsed, data, kind[5:])
    if kind.startswith("object-"):
        return damage_object_record(rng, parsed, data, kind[7:])
    if kind == "external-path":
        return damage_external(rng, parsed, data)
    if kind.startswith("reference-"):
        return damage_reference(rng, parsed, data, kind[10:], data_folder)
    if kind == "array-count":
        return damage_array_count(rng, parsed, data)
    if kind == "value":
        return damage_value(rng, parsed, data)
    raise ValueError(kind)


def serialized_files(data_folder):
    """The data folder's serialized files, checked against this reader."""
    files = []
    for name in sorted(os.listdir(data_folder)):
        path = os.path.join(data_folder, name)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as handle:
            data = handle.read()
        try:
            parsed = asset_file.AssetFile(data)
        except asset_file.FormatError:
            continue
        parsed.check_objects()
        if any(of_chosen_type(parsed, record) for record in parsed.objects):
            files.append((name, len(parsed.objects)))
    return files


def choose_file(rng, files):
    # The one-object files (empty shared assets of the listed scenes) are many and alike: they
    # get a share of their own, the others one each.
    large = [name for name, objects in files if objects > 1]
    small = [name for name, objects in files if objects <= 1]
    if small and (not large or rng.random() < 0.1):
        return pick(rng, small)
    return pick(rng, large)


def plan_copy(seed, number, files, data_folder):
    copy = Copy(number)
    rng = random.Random("%s:%d" % (seed, number))
    for _ in range(100):
        copy.file = choose_file(rng, files)
        copy.kind = choose_kind(rng)
        with open(os.path.join(data_folder, copy.file), "rb") as handle:
            data = handle.read()
        result = damage(rng, copy.kind, copy.file, data, data_folder)
        if result is not None and result[0] != data:
            copy.damaged, copy.description = result
            return copy
    raise RuntimeError("no damage applies to copy %d" % number)


# ---- Runs


def lay_out(game, folder, damaged_file=None, damaged_bytes=None):
    """A folder with the player under the game's name and its data folder, linked to the built
    game's files but for the damaged one, which is written anew."""
    name = os.path.basename(game)
    os.makedirs(folder)
    os.link(game, os.path.join(folder, name))
    source = game + "_Data"
    target = os.path.join(folder, name + "_Data")
    os.makedirs(target)
    for entry in os.listdir(source):
        path = os.path.join(source, entry)
        if os.path.isdir(path) or os.path.islink(path):
            os.symlink(os.path.realpath(path), os.path.join(target, entry))
        elif entry != damaged_file:
            os.link(path, os.path.join(target, entry))
    if damaged_file is not None and damaged_bytes is not None:
        with open(os.path.join(target, damaged_file), "wb") as handle:
            handle.write(damaged_bytes)
    os.makedirs(os.path.join(folder, "home", ".config"))


def run_player(game, folder, timeout, driver_wait=None, frames=None):
    """The player's status, whether it was killed, and the seconds it took. A run is killed at
    the time limit (its stacks written first), or, with driver_wait, once that long has passed
    without the game's driver starting: only the driver quits the game."""
    name = os.path.basename(game)
    environment = dict(os.environ)
    environment.update(HOME=os.path.join(folder, "home"), SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                       XDG_CONFIG_HOME=os.path.join(folder, "home", ".config"))
    environment.pop("DISPLAY", None)
    # Mesa's driver keeps blocks of its own to the end of the process: a sanitizer build's run
    # checks no leaks. Two drawing threads a run, since several runs draw at once.
    sanitizer = environment.get("ASAN_OPTIONS", "abort_on_error=1:allocator_may_return_null=1:detect_stack_use_after_return=0")
    environment["ASAN_OPTIONS"] = sanitizer + ":detect_leaks=0"
    environment.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    environment.setdefault("LP_NUM_THREADS", "2")
    arguments = [os.path.join(folder, name)] + SCREEN + [
        "-logfile", "log.txt", "-quit-after-frames", str(FRAMES if frames is None else frames), "-sample-windowed", "-screenshot", "shot.png",
        "-screenshot-frame", str(FIRST_SHOT_FRAME)]
    began = time.monotonic()
    with open(os.path.join(folder, "output.txt"), "wb") as output:
        process = subprocess.Popen(arguments, cwd=folder, env=environment, stdout=output, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        killed = False
        while True:
            try:
                status = process.wait(timeout=1)
                break
            except subprocess.TimeoutExpired:
                pass
            elapsed = time.monotonic() - began
            without_driver = driver_wait is not None and elapsed > driver_wait and \
                DRIVER_STARTED not in read_text(os.path.join(folder, "log.txt"))
            if elapsed > timeout or without_driver:
                if not without_driver:
                    write_stacks(process.pid, os.path.join(folder, "stacks.txt"))
                # The player's own process group, which it made for nothing else.
                os.killpg(process.pid, signal.SIGKILL)
                status = process.wait()
                killed = True
                break
    return status, killed, time.monotonic() - began


def write_stacks(pid, path):
    """Every thread's stack of a player that did not end, and the processor time it took, for
    telling a player stuck in a wait from one that goes on slowly (gdb, where present)."""
    try:
        with open("/proc/%d/stat" % pid) as handle:
            fields = handle.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        cpu = "processor time %.1f s (user %s, system %s ticks)\n" % ((int(fields[11]) + int(fields[12])) / ticks, fields[11], fields[12])
    except (OSError, IndexError, ValueError):
        cpu = "processor time unknown\n"
    gdb = shutil.which("gdb")
    stacks = ""
    if gdb is not None:
        try:
            stacks = subprocess.run([gdb, "-batch", "-p", str(pid), "-ex", "thread apply all bt 30"], capture_output=True, text=True,
                                    timeout=60).stdout
        except (OSError, subprocess.TimeoutExpired):
            stacks = "gdb did not answer\n"
    with open(path, "w") as handle:
        handle.write(cpu + stacks)


def read_text(path):
    try:
        with open(path, "rb") as handle:
            return handle.read().decode("utf-8", "replace")
    except OSError:
        return ""


def normalised(line, folder):
    """A line with what differs from run to run (the copy's folder, numbers, addresses) taken out."""
    line = line.replace(folder, "<folder>")
    return re.sub(r"0x[0-9a-fA-F]+|-?[0-9]+", "#", line)


def printed_lines(log, folder):
    """The log's lines that are printed, not part of a record's message (the engine's progress)."""
    return {normalised(line, folder) for line in log.split("\n") if line.strip()}


class Record:
    """A log record's message as it reads (text) and with what differs from run to run taken out
    (key), which the comparison with the undamaged run uses."""

    def __init__(self, key, text):
        self.key = key
        self.text = text


def engine_records(log, folder, printed=frozenset()):
    """The log's records that are not the game's own messages: each record ends with its
    "(Filename: " line, and the lines before it back to a blank line that the undamaged run
    printed too are progress lines, not the message. The game's own messages are lines of their
    own (its Debug.Log records carry no "(Filename: " line; its errors keep theirs): a record
    after one begins after it."""
    records = []
    block = []
    game = False
    for line in log.split("\n"):
        if not line:
            block, game = [], False
            continue
        if line.startswith("(Filename: "):
            message = [(key, text) for key, text in block if text.strip() and key not in printed]
            if not game and message:
                records.append(Record("\n".join(key for key, _ in message), "\n".join(text for _, text in message)))
            block, game = [], False
            continue
        if line.startswith("SampleGame: "):
            block, game = [(normalised(line, folder), line)], True
            continue
        if game and line != " ":
            block, game = [], False
        block.append((normalised(line, folder), line))
    return records


def screenshots(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("shot") and name.endswith(".png"))


def compare_pictures(baseline_folder, baseline_shots, folder):
    """The pictures that differ from the baseline's, each with a word on how."""
    differences = []
    shots = screenshots(folder)
    for name in baseline_shots:
        if name not in shots:
            differences.append("%s missing" % name)
            continue
        with open(os.path.join(baseline_folder, name), "rb") as handle:
            expected = handle.read()
        with open(os.path.join(folder, name), "rb") as handle:
            actual = handle.read()
        if expected == actual:
            continue
        try:
            a, b = read_png(os.path.join(baseline_folder, name)), read_png(os.path.join(folder, name))
            if a.shape != b.shape:
                differences.append("%s is %dx%d" % (name, b.shape[1], b.shape[0]))
            else:
                changed = int((abs(a - b).max(axis=2) > 0).sum())
                if changed:
                    differences.append("%s: %d pixels" % (name, changed))
        except Exception as error:  # a damaged run can write a broken file
            differences.append("%s unreadable (%s)" % (name, error))
    for name in shots:
        if name not in baseline_shots:
            differences.append("%s is extra" % name)
    return differences


def judge(copy, status, killed, folder, baseline):
    output = read_text(os.path.join(folder, "output.txt"))
    log = read_text(os.path.join(folder, "log.txt"))
    text = output + "\n" + log
    crash = next((line for line in CRASH_TEXTS if line in text), None)
    # Only the game's driver quits: a player whose first scene never ran its driver (its file
    # cannot be read) runs until it is killed, and is judged by what it drew and logged.
    if killed and DRIVER_STARTED in log:
        copy.outcome, copy.detail = "hung", "killed after the time limit"
        return
    if (status < 0 and not killed) or crash is not None:
        copy.outcome = "crashed"
        copy.detail = "signal %d" % -status if status < 0 else "status %d" % status
        if crash is not None:
            copy.detail += ", \"%s\"" % crash
        return
    differences = compare_pictures(baseline["folder"], baseline["shots"], folder)
    new_records = [record for record in engine_records(log, folder, baseline["printed"]) if record.key not in baseline["records"]]
    # A start-up that fails prints the step that failed, then this line, and ends with status 1:
    # printed lines, not records, which say why as well.
    lines = [line.strip() for line in text.split("\n") if line.strip()]
    if status == 1 and STARTUP_FAILURE in lines:
        at = lines.index(STARTUP_FAILURE)
        new_records.append(Record(STARTUP_FAILURE, " | ".join(lines[max(0, at - 3):at + 1])))
    if not differences:
        copy.outcome = "same"
        copy.detail = "%d new records" % len(new_records) if new_records else ""
    elif new_records:
        copy.outcome = "explained"
        copy.detail = "%s; %s" % (differences[0], new_records[0].text.replace(folder + "/", "").replace("\n", " | ")[:300])
    else:
        copy.outcome = "unexplained"
        copy.detail = "; ".join(differences[:3]) + ("; ..." if len(differences) > 3 else "") + " (status %d)" % status


def run_baseline(game, work, timeout, frames=None):
    folder = os.path.join(work, "baseline")
    shutil.rmtree(folder, ignore_errors=True)
    lay_out(game, folder)
    status, killed, seconds = run_player(game, folder, timeout, frames=frames)
    log = read_text(os.path.join(folder, "log.txt"))
    if killed or status != 0 or "checks passed" not in log:
        sys.exit("the undamaged game did not pass its checks (status %d%s); see %s" % (status, ", killed" if killed else "", folder))
    shots = screenshots(folder)
    # A second run must draw the same: a picture that changes by itself cannot be judged.
    again = os.path.join(work, "baseline-again")
    shutil.rmtree(again, ignore_errors=True)
    lay_out(game, again)
    run_player(game, again, timeout, frames=frames)
    differences = compare_pictures(folder, shots, again)
    if differences:
        sys.exit("two undamaged runs draw differently: %s" % "; ".join(differences))
    shutil.rmtree(again)
    # The baseline's own records are none in a clean run; the printed lines are what a record's
    # block holds besides its message.
    printed = printed_lines(log, folder) - {line for record in engine_records(log, folder) for line in record.key.split("\n")}
    return {"folder": folder, "shots": shots, "records": {record.key for record in engine_records(log, folder, printed)}, "printed": printed,
            "seconds": seconds}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game", required=True, help="the built player beside its data folder (<game>_Data)")
    parser.add_argument("--copies", type=int, default=20)
    parser.add_argument("--first", type=int, default=0, help="the number of the first copy")
    parser.add_argument("--seed", default="1")
    parser.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2) // 2)))
    parser.add_argument("--work", help="the folder the copies are laid out in (a temporary one by default)")
    parser.add_argument("--keep", action="store_true", help="keep every copy's folder, not only the failed ones")
    parser.add_argument("--timeout", type=float, help="seconds a run may take (default 30 times the undamaged run, at least 120)")
    parser.add_argument("--frames", type=int, help="frames the game runs (default %d: the later listed scenes need more)" % FRAMES)
    parser.add_argument("--types", help="damage only objects of these types (comma-separated names), their values too")
    arguments = parser.parse_args()
    global ONLY_TYPES
    if arguments.types:
        ONLY_TYPES = set(arguments.types.split(","))

    game = os.path.abspath(arguments.game)
    data_folder = game + "_Data"
    if not os.path.isfile(game) or not os.path.isdir(data_folder):
        sys.exit("no game at %s with its data folder %s" % (game, data_folder))
    work = arguments.work or tempfile.mkdtemp(prefix="damaged-data-")
    work = os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    began = time.monotonic()

    files = serialized_files(data_folder)
    baseline = run_baseline(game, work, 600, arguments.frames)
    # Generous: a machine loaded by other work slows a run down many times.
    timeout = arguments.timeout or max(120.0, 30 * baseline["seconds"])
    driver_wait = max(60.0, 10 * baseline["seconds"])
    print("damaged_data: undamaged run %.1f s, %d screenshots; %d serialized files; copies %d to %d, seed %s, %d jobs" %
          (baseline["seconds"], len(baseline["shots"]), len(files), arguments.first, arguments.first + arguments.copies - 1,
           arguments.seed, arguments.jobs), flush=True)

    def run_copy(number):
        copy = plan_copy(arguments.seed, number, files, data_folder)
        folder = os.path.join(work, "copy%04d" % number)
        shutil.rmtree(folder, ignore_errors=True)
        lay_out(game, folder, copy.file, copy.damaged)
        copy.damaged = None
        status, killed, copy.seconds = run_player(game, folder, timeout, driver_wait, arguments.frames)
        judge(copy, status, killed, folder, baseline)
        with open(os.path.join(folder, "damage.txt"), "w") as handle:
            handle.write("%s: %s: %s\n%s: %s\n" % (copy.file, copy.kind, copy.description, copy.outcome, copy.detail))
        if copy.outcome in ("same", "explained") and not arguments.keep:
            shutil.rmtree(folder)
        return copy

    copies = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        for copy in pool.map(run_copy, range(arguments.first, arguments.first + arguments.copies)):
            copies.append(copy)
            print("copy %d: %s: %s: %s: %s%s" % (copy.number, copy.file, copy.kind, copy.description, copy.outcome,
                                                 ": " + copy.detail if copy.detail else ""), flush=True)

    outcomes = ["same", "explained", "unexplained", "crashed", "hung"]
    counts = {outcome: sum(1 for copy in copies if copy.outcome == outcome) for outcome in outcomes}
    print("damaged_data: by kind (same / explained / unexplained / crashed / hung):")
    for kind, _ in (TYPE_KINDS if ONLY_TYPES is not None else KINDS):
        of_kind = [copy for copy in copies if copy.kind == kind]
        if of_kind:
            print("  %-18s %s" % (kind, " / ".join(str(sum(1 for copy in of_kind if copy.outcome == outcome)) for outcome in outcomes)))
    failed = [copy for copy in copies if copy.outcome not in ("same", "explained")]
    # Damage of these kinds changes some picture in a good share of the copies: a batch in which
    # none changes compares nothing.
    blind = len(copies) >= 10 and not any(copy.outcome != "same" for copy in copies)
    for copy in failed:
        print("damaged_data: %s copy %d (%s: %s: %s): %s; kept in %s" % (copy.outcome, copy.number, copy.file, copy.kind,
                                                                       copy.description, copy.detail,
                                                                       os.path.join(work, "copy%04d" % copy.number)))
    print("damaged_data: %d copies in %.0f s: %s" % (len(copies), time.monotonic() - began,
                                                   ", ".join("%d %s" % (counts[outcome], outcome) for outcome in outcomes)))
    if blind:
        print("damaged_data: no copy drew differently from the undamaged game: the pictures are not compared")
    if not failed and not blind and not arguments.keep and not arguments.work:
        shutil.rmtree(work)
    return 1 if failed or blind else 0


if __name__ == "__main__":
    sys.exit(main())
