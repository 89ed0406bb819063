#!/usr/bin/python3
"""The writer of the particle module's managed declarations (Bindings/WriteManagedDeclarations.py)
on rows written here: each row's extern lands in its class (a module value type nested in
ParticleSystem), a property's get_/set_ rows make one property, and a row whose declaration names
another member than the row registers, or none, stops the writer, as do two accessors of one
property that declare it differently. Then the module's own rows: the file the writer makes from
them declares each row's member exactly once, in the row's class, checked by a reading of the
written C# that shares nothing with the writer."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

BINDINGS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "Bindings")
sys.path.insert(0, BINDINGS)
import WriteManagedDeclarations as writer  # noqa: E402

ATTRIBUTE = "[MethodImpl(MethodImplOptions.InternalCall)]"


def written(rows):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "Out.cs")
        writer.write(rows, path)
        return open(path).read()


def declared_members(text):
    """(class path, member) of every extern in written C#, read by brace depth and type names."""
    found, stack, depth, pending = [], [], 0, None
    for line in text.split("\n"):
        opened = re.search(r"\b(?:class|struct)\s+(\w+)", line)
        if opened and "extern" not in line:
            pending = opened.group(1)
        if pending is not None and line.strip() == "{":
            stack.append((pending, depth + 1))
            pending = None
        if "extern" in line:
            klass = "/".join(name for name, _ in stack)
            method = re.search(r"extern\s+[\w.<>\[\], ]+?\s+(\w+)\s*\(", line)
            prop = re.search(r"extern\s+[\w.<>\[\]]+\s+(\w+)\s*\{(.*)\}", line)
            if method:
                found.append((klass, method.group(1)))
            elif prop:
                for kind in re.findall(r"\b(get|set);", prop.group(2)):
                    found.append((klass, f"{kind}_{prop.group(1)}"))
        depth += line.count("{") - line.count("}")
        while stack and stack[-1][1] > depth:
            stack.pop()
    return found


class Writer(unittest.TestCase):
    def test_rows_land_in_their_classes_and_properties_join_their_accessors(self):
        text = written([("ParticleSystem/MainModule", "SetLoop", "static extern void SetLoop(ParticleSystem system, bool value)"),
                        ("ParticleSystem", "get_time", "public extern float time"),
                        ("ParticleSystem", "set_time", "public extern float time"),
                        ("ParticleSystem", "get_isPlaying", "public extern bool isPlaying"),
                        ("ParticleSystemRenderer", "GetMeshes", "public extern int GetMeshes(Mesh[] meshes)")])
        expected = [
            "    public sealed partial class ParticleSystem",
            f"        public extern float time {{ {ATTRIBUTE} get; {ATTRIBUTE} set; }}",
            f"        public extern bool isPlaying {{ {ATTRIBUTE} get; }}",
            "        public partial struct MainModule",
            f"            {ATTRIBUTE} static extern void SetLoop(ParticleSystem system, bool value);",
            "    public sealed partial class ParticleSystemRenderer",
            f"        {ATTRIBUTE} public extern int GetMeshes(Mesh[] meshes);",
        ]
        lines = text.split("\n")
        for line in expected:
            self.assertIn(line, lines)
        self.assertLess(lines.index(expected[0]), lines.index(expected[3]))
        self.assertLess(lines.index(expected[3]), lines.index(expected[5]))
        self.assertEqual(text.count("{") - text.count("}"), 0)

    def test_a_get_row_declaring_a_method_stays_a_method(self):
        text = written([("ParticleSystemRenderer", "get_pivot_Injected", "extern void get_pivot_Injected(out Vector3 value)")])
        self.assertIn(f"        {ATTRIBUTE} extern void get_pivot_Injected(out Vector3 value);", text.split("\n"))

    def test_rows_whose_declaration_does_not_match_stop_the_writer(self):
        cases = [
            ("another method", [("ParticleSystem", "Play", "public extern void Pause(bool withChildren)")]),
            ("another property", [("ParticleSystem", "get_time", "public extern float duration")]),
            ("no extern", [("ParticleSystem", "Play", "public void Play(bool withChildren)")]),
            ("two heads of one property", [("ParticleSystem", "get_time", "public extern float time"),
                                           ("ParticleSystem", "set_time", "public extern int time")]),
            ("a class without a declaration", [("Elsewhere", "Play", "public extern void Play()")]),
        ]
        for what, rows in cases:
            with self.subTest(what), self.assertRaises(SystemExit):
                written(rows)


class ModuleRows(unittest.TestCase):
    def test_every_row_is_declared_once_in_its_class(self):
        rows = writer.read_rows(os.path.join(BINDINGS, "ParticleSystemBindings.inc"))
        self.assertGreater(len(rows), 600)
        keys = [(klass, member) for klass, member, _ in rows]
        self.assertEqual(len(keys), len(set(keys)), "a row registered twice")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "ParticleSystemBindings.cs")
            subprocess.run(["/usr/bin/python3", os.path.join(BINDINGS, "WriteManagedDeclarations.py"), path], check=True)
            declared = declared_members(open(path).read())
        self.assertEqual(sorted(declared), sorted(keys))


if __name__ == "__main__":
    unittest.main()
