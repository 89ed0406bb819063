#!/usr/bin/env python3
"""Writes the managed declarations of the 3D physics entry rows (PhysicsBindings.inc beside this
script) into the module assembly's PhysicsBindings.cs: one extern per entry, and for every
property row the property over it. Run after changing a row:
    python3 Modules/Physics/Bindings/WriteManagedDeclarations.py
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
TABLE = os.path.join(HERE, "PhysicsBindings.inc")
OUTPUT = os.path.join(ROOT, "Managed", "MorixEngine.PhysicsModule", "PhysicsBindings.cs")
STATIC_CLASSES = {"Physics"}
STRUCTS = {"ContactPoint", "RaycastHit"}
EXTERN = "        [MethodImpl(MethodImplOptions.InternalCall)]\n"
ACCESSOR = "            [MethodImpl(MethodImplOptions.InternalCall)] "


def split_arguments(text):
    parts, depth, current, quoted = [], 0, "", False
    for ch in text:
        if ch == '"':
            quoted = not quoted
        if not quoted:
            if ch == "(":
                depth += 1
            elif ch == ")":
                depth -= 1
            elif ch == "," and depth == 0:
                parts.append(current.strip())
                current = ""
                continue
        current += ch
    parts.append(current.strip())
    return parts


def rows():
    for line in open(TABLE):
        match = re.match(r"MORIX_PHYSICS_(\w+)\((.*)\)\s*$", line.strip())
        if match:
            yield match.group(1), split_arguments(match.group(2))


def extern_property(static, cs, prop, setter):
    text = f"        public {static}extern {cs} {prop}\n        {{\n{ACCESSOR}get;\n"
    if setter:
        text += f"{ACCESSOR}set;\n"
    return text + "        }"


def struct_property(static, cs, prop, setter):
    text = f"        public {static}{cs} {prop}\n        {{\n            get {{ {cs} value; INTERNAL_get_{prop}(out value); return value; }}\n"
    if setter:
        text += f"            set {{ INTERNAL_set_{prop}(ref value); }}\n"
    text += "        }\n"
    text += EXTERN + f"        {static}extern void INTERNAL_get_{prop}(out {cs} value);"
    if setter:
        text += "\n" + EXTERN + f"        {static}extern void INTERNAL_set_{prop}(ref {cs} value);"
    return text


def main():
    classes, order, accessors = {}, [], {}

    def add(klass, item):
        if klass not in classes:
            classes[klass] = []
            order.append(klass)
        classes[klass].append(item)

    for kind, args in rows():
        if kind == "METHOD":
            klass, member, declaration = args[0], args[1], args[4].strip('"')
            static = declaration.startswith("static ")
            body = declaration[len("static "):] if static else declaration
            accessor = re.match(r"(get|set)_(\w+)$", member)
            if accessor:
                kind_of, prop = accessor.group(1), accessor.group(2)
                cs = body.split()[0] if kind_of == "get" else re.search(r"\((\w+) value\)", body).group(1)
                key = (klass, prop)
                if key not in accessors:
                    accessors[key] = {"type": cs, "static": static, "kinds": []}
                    add(klass, key)
                accessors[key]["kinds"].append(kind_of)
                continue
            # Entries named INTERNAL_* or Internal_* stay behind the public methods over them.
            access = "internal " if member.lower().startswith("internal_") else "public "
            add(klass, EXTERN + "        " + access + ("static " if static else "") + "extern " + body + ";")
        elif kind == "SETTING":
            add("Physics", extern_property("static ", args[2], args[0], True))
        elif kind == "STRUCT_SETTING":
            add("Physics", struct_property("static ", args[2], args[0], True))
        elif kind == "RETIRED_SETTING":
            add("Physics", extern_property("static ", "float", args[0], True))
        elif kind == "RETIRED_PROPERTY":
            add(args[0], extern_property("", "float", args[1], True))
        elif kind in ("PROPERTY", "GETTER"):
            add(args[0], extern_property("", args[4], args[2], kind == "PROPERTY"))
        elif kind in ("STRUCT_PROPERTY", "STRUCT_GETTER"):
            add(args[0], struct_property("", args[4], args[2], kind == "STRUCT_PROPERTY"))
        else:
            sys.exit("unknown row form " + kind)

    out = ["// Written by Modules/Physics/Bindings/WriteManagedDeclarations.py from the entry rows; do not edit.",
           "using System.Runtime.CompilerServices;", "", "namespace MorixEngine", "{"]
    for klass in order:
        shape = "struct" if klass in STRUCTS else "class"
        out.append(f"    public {'static ' if klass in STATIC_CLASSES else ''}partial {shape} {klass}")
        out.append("    {")
        texts = []
        for item in classes[klass]:
            if isinstance(item, tuple):
                info = accessors[item]
                text = f"        public {'static ' if info['static'] else ''}extern {info['type']} {item[1]}\n        {{\n"
                for kind_of in info["kinds"]:
                    text += f"{ACCESSOR}{kind_of};\n"
                item = text + "        }"
            texts.append(item)
        out.append("\n\n".join(texts))
        out.append("    }")
        out.append("")
    out[-1] = "}"
    open(OUTPUT, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
