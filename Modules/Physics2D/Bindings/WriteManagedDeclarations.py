#!/usr/bin/env python3
"""Writes the managed declarations of the 2D physics entry rows (the *.inc files beside this
script) into the module assembly's Physics2DBindings.cs: one extern per entry, and for every
property row the property over it. The build runs it (Managed/CMakeLists.txt)
whenever a row changes and compiles what it writes into the assembly:
    python3 Modules/Physics2D/Bindings/WriteManagedDeclarations.py <output .cs>
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Managed"))
from managed_declarations import Declarations, by_reference_property, extern_property, macro_rows  # noqa: E402

TABLES = ["Physics2DOldStyleBindings.inc", "Physics2DClassBindings.inc", "BodyColliderBindings.inc", "JointEffectorBindings.inc"]
STATIC_CLASSES = {"Physics2D"}
# Entries that only the module's own managed code calls.
INTERNAL_MEMBERS = {"GetColliderFromInstanceID", "GetRigidbodyFromInstanceID", "CreateCollisionContacts"}


def main():
    declarations = Declarations()
    for kind, args in macro_rows([os.path.join(HERE, table) for table in TABLES], "MORIX_P2D_"):
        if kind == "METHOD":
            member = args[1]
            internal = bool(re.search(r"Internal|INTERNAL|Injected", member)) or member in INTERNAL_MEMBERS
            declarations.add_method(args[0], member, args[3].strip('"'), internal)
            continue
        if kind.startswith("STATIC_"):
            klass, prop, cs = "Physics2D", args[0], args[2]
            kind = kind[len("STATIC_"):]
            static = "static "
        else:
            klass, prop, cs = args[0], args[2], args[4]
            static = ""
        if kind in ("PROPERTY", "GETTER"):
            declarations.add(klass, extern_property(static, cs, prop, kind == "PROPERTY"))
        elif kind in ("PROPERTY_INJECTED", "GETTER_INJECTED"):
            declarations.add(klass, by_reference_property(static, cs, prop, kind == "PROPERTY_INJECTED", f"get_{prop}_Injected",
                                                          f"set_{prop}_Injected", "ret"))
        else:
            sys.exit("unknown row form " + kind)
    if len(sys.argv) != 2:
        sys.exit("usage: %s <output .cs>" % sys.argv[0])
    output = sys.argv[1]
    declarations.write(output, "Modules/Physics2D/Bindings/WriteManagedDeclarations.py", STATIC_CLASSES)


if __name__ == "__main__":
    main()
