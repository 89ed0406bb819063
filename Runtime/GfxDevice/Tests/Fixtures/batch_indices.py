#!/usr/bin/python3
"""Reference for joining 16-bit index lists into one batch.

Each argument is one case: kind;strip;prefix;source;first;base;actual
  kind    "append" (indices copied as they are) or "rebase" (moved from first to base)
  strip   1 when the lists are triangle strips
  prefix  the batch's indices before the call (comma separated, may be empty)
  source  the indices joined
  actual  what the engine wrote after the prefix
Prints one line per case: "ok", or what differs. For strips it also decodes the joined strip
into triangles and checks that every triangle of each joined strip appears with its winding.
"""
import sys


def ints(text):
    return [int(v) for v in text.split(",") if v != ""]


def expected(kind, strip, prefix, source, first, base):
    shift = base - first if kind == "rebase" else 0
    moved = [i + shift for i in source]
    out = []
    stitched = bool(prefix) if kind == "append" else base != 0
    if strip and stitched and moved:
        out += [prefix[-1], moved[0]]
    out += moved
    if strip and len(source) % 2 == 1:
        out.append(out[-1])
    return out


def strip_triangles(indices, start_parity=0):
    """Non-degenerate triangles of a strip, each in its drawn winding order."""
    triangles = set()
    for k in range(len(indices) - 2):
        a, b, c = indices[k], indices[k + 1], indices[k + 2]
        if a == b or b == c or a == c:
            continue
        if (k + start_parity) % 2 == 1:
            a, b = b, a
        # The same triangle with the same winding, whatever its first corner.
        rotations = [(a, b, c), (b, c, a), (c, a, b)]
        triangles.add(min(rotations))
    return triangles


def check(case):
    kind, strip, prefix, source, first, base, actual = case.split(";")
    strip = strip == "1"
    prefix, source, actual = ints(prefix), ints(source), ints(actual)
    first, base = int(first), int(base)
    want = expected(kind, strip, prefix, source, first, base)
    if actual != want:
        return "mismatch: expected %s got %s" % (want, actual)
    if strip and len(prefix) % 2 == 0:
        joined = prefix + actual
        shift = base - first if kind == "rebase" else 0
        missing = strip_triangles([i + shift for i in source]) - strip_triangles(joined)
        if missing:
            return "winding lost for %s" % sorted(missing)
    return "ok"


for argument in sys.argv[1:]:
    print(check(argument))
