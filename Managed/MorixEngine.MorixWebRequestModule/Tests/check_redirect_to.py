"""The managed RedirectTo against Python's urllib.parse.urljoin.

Relative, absolute, scheme-relative and dot-segment references, by hand and at random, resolve as
urljoin resolves them. Where urljoin departs from the generic resolution of references (it keeps
the dot segments of a reference naming its own authority, drops empty path segments, reads an
empty authority as none and lowers the base's scheme), the rows give that resolution's value by
hand."""

import argparse
import os
import random
import subprocess
import sys
from urllib.parse import urljoin

RFC_BASE = "http://a/b/c/d;p?q"
# The normal and abnormal examples of the generic resolution, which urljoin follows.
RFC_REFERENCES = [
    "g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x", "g;x?y#s",
    "", ".", "./", "..", "../", "../g", "../..", "../../", "../../g",
    "../../../g", "../../../../g", "/./g", "/../g", "g.", ".g", "g..", "..g",
    "./../g", "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y",
    "g?y/./x", "g?y/../x", "g#s/./x", "g#s/../x",
]
REDIRECT_ROWS = [
    ("http://127.0.0.1:8080/start", "/next"),
    ("http://127.0.0.1:8080/a/b/start?x=1", "next?y=2"),
    ("http://127.0.0.1:8080/a/b/start", "../../c/./d"),
    ("http://127.0.0.1:8080/a/b/start", "https://example.org/elsewhere?q"),
    ("https://127.0.0.1:8443/a/", "//other.test:81/x"),
    ("http://host", "path"),
    ("http://host", "?only-query"),
    ("http://host/p/q", "."),
    ("http://host/p/q", "%2e%2e/x"),
    ("http://host/p/q", "HTTPS://other/r"),
    ("file:///data/a/b.txt", "../c.txt"),
]
HAND_ROWS = [
    ("http://a/b/c", "g//h/./i", "http://a/b/g//h/i"),
    ("http://a/b/c", "/..//g", "http://a//g"),
    ("http://a/b/c", "///g", "http:///g"),
    ("HTTP://Host/p/q", "r", "HTTP://Host/p/r"),
    ("http://a/b", "http://x/./c/../d", "http://x/d"),
    ("http://a/b", "//x/a/../b/./c", "http://x/b/c"),
    ("https://a/b", "https://x/../../y", "https://x/y"),
    ("http://a/b/c", " /g ", "http://a/g"),
    ("http://a/b/c", "NULL", "http://a/b/c"),
    ("NULL", "/g", "/g"),
    ("", "g", "g"),
    ("not a url", "/g", "/g"),
]


def random_rows(rng, count):
    segments = ["a", "b", "c.d", ".", "..", "x;y", "%20"]
    rows = []
    for _ in range(count):
        base = "http://h%d/%s" % (rng.randrange(3), "/".join(rng.choice(["p", "q", "r", "s.t"]) for _ in range(rng.randrange(4))))
        if rng.random() < 0.5:
            base += "?b=1"
        path = "/".join(rng.choice(segments) for _ in range(rng.randrange(1, 6)))
        kind = rng.randrange(3)
        if kind == 0:
            reference = path
        elif kind == 1:
            reference = "/" + path
        else:
            reference = ("https://n/" if rng.random() < 0.5 else "//n/") + "/".join(rng.choice(["a", "b"]) for _ in range(rng.randrange(3)))
        if rng.random() < 0.3:
            reference += "?r=" + rng.choice(["1", "/./", "a/../b"])
        if rng.random() < 0.2:
            reference += "#f"
        rows.append((base, reference))
    return rows


def main():
    parser = argparse.ArgumentParser()
    for name in ("--mcs", "--mono", "--assembly", "--harness", "--work"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    harness = os.path.join(options.work, "RedirectToHarness.exe")
    subprocess.run([options.mcs, "-nologo", "-target:exe", "-out:" + harness, options.harness], check=True)

    rows = [(RFC_BASE, reference, urljoin(RFC_BASE, reference)) for reference in RFC_REFERENCES]
    rows += [(base, reference, urljoin(base, reference)) for base, reference in REDIRECT_ROWS]
    rows += [(base, reference, urljoin(base, reference)) for base, reference in random_rows(random.Random(479), 400)]
    rows += HAND_ROWS
    text = "".join("%s\t%s\n" % (base, reference) for base, reference, _ in rows)
    result = subprocess.run([options.mono, harness, options.assembly], input=text, capture_output=True, text=True, check=True)
    got = result.stdout.split("\n")[:-1]
    if len(got) != len(rows):
        print("harness wrote %d lines for %d rows: %s" % (len(got), len(rows), result.stderr))
        return 1
    failures = [(b, r, e, g) for (b, r, e), g in zip(rows, got) if e != g]
    for base, reference, expected, actual in failures:
        print("RedirectTo(%r, %r) = %r, expected %r" % (base, reference, actual, expected))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
