#!/usr/bin/env python3
"""The blob test family of BlobFamily.h, written and read independently with struct.

  blob_family.py stream <|>            the sample's binary stream, as hex
  blob_family.py image FILE 8|4 <|>    the values of a blob image, one "path=value" a line

Streams: numbers at their width, a pointer takes no bytes (its target follows), an array is an
int32 count, its elements, then zero padding to a multiple of 4 of the stream position.
Images: the root at offset 0; every field at the next multiple of its own alignment (pointers
at 8, taking 8 or 4 bytes; an array record {count, pointer} at 8); a pointer holds the signed
distance from itself to its target.
"""

import struct
import sys

# The sample of BuildSampleRoot.
def branch(seed):
    return {
        "values": [0.25 * (i + 1) + seed for i in range(3 + seed)],
        "points": [(-1.0, 2.0 + seed), (3.5, -4.25)],
        "flags": [True, False, seed == 0],
        "leaf": (100 + seed, -0.5 * (seed + 1)),
        "tag": 40 + seed,
    }

SAMPLE = {
    "version": 5,
    "branch": branch(0),
    "branches": [branch(1), branch(2)],
    "selector": {"destination": 9, "leaves": [(21, 0.125), (22, 8.0)]},
    "wides": [(1.0, 2.0, 3.0, 4.0), (-5.0, 6.5, -7.0, 8.0)],
    "ids": [1, 2, 3, 0xFFFFFFFF],
    "enabled": True,
}


class Stream:
    def __init__(self, order):
        self.order = order
        self.data = bytearray()

    def put(self, fmt, *values):
        self.data += struct.pack(self.order + fmt, *values)

    def align(self):
        while len(self.data) % 4:
            self.data.append(0)


def write_branch(s, b):
    s.put("i", len(b["values"]))
    for v in b["values"]:
        s.put("f", v)
    s.align()
    s.put("i", len(b["points"]))
    for x, y in b["points"]:
        s.put("ff", x, y)
    s.align()
    s.put("i", len(b["flags"]))
    for f in b["flags"]:
        s.put("B", 1 if f else 0)
    s.align()
    s.put("If", *b["leaf"])
    s.put("I", b["tag"])


def write_stream(order):
    s = Stream(order)
    root = SAMPLE
    s.put("I", root["version"])
    write_branch(s, root["branch"])
    s.put("i", len(root["branches"]))
    for b in root["branches"]:
        write_branch(s, b)
    s.align()
    s.put("I", root["selector"]["destination"])
    s.put("i", len(root["selector"]["leaves"]))
    for leaf in root["selector"]["leaves"]:
        s.put("If", *leaf)
    s.align()
    s.put("i", len(root["wides"]))
    for w in root["wides"]:
        s.put("fff", *w[:3])
    s.align()
    s.put("i", len(root["ids"]))
    for i in root["ids"]:
        s.put("I", i)
    s.align()
    s.put("B", 1 if root["enabled"] else 0)
    s.align()
    return bytes(s.data)


class Image:
    def __init__(self, data, pointer_bytes, order):
        self.data = data
        self.p = pointer_bytes
        self.order = order
        self.lines = []

    def get(self, fmt, at):
        return struct.unpack_from(self.order + fmt, self.data, at)[0]


class Cursor:
    """Field positions inside one structure at base."""

    def __init__(self, image, base):
        self.image = image
        self.base = base
        self.offset = 0

    def field(self, size, alignment):
        self.offset = (self.offset + alignment - 1) // alignment * alignment
        at = self.base + self.offset
        self.offset += size
        return at

    def number(self, fmt):
        return self.image.get(fmt, self.field(struct.calcsize(fmt), struct.calcsize(fmt)))

    def pointer(self):
        at = self.field(self.image.p, 8)
        value = self.image.get("q" if self.image.p == 8 else "i", at)
        return None if value == 0 else at + value

    def array(self):
        """A BlobArray record: {count, pointer} at a multiple of 8."""
        self.field(0, 8)
        return self.count_and_pointer()

    def count_and_pointer(self):
        """A count kept as a field of its own, then the pointer."""
        count = self.number("I")
        return count, self.pointer()


def f32(value):
    return "%.9g" % value


def read_branch(image, base, path):
    c = Cursor(image, base)
    out = image.lines
    count, at = c.array()
    out.append("%s.values=%s" % (path, ",".join(f32(image.get("f", at + 4 * i)) for i in range(count))))
    count, at = c.array()
    out.append("%s.points=%s" % (path, ",".join(f32(image.get("f", at + 8 * i + k)) for i in range(count) for k in (0, 4))))
    count, at = c.array()
    out.append("%s.flags=%s" % (path, ",".join(str(image.get("B", at + i)) for i in range(count))))
    leaf = c.pointer()
    out.append("%s.leaf=%d,%s" % (path, image.get("I", leaf), f32(image.get("f", leaf + 4))))
    out.append("%s.tag=%d" % (path, c.number("I")))


def read_image(data, pointer_bytes, order):
    image = Image(data, pointer_bytes, order)
    c = Cursor(image, 0)
    out = image.lines
    out.append("version=%d" % c.number("I"))
    read_branch(image, c.pointer(), "branch")
    count, at = c.array()
    for i in range(count):
        element = Cursor(image, at + 8 * i)
        read_branch(image, element.pointer(), "branches[%d]" % i)
    selector = Cursor(image, c.pointer())
    out.append("selector.destination=%d" % selector.number("I"))
    count, at = selector.count_and_pointer()
    out.append("selector.leaves=%s" % ",".join("%d:%s" % (image.get("I", at + 8 * i), f32(image.get("f", at + 8 * i + 4)))
                                               for i in range(count)))
    count, at = c.array()
    out.append("wides=%s" % ",".join(f32(image.get("f", at + 16 * i + 4 * k)) for i in range(count) for k in range(4)))
    count, at = c.array()
    out.append("ids=%s" % ",".join(str(image.get("I", at + 4 * i)) for i in range(count)))
    out.append("enabled=%d" % image.get("B", c.field(1, 1)))
    return "\n".join(out) + "\n"


def main():
    if sys.argv[1] == "stream":
        print(write_stream(sys.argv[2]).hex())
    elif sys.argv[1] == "image":
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        sys.stdout.write(read_image(data, int(sys.argv[3]), sys.argv[4]))


if __name__ == "__main__":
    main()
