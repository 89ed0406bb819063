#!/usr/bin/env python3
"""Writes the managed declarations of the 2D physics entry rows (the *.inc files beside this
script) into the module assembly's Physics2DBindings.cs: one extern per entry, and for every
property row the property over it. Run after changing a row:
    python3 Modules/Physics2D/Bindings/WriteManagedDeclarations.py
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
TABLES = ["Physics2DOldStyleBindings.inc", "Physics2DClassBindings.inc", "BodyColliderBindings.inc", "JointEffectorBindings.inc"]
OUTPUT = os.path.join(ROOT, "Managed", "MorixEngine.Physics2DModule", "Physics2DBindings.cs")
STATIC_CLASSES = {"Physics2D"}
# Entries that only the module's own managed code calls.
INTERNAL_MEMBERS = {"GetColliderFromInstanceID", "GetRigidbodyFromInstanceID", "CreateCollisionContacts"}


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
    for table in TABLES:
        path = os.path.join(HERE, table)
        if not os.path.exists(path):
            continue
        for line in open(path):
            match = re.match(r"MORIX_P2D_(\w+)\((.*)\)\s*$", line.strip())
            if match:
                yield match.group(1), split_arguments(match.group(2))


def main():
    classes = {}
    order = []

    def add(klass, text):
        if klass not in classes:
            classes[klass] = []
            order.append(klass)
        classes[klass].append(text)

    extern = "        [MethodImpl(MethodImplOptions.InternalCall)]\n"
    accessors = {}
    for kind, args in rows():
        if kind == "METHOD":
            klass, member, _, declaration = args[0], args[1], args[2], args[3].strip('"')
            static = declaration.startswith("static ")
            body = declaration[len("static "):] if static else declaration
            accessor = re.match(r"(get|set)_(\w+)$", member)
            if accessor:
                # Accessors written by hand make one property with extern accessors.
                prop = accessor.group(2)
                kind_of = accessor.group(1)
                cs = body.split()[0] if kind_of == "get" else re.search(r"\(([\w\[\]]+) value\)", body).group(1)
                key = (klass, prop)
                if key not in accessors:
                    accessors[key] = {"type": cs, "static": static, "kinds": []}
                    add(klass, key)
                accessors[key]["kinds"].append(kind_of)
                continue
            visibility = "internal" if re.search(r"Internal|INTERNAL|Injected", member) or member in INTERNAL_MEMBERS else "public"
            add(klass, extern + "        " + visibility + " " + ("static " if static else "") + "extern " + body + ";")
            continue
        if kind.startswith("STATIC_"):
            klass, prop, cs = "Physics2D", args[0], args[2]
            kind = kind[len("STATIC_"):]
            static = "static "
        else:
            klass, prop, cs = args[0], args[2], args[4]
            static = ""
        if kind == "PROPERTY":
            add(klass, f"        public {static}extern {cs} {prop}\n        {{\n            [MethodImpl(MethodImplOptions.InternalCall)] get;\n"
                       f"            [MethodImpl(MethodImplOptions.InternalCall)] set;\n        }}")
        elif kind == "GETTER":
            add(klass, f"        public {static}extern {cs} {prop}\n        {{\n            [MethodImpl(MethodImplOptions.InternalCall)] get;\n        }}")
        elif kind in ("PROPERTY_INJECTED", "GETTER_INJECTED"):
            setter = kind == "PROPERTY_INJECTED"
            text = f"        public {static}{cs} {prop}\n        {{\n            get {{ {cs} ret; get_{prop}_Injected(out ret); return ret; }}\n"
            if setter:
                text += f"            set {{ set_{prop}_Injected(ref value); }}\n"
            text += "        }\n"
            text += extern + f"        {static}extern void get_{prop}_Injected(out {cs} ret);"
            if setter:
                text += "\n" + extern + f"        {static}extern void set_{prop}_Injected(ref {cs} value);"
            add(klass, text)
        else:
            sys.exit("unknown row form " + kind)

    out = ["// Written by Modules/Physics2D/Bindings/WriteManagedDeclarations.py from the entry rows; do not edit.",
           "using System.Runtime.CompilerServices;", "", "namespace MorixEngine", "{"]
    for klass in order:
        out.append(f"    public {'static ' if klass in STATIC_CLASSES else ''}partial class {klass}")
        out.append("    {")
        texts = []
        for item in classes[klass]:
            if isinstance(item, tuple):
                info = accessors[item]
                text = f"        public {'static ' if info['static'] else ''}extern {info['type']} {item[1]}\n        {{\n"
                for kind_of in info["kinds"]:
                    text += f"            [MethodImpl(MethodImplOptions.InternalCall)] {kind_of};\n"
                text += "        }"
                item = text
            texts.append(item)
        out.append("\n\n".join(texts))
        out.append("    }")
        out.append("")
    out[-1] = "}"
    open(OUTPUT, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
