"""What the modules' declaration writers share: reading the entry rows of their call tables
(macro rows such as MORIX_PHYSICS_METHOD(...)), collecting the externs and properties of each
managed class in row order, and writing them as partial classes of namespace MorixEngine."""
import os
import re

EXTERN = "        [MethodImpl(MethodImplOptions.InternalCall)]\n"
ACCESSOR = "            [MethodImpl(MethodImplOptions.InternalCall)] "


def split_arguments(text):
    """The top-level comma-separated arguments of a row, quotes and parentheses kept whole."""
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


def macro_rows(paths, prefix):
    """(form, arguments) of every row prefix + form(...) in the files, in file and line order;
    a file that is not there has none."""
    pattern = re.compile(prefix + r"(\w+)\((.*)\)\s*$")
    for path in paths:
        if not os.path.exists(path):
            continue
        for line in open(path):
            match = pattern.match(line.strip())
            if match:
                yield match.group(1), split_arguments(match.group(2))


class Declarations:
    """The members of each managed class in the order their rows come."""

    def __init__(self):
        self.classes, self.order, self.accessors = {}, [], {}

    def add(self, klass, item):
        if klass not in self.classes:
            self.classes[klass] = []
            self.order.append(klass)
        self.classes[klass].append(item)

    def add_method(self, klass, member, declaration, internal):
        """A method row: get_/set_ entries written by hand become one property with extern
        accessors; any other entry an extern method, internal or public."""
        static = declaration.startswith("static ")
        body = declaration[len("static "):] if static else declaration
        accessor = re.match(r"(get|set)_(\w+)$", member)
        if accessor:
            kind_of, prop = accessor.group(1), accessor.group(2)
            cs = body.split()[0] if kind_of == "get" else re.search(r"\(([\w\[\]]+) value\)", body).group(1)
            key = (klass, prop)
            if key not in self.accessors:
                self.accessors[key] = {"type": cs, "static": static, "kinds": []}
                self.add(klass, key)
            self.accessors[key]["kinds"].append(kind_of)
            return
        access = "internal " if internal else "public "
        self.add(klass, EXTERN + "        " + access + ("static " if static else "") + "extern " + body + ";")

    def write(self, output, writer, static_classes, structs=()):
        out = [f"// Written by {writer} from the entry rows; do not edit.",
               "using System.Runtime.CompilerServices;", "", "namespace MorixEngine", "{"]
        for klass in self.order:
            shape = "struct" if klass in structs else "class"
            out.append(f"    public {'static ' if klass in static_classes else ''}partial {shape} {klass}")
            out.append("    {")
            texts = []
            for item in self.classes[klass]:
                if isinstance(item, tuple):
                    info = self.accessors[item]
                    text = f"        public {'static ' if info['static'] else ''}extern {info['type']} {item[1]}\n        {{\n"
                    for kind_of in info["kinds"]:
                        text += f"{ACCESSOR}{kind_of};\n"
                    item = text + "        }"
                texts.append(item)
            out.append("\n\n".join(texts))
            out.append("    }")
            out.append("")
        out[-1] = "}"
        open(output, "w").write("\n".join(out) + "\n")


def extern_property(static, cs, prop, setter):
    """A property whose accessors are the entries themselves."""
    text = f"        public {static}extern {cs} {prop}\n        {{\n{ACCESSOR}get;\n"
    if setter:
        text += f"{ACCESSOR}set;\n"
    return text + "        }"


def by_reference_property(static, cs, prop, setter, getter_name, setter_name, variable):
    """A property of a value type over entries that pass it by reference."""
    text = f"        public {static}{cs} {prop}\n        {{\n            get {{ {cs} {variable}; {getter_name}(out {variable}); return {variable}; }}\n"
    if setter:
        text += f"            set {{ {setter_name}(ref value); }}\n"
    text += "        }\n"
    text += EXTERN + f"        {static}extern void {getter_name}(out {cs} {variable});"
    if setter:
        text += "\n" + EXTERN + f"        {static}extern void {setter_name}(ref {cs} value);"
    return text
