"""Compiles every behaviour of the corpus on its own with mcs against the engine's assemblies, as
a game author's script is compiled, and the negative control, which calls a member the engine
does not have: every corpus file must compile without a warning, and the control must fail with
the compiler's "no such member" error naming that member."""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def compile_file(mcs, references, source, folder):
    output = os.path.join(folder, os.path.splitext(os.path.basename(source))[0] + ".dll")
    command = [mcs, "-nologo", "-noconfig", "-target:library", "-warnaserror+", "-out:" + output]
    command += ["-r:" + reference for reference in references] + ["-r:System.dll", "-r:mscorlib.dll", source]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mcs", required=True)
    parser.add_argument("--corpus", required=True, help="the folder of behaviour scripts")
    parser.add_argument("--negative", required=True, help="the file that must not compile")
    parser.add_argument("--member", required=True, help="the missing member the control names")
    parser.add_argument("references", nargs="+")
    arguments = parser.parse_args()

    sources = sorted(os.path.join(arguments.corpus, name) for name in os.listdir(arguments.corpus) if name.endswith(".cs"))
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for source in sources:
            status, text = compile_file(arguments.mcs, arguments.references, source, folder)
            if status != 0 or text.strip():
                failures.append("%s:\n%s" % (os.path.basename(source), text))
        status, text = compile_file(arguments.mcs, arguments.references, arguments.negative, folder)
    if not sources:
        failures.append("no behaviour scripts in " + arguments.corpus)
    missing = re.search(r"error CS(0117|1061): .*`%s'" % re.escape(arguments.member), text)
    other = [line for line in text.splitlines() if "error CS" in line and arguments.member not in line]
    if status == 0 or missing is None or other:
        failures.append("the negative control %s did not fail on the missing member %s alone:\n%s"
                        % (os.path.basename(arguments.negative), arguments.member, text))
    for failure in failures:
        print(failure)
    print("%d behaviour scripts compiled, %d failed" % (len(sources), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
