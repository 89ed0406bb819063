"""Runs the managed surface table's writer over a small fixture assembly (SurfaceFixture.cs) and
checks its rows against what the fixture's code says by hand: which internal calls a public
member reaches (directly, through a property's helper, through the interface and virtual members
of a hidden object a member makes, never through a finalizer), which the plumbing list marks with
its reason, which stay unreached; and that a listed call without a reason is refused."""
import argparse
import os
import subprocess
import sys
import tempfile

CALLS = "Fixture.Holder::"


def run_writer(arguments, folder, listed):
    plumbing = os.path.join(folder, "plumbing.txt")
    with open(plumbing, "w") as out:
        out.write("# a comment line\n\n" + "".join(line + "\n" for line in listed))
    table = os.path.join(folder, "table.txt")
    if os.path.exists(table):
        os.remove(table)
    result = subprocess.run([arguments.mono, arguments.writer, table, plumbing, os.path.join(folder, "SurfaceFixture.dll")],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    rows = None
    if os.path.exists(table):
        with open(table) as file:
            rows = [line.rstrip("\n").split("\t") for line in file if line.strip()]
    return result.returncode, result.stdout, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mcs", required=True)
    parser.add_argument("--mono", required=True)
    parser.add_argument("--writer", required=True)
    parser.add_argument("--fixture", required=True)
    arguments = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        built = subprocess.run([arguments.mcs, "-nologo", "-target:library", "-warnaserror+", "-nowarn:169",
                                "-out:" + os.path.join(folder, "SurfaceFixture.dll"), arguments.fixture],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        if built.returncode != 0:
            print("the fixture does not compile:\n" + built.stdout)
            return 1

        listed = [CALLS + "Cleanup frees the holder's native side", CALLS + "Direct listed, yet reached",
                  CALLS + "HelperOnly\tonly a member nobody calls uses it"]
        status, output, rows = run_writer(arguments, folder, listed)
        if status != 0 or rows is None:
            print("the writer failed (%d):\n%s" % (status, output))
            return 1
        states = {row[1]: row[2:] for row in rows if row[0] == "internal-call"}
        expected = {
            "Direct": ["public"],
            "ViaProperty": ["public"],
            "CountInternal": ["public"],
            "ItemInternal": ["public"],
            "WalkerName": ["public"],
            "Cleanup": ["plumbing", "frees the holder's native side"],
            "HelperOnly": ["plumbing", "only a member nobody calls uses it"],
            "WalkerCleanup": ["unreached"],
            "Unused": ["unreached"],
        }
        for name, state in sorted(expected.items()):
            if states.get(CALLS + name) != state:
                failures.append("%s: %s, expected %s" % (name, states.get(CALLS + name), state))
        if len(states) != len(expected):
            failures.append("declared calls: %s" % sorted(states))
        members = {(row[0], row[1]): row[2] for row in rows if row[0] != "internal-call"}
        member_rows = {
            ("Fixture.Holder", "GetEnumerator()"): " ".join(CALLS + n for n in ["CountInternal", "ItemInternal", "WalkerName"]),
            ("Fixture.Holder", "value"): CALLS + "ViaProperty",
            ("Fixture.Holder", "Direct()"): CALLS + "Direct",
            ("Fixture.Holder", ".ctor()"): "managed",
        }
        for member, calls in member_rows.items():
            if members.get(member) != calls:
                failures.append("%s: %r, expected %r" % ("::".join(member), members.get(member), calls))
        if any(type_name.startswith("Fixture.Holder/") for type_name, _ in members):
            failures.append("a hidden type's members became rows: %s" % sorted(members))

        status, output, rows = run_writer(arguments, folder, [CALLS + "Cleanup frees it", CALLS + "Unused   "])
        if status == 0 or rows is not None or "plumbing.txt:4: a call without its reason: Fixture.Holder::Unused" not in output:
            failures.append("a listed call without a reason was not refused by its line (status %d, table %s):\n%s"
                            % (status, "written" if rows is not None else "none", output))
        status, output, rows = run_writer(arguments, folder, [CALLS + "Cleanup frees it", CALLS + "Cleanup again"])
        if status == 0 or "a call listed twice: Fixture.Holder::Cleanup" not in output:
            failures.append("a call listed twice was not refused (status %d):\n%s" % (status, output))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
