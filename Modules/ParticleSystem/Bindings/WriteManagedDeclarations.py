#!/usr/bin/env python3
"""Writes the managed declarations of the particle module's entry rows (ParticleSystemBindings.inc
beside this script) into the module assembly's ParticleSystemBindings.cs: each row's extern as
its last argument declares it, inside its class (a module's value type nested in ParticleSystem,
"ParticleSystem/MainModule"), and the get_/set_ rows of one property as that property with
extern accessors. The build runs it (Managed/MorixEngine.ParticleSystemModule/CMakeLists.txt)
whenever a row changes and compiles what it writes into the assembly:
    python3 Modules/ParticleSystem/Bindings/WriteManagedDeclarations.py <output .cs>
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Managed"))
from managed_declarations import macro_rows  # noqa: E402

ATTRIBUTE = "[MethodImpl(MethodImplOptions.InternalCall)]"
# The declaration of each class the rows name, as the hand-written parts declare it (the
# extensions' engine side, ParticleSystemExtensionsImpl, is written here alone: no call waits for
# the system's update beyond what the engine needs); a class nested in ParticleSystem
# ("ParticleSystem/<Name>") is one of the module value types.
TYPES = {
    "ParticleSystem": "public sealed partial class ParticleSystem",
    "ParticleSystemRenderer": "public sealed partial class ParticleSystemRenderer",
    "ParticleCollisionEvent": "public partial struct ParticleCollisionEvent",
    "ParticleSystemExtensionsImpl": "internal static partial class ParticleSystemExtensionsImpl",
}
NESTED = "public partial struct {}"


def unquote(text):
    if not (len(text) >= 2 and text[0] == '"' and text[-1] == '"'):
        sys.exit("a row's class and declaration are quoted: " + text)
    return text[1:-1]


def read_rows(path):
    """(class path, member, declaration) of every row, in row order."""
    rows = []
    for form, args in macro_rows([path], "MORIX_PARTICLE_"):
        if form not in ("MODULE_NAME", "MODULE_CALL", "CALL"):
            sys.exit("unknown row form " + form)
        klass = unquote(args[0])
        if form.startswith("MODULE"):
            klass = "ParticleSystem/" + klass
        rows.append((klass, args[1], unquote(args[-1])))
    return rows


def declared_name(declaration):
    """The member an extern declaration declares: the method before its parameters, or the
    property at the end of a property's head; None when it declares no extern."""
    method = re.match(r"(?:\w+\s+)*extern\s+[\w.<>\[\], ]+?\s+(\w+)\s*\([^()]*\)$", declaration)
    if method:
        return method.group(1)
    prop = re.match(r"(?:\w+\s+)*extern\s+[\w.<>\[\]]+\s+(\w+)$", declaration)
    return prop.group(1) if prop else None


def members_of(rows):
    """The members of each class in the order their rows come: an extern method per row, and one
    property for the get_/set_ rows whose declaration is the property's head. A row whose
    declaration declares another member than the row registers (which the runtime would then
    never bind) stops the writer."""
    classes, order, properties = {}, [], {}
    for klass, member, declaration in rows:
        name = declared_name(declaration)
        accessor = re.match(r"(get|set)_(\w+)$", member)
        expected = accessor.group(2) if accessor and not declaration.endswith(")") else member
        if name != expected:
            sys.exit(f"the row {klass}::{member} declares {name or 'no extern'} ({declaration})")
        if klass not in classes:
            classes[klass] = []
            order.append(klass)
        if accessor and not declaration.endswith(")"):
            key = (klass, accessor.group(2))
            if key not in properties:
                properties[key] = {"head": declaration, "kinds": []}
                classes[klass].append(key)
            elif properties[key]["head"] != declaration:
                sys.exit(f"the accessors of {klass}.{accessor.group(2)} declare different properties")
            properties[key]["kinds"].append(accessor.group(1))
            continue
        classes[klass].append(f"{ATTRIBUTE} {declaration};")
    return classes, order, properties


def member_texts(items, properties, indent):
    texts = []
    for item in items:
        if isinstance(item, tuple):
            info = properties[item]
            accessors = " ".join(f"{ATTRIBUTE} {kind};" for kind in info["kinds"])
            item = f"{info['head']} {{ {accessors} }}"
        texts.append(indent + item)
    return texts


def write(rows, output):
    classes, order, properties = members_of(rows)
    out = [f"// Written by Modules/ParticleSystem/Bindings/WriteManagedDeclarations.py from the entry rows; do not edit.",
           "using System.Collections.Generic;", "using System.Runtime.CompilerServices;", "using System.Runtime.InteropServices;", "",
           "namespace MorixEngine", "{"]
    nested = {}
    for klass in order:
        outer, _, inner = klass.partition("/")
        if inner:
            nested.setdefault(outer, []).append(inner)
    tops = []
    for klass in order:
        outer = klass.partition("/")[0]
        if outer not in tops:
            tops.append(outer)
    for top in tops:
        if top not in TYPES:
            sys.exit("no declaration for the class " + top)
        out.append("    " + TYPES[top])
        out.append("    {")
        out.extend(member_texts(classes.get(top, []), properties, "        "))
        for inner in nested.get(top, []):
            out.append("        " + NESTED.format(inner))
            out.append("        {")
            out.extend(member_texts(classes[top + "/" + inner], properties, "            "))
            out.append("        }")
        out.append("    }")
    out.append("}")
    open(output, "w").write("\n".join(out) + "\n")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: %s <output .cs>" % sys.argv[0])
    write(read_rows(os.path.join(HERE, "ParticleSystemBindings.inc")), sys.argv[1])


if __name__ == "__main__":
    main()
