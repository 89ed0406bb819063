#!/usr/bin/env python3
"""Writes the managed declarations of the 3D physics entry rows (PhysicsBindings.inc beside this
script) into the module assembly's PhysicsBindings.cs: one extern per entry, and for every
property row the property over it. The build runs it (Managed/CMakeLists.txt)
whenever a row changes and compiles what it writes into the assembly:
    python3 Modules/Physics/Bindings/WriteManagedDeclarations.py <output .cs>
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Managed"))
from managed_declarations import Declarations, by_reference_property, extern_property, macro_rows  # noqa: E402

TABLE = os.path.join(HERE, "PhysicsBindings.inc")
STATIC_CLASSES = {"Physics"}
STRUCTS = {"ContactPoint", "RaycastHit"}


def struct_property(static, cs, prop, setter):
    return by_reference_property(static, cs, prop, setter, f"INTERNAL_get_{prop}", f"INTERNAL_set_{prop}", "value")


def main():
    declarations = Declarations()
    add = declarations.add
    for kind, args in macro_rows([TABLE], "MORIX_PHYSICS_"):
        if kind == "METHOD":
            member = args[1]
            # Entries named INTERNAL_* or Internal_* stay behind the public methods over them.
            declarations.add_method(args[0], member, args[4].strip('"'), member.lower().startswith("internal_"))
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
    if len(sys.argv) != 2:
        sys.exit("usage: %s <output .cs>" % sys.argv[0])
    output = sys.argv[1]
    declarations.write(output, "Modules/Physics/Bindings/WriteManagedDeclarations.py", STATIC_CLASSES, STRUCTS)


if __name__ == "__main__":
    main()
