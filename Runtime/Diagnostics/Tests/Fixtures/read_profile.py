#!/usr/bin/env python3
"""An independent reader of the profiler's output file, for the tests.

The file is a 36-byte stream header ("PD3M", 1, 0, 0, version, the time unit's numerator and
denominator, the main thread's id) and then blocks: magic 0xB10C7EAD, sequence number, thread
id, payload size, the records, the next sequence number and magic 0xB10CF007. Blocks are
grouped by thread id and ordered by sequence number; each group's payloads joined are that
writer's record stream. Samples are read in their plain form.

Usage: read_profile.py <file>; prints one JSON object on standard output, or exits with 1 and
a message on standard error when the file breaks the format.
"""
import json
import struct
import sys


class FormatError(Exception):
    pass


class Cursor:
    def __init__(self, data):
        self.data = data
        self.offset = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.offset + size > len(self.data):
            raise FormatError("record runs past the stream at %d" % self.offset)
        values = struct.unpack_from(fmt, self.data, self.offset)
        self.offset += size
        return values if len(values) > 1 else values[0]

    def text(self):
        length = self.take("<I")
        if self.offset + length > len(self.data):
            raise FormatError("text runs past the stream at %d" % self.offset)
        value = self.data[self.offset:self.offset + length].decode("utf-8")
        self.offset += length
        return value

    def at_end(self):
        return self.offset >= len(self.data)


def read_records(stream):
    cursor = Cursor(stream)
    records = []
    while not cursor.at_end():
        kind = cursor.take("<H")
        if kind == 0:
            enabled, time, frame = cursor.take("<IQI")
            records.append({"kind": "state", "enabled": enabled, "time": time, "frame": frame})
        elif kind == 1:
            marker, flags, group = cursor.take("<IHH")
            name = cursor.text()
            descriptors = []
            for _ in range(cursor.take("<B")):
                descriptor_type = cursor.take("<H")
                descriptors.append([descriptor_type, cursor.text()])
            records.append({"kind": "marker", "id": marker, "flags": flags, "group": group, "name": name,
                            "descriptors": descriptors})
        elif kind == 33:
            thread, flags = cursor.take("<QI")
            group = cursor.text()
            name = cursor.text()
            records.append({"kind": "thread", "thread": thread, "flags": flags, "group": group, "name": name})
        elif kind == 34:
            frame, time = cursor.take("<IQ")
            records.append({"kind": "frame", "frame": frame, "time": time})
        elif kind in (36, 37):
            form, marker, time = cursor.take("<BIQ")
            records.append({"kind": "begin" if kind == 36 else "end", "form": form, "marker": marker, "time": time})
        elif kind == 52:
            records.append({"kind": "gcalloc", "size": cursor.take("<I")})
        elif kind == 53:
            records.append({"kind": "sampleid", "id": cursor.take("<I")})
        elif kind == 55:
            sample, gpu, tag = cursor.take("<IIB")
            records.append({"kind": "gpu", "id": sample, "time": gpu, "tag": tag})
        else:
            raise FormatError("unknown record kind %d at %d" % (kind, cursor.offset - 2))
    return records


def main():
    with open(sys.argv[1], "rb") as handle:
        data = handle.read()
    if len(data) < 36:
        raise FormatError("no stream header")
    magic, one, zero, reserved, version, numerator, denominator, main_thread = struct.unpack_from("<4sBBHIQQQ", data, 0)
    if magic != b"PD3M" or one != 1 or zero != 0 or reserved != 0:
        raise FormatError("bad stream header")
    offset = 36
    blocks = {}
    order = []
    while offset < len(data):
        if offset + 28 > len(data):
            raise FormatError("partial block at %d" % offset)
        head, sequence, thread, size = struct.unpack_from("<IIQI", data, offset)
        if head != 0xB10C7EAD:
            raise FormatError("no block magic at %d" % offset)
        if offset + 28 + size > len(data):
            raise FormatError("block past the end at %d" % offset)
        next_sequence, tail = struct.unpack_from("<II", data, offset + 20 + size)
        if tail != 0xB10CF007 or next_sequence != sequence + 1:
            raise FormatError("bad block footer at %d" % offset)
        blocks.setdefault(thread, []).append((sequence, data[offset + 20:offset + 20 + size]))
        order.append(thread)
        offset += 28 + size
    threads = {}
    for thread, pieces in blocks.items():
        pieces.sort()
        sequences = [sequence for sequence, _ in pieces]
        if sequences != list(range(sequences[0], sequences[0] + len(sequences))):
            raise FormatError("thread %d misses blocks: %s" % (thread, sequences))
        threads[str(thread)] = {"first": sequences[0], "blocks": len(pieces),
                                "records": read_records(b"".join(payload for _, payload in pieces))}
    json.dump({"version": version, "numerator": numerator, "denominator": denominator, "mainThread": main_thread,
               "threads": threads}, sys.stdout)


if __name__ == "__main__":
    try:
        main()
    except (FormatError, UnicodeDecodeError, OSError) as error:
        sys.stderr.write("%s\n" % error)
        sys.exit(1)
