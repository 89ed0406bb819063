#!/usr/bin/env python3
"""Writes the managed declarations of the legacy particle classes' entry rows
(ParticlesLegacyBindings.inc beside this script) into the module assembly's
ParticlesLegacyBindings.cs: one extern per entry, and for every property row the property over
it. The build runs it (Managed/CMakeLists.txt) whenever a row changes and compiles what it
writes into the assembly:
    python3 Modules/ParticlesLegacy/Bindings/WriteManagedDeclarations.py <output .cs>
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Managed"))
from managed_declarations import Declarations, by_reference_property, extern_property, macro_rows  # noqa: E402

TABLE = os.path.join(HERE, "ParticlesLegacyBindings.inc")


def main():
    declarations = Declarations()
    for kind, args in macro_rows([TABLE], "MORIX_LEGACY_PARTICLES_"):
        klass = args[0]
        if kind in ("PROPERTY", "GETTER"):
            declarations.add(klass, extern_property("", args[2], args[1], kind == "PROPERTY"))
        elif kind == "VECTOR":
            declarations.add(klass, by_reference_property("", "Vector3", args[1], True, f"INTERNAL_get_{args[1]}",
                                                          f"INTERNAL_set_{args[1]}", "value"))
        elif kind in ("METHOD", "INTERNAL"):
            declarations.add_method(klass, args[1], args[2].strip('"'), kind == "INTERNAL")
        else:
            sys.exit("unknown row form " + kind)
    if len(sys.argv) != 2:
        sys.exit("usage: %s <output .cs>" % sys.argv[0])
    declarations.write(sys.argv[1], "Modules/ParticlesLegacy/Bindings/WriteManagedDeclarations.py", set())


if __name__ == "__main__":
    main()
