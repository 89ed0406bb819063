"""What the source checks share: reading C++ sources with their comments and string literals
blanked (so that a commented-out line or a message text never counts), the library that owns a
path (the longest library folder that holds it, as the configure step's layer check decides),
and the floors a library folder is split into (MORIX_FLOORS_<folder> of the layer file)."""

import os
import re

CPP_SUFFIXES = (".h", ".cpp", ".inc")


def blank_comments_and_strings(text):
    """The text with every comment, string literal and character literal replaced by spaces,
    newlines kept, so that offsets and line numbers stay those of the file."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren] if open_paren >= 0 else ""
            end = text.find(")" + delimiter + '"', open_paren + 1) if open_paren >= 0 else -1
            j = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and (
                    i + 2 >= n or text[i + 2] != "'"):
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else " " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_code(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return blank_comments_and_strings(f.read())


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def cpp_files(root, folders):
    """The C++ files under the folders (relative to root), as paths relative to root, sorted."""
    found = []
    for folder in folders:
        base = os.path.join(root, folder)
        for directory, subfolders, files in os.walk(base):
            subfolders.sort()
            for name in files:
                if name.endswith(CPP_SUFFIXES):
                    found.append(os.path.relpath(os.path.join(directory, name), root))
    return sorted(found)


def is_test_path(path):
    return "/Tests/" in "/" + path


def read_library_folders(manifest):
    """{folder: library} from the configure step's list, one library a line:
    "<library> <folder> [<folder> ...]", folders relative to the source root."""
    folders = {}
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            for folder in fields[1:]:
                folders[folder.rstrip("/")] = fields[0]
    return folders


def owning_library(path, folders):
    best = ""
    for folder in folders:
        if path.startswith(folder + "/") and len(folder) > len(best):
            best = folder
    return folders.get(best, "")


def library_folder(path, folders):
    """The longest library folder that holds the path, or ""."""
    best = ""
    for folder in folders:
        if path.startswith(folder + "/") and len(folder) > len(best):
            best = folder
    return best


FLOORS = re.compile(r"\bset\s*\(\s*MORIX_FLOORS_(\w+)((?:\s+\"[^\"]*\")+)\s*\)")
MODULE_FLOORS = re.compile(r"\bmorix_module_floors\s*\(((?:\s*\"[^\"]*\")+)\s*\)")


def c_identifier(text):
    """CMake's string(MAKE_C_IDENTIFIER)."""
    identifier = re.sub(r"[^A-Za-z0-9_]", "_", text)
    return "_" + identifier if identifier[:1].isdigit() else identifier


def read_floors(layers_text):
    """{C identifier of a folder: [[sub-folder, ...] per floor, lowest first]} from the text of
    the layer file (cmake/MorixLayers.cmake): each set(MORIX_FLOORS_<folder> "<floor>" ...),
    "." standing for the files directly in the folder."""
    floors = {}
    for match in FLOORS.finditer(re.sub(r"#[^\n]*", "", layers_text)):
        floors[match.group(1)] = [entry.split() for entry in re.findall(r"\"([^\"]*)\"", match.group(2))]
    return floors


def read_module_floors(root):
    """{C identifier of a module folder: floors} from the modules' own CMakeLists.txt under
    <root>/Modules: each morix_module_floors("<floor>" ...)."""
    floors = {}
    modules = os.path.join(root, "Modules")
    if not os.path.isdir(modules):
        return floors
    for name in sorted(os.listdir(modules)):
        path = os.path.join(modules, name, "CMakeLists.txt")
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        match = MODULE_FLOORS.search(text)
        if match:
            floors[c_identifier("Modules/" + name)] = [entry.split() for entry in re.findall(r"\"([^\"]*)\"", match.group(1))]
    return floors


def read_floors_file(path):
    """The floors of the layer file at <root>/cmake/MorixLayers.cmake and of the modules that
    declare theirs in their own folders under <root>."""
    if not path:
        return {}
    with open(path, encoding="utf-8") as f:
        floors = read_floors(f.read())
    floors.update(read_module_floors(os.path.dirname(os.path.dirname(os.path.abspath(path)))))
    return floors


def floor_of(folder, path, floors):
    """(floor index, sub-folder) of a path inside a folder split into floors; the index is
    None for a sub-folder without a floor."""
    rest = path[len(folder) + 1:]
    subfolder = rest.split("/")[0] if "/" in rest else "."
    for index, entry in enumerate(floors):
        if subfolder in entry:
            return index, subfolder
    return None, subfolder
