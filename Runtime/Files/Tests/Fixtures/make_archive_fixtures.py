#!/usr/bin/python3
"""Writes archive fixtures that the engine's own archive writer cannot produce: LZMA and
second-kind LZ4 blocks, streamed LZMA blocks, compressed block information, block
information at the end, and the three older containers. Built from the byte layouts alone,
with Python's standard library (lzma for LZMA, LZ4 block data encoded here by hand).

Usage: make_archive_fixtures.py OUTPUT_FOLDER

Every node's bytes follow a pattern the tests recompute from the node's place k in its
directory. Byte i of a node is (i * 7 + i // 251 + 31 * k) & 0xFF; this repeats every
64,256 bytes, so LZ4 blocks larger than that hold real matches. A node whose path begins
with "noise" instead holds the low bytes of a xorshift32 sequence started from
2463534242 + k (shift 13 left, 17 right, 5 left, then take the byte), which LZMA cannot
shrink: its stored form spans several 64 KiB input windows.
"""

import lzma
import os
import struct
import sys

ENGINE_VERSION = b"2026.1.0f1"
PLAYER_VERSION = b"5.x.x"

KIND_NONE = 0
KIND_LZMA = 1
KIND_LZ4 = 2
KIND_LZ4_VARIANT = 3
BLOCK_STREAMED = 0x40
DIRECTORY_FOLLOWS_BLOCKS = 0x40
BLOCK_INFO_AT_END = 0x80
OLD_WEB_HEADER_SIZE = 0x100
NODE_DIRECTORY = 1
NODE_SERIALIZED_FILE = 4


def pattern(size, index):
    return bytes((i * 7 + i // 251 + 31 * index) & 0xFF for i in range(size))


def noise(size, index):
    state = (2463534242 + index) & 0xFFFFFFFF
    out = bytearray(size)
    for i in range(size):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out[i] = state & 0xFF
    return bytes(out)


def u16(value):
    return struct.pack(">H", value)


def u32(value):
    return struct.pack(">I", value)


def u64(value):
    return struct.pack(">Q", value)


def text(value):
    return value + b"\0"


# LZMA --------------------------------------------------------------------------------------

def lzma_alone(data):
    """The .lzma form: 5 property bytes, 8 size bytes (unknown, so an end marker follows the
    data), the LZMA data."""
    encoded = lzma.compress(data, format=lzma.FORMAT_ALONE, filters=[{"id": lzma.FILTER_LZMA1, "preset": 6, "dict_size": 1 << 20}])
    assert len(encoded) > 13
    return encoded


def lzma_block(data):
    """An archive block of kind 1: the property bytes followed directly by the LZMA data."""
    encoded = lzma_alone(data)
    return encoded[:5] + encoded[13:]


# LZ4 ---------------------------------------------------------------------------------------

MIN_MATCH = 4
# The block format's end rules: the last 5 bytes are literals and no match starts in the last 12.
LAST_LITERALS = 5
MATCH_START_LIMIT = 12


def lz4_length_bytes(length):
    out = bytearray()
    while length >= 255:
        out.append(255)
        length -= 255
    out.append(length)
    return bytes(out)


def lz4_sequence(literals, offset=0, match_length=0):
    literal_length = len(literals)
    token_literal = min(literal_length, 15)
    token_match = min(match_length - MIN_MATCH, 15) if match_length else 0
    out = bytearray([(token_literal << 4) | token_match])
    if literal_length >= 15:
        out += lz4_length_bytes(literal_length - 15)
    out += literals
    if match_length:
        out += struct.pack("<H", offset)
        if match_length - MIN_MATCH >= 15:
            out += lz4_length_bytes(match_length - MIN_MATCH - 15)
    return bytes(out)


def lz4_block(data):
    """Greedy LZ4 block compression with a 4-byte hash table; returns (bytes, match count)."""
    n = len(data)
    out = bytearray()
    table = {}
    anchor = 0
    matches = 0
    i = 0
    limit = n - MATCH_START_LIMIT
    while i <= limit:
        key = data[i:i + 4]
        candidate = table.get(key)
        table[key] = i
        if candidate is not None and i - candidate <= 65535:
            length = MIN_MATCH
            while i + length < n - LAST_LITERALS and data[candidate + length] == data[i + length]:
                length += 1
            out += lz4_sequence(data[anchor:i], i - candidate, length)
            matches += 1
            i += length
            anchor = i
            continue
        i += 1
    out += lz4_sequence(data[anchor:])
    return bytes(out), matches


def lz4_block_with_matches(data):
    encoded, matches = lz4_block(data)
    assert matches > 0, "an LZ4 fixture block must exercise matches"
    return encoded


# "MorixFS" ---------------------------------------------------------------------------------

def encode_block(raw, kind, streamed):
    if kind == KIND_LZMA:
        stored = lzma_block(raw)
    elif kind in (KIND_LZ4, KIND_LZ4_VARIANT):
        stored = lz4_block_with_matches(raw)
    else:
        stored = raw
    flags = kind | (BLOCK_STREAMED if streamed else 0)
    return stored, flags


def node_records(nodes):
    out = bytearray(u32(len(nodes)))
    for offset, size, flags, path in nodes:
        out += u64(offset) + u64(size) + u32(flags) + text(path)
    return bytes(out)


def payload_nodes(sizes, noisy=()):
    """Contiguous nodes with their patterns (the indices in noisy get noise); returns (data,
    node records)."""
    data = bytearray()
    nodes = []
    for index, size in enumerate(sizes):
        name = (b"noise" if index in noisy else b"node") + str(index).encode()
        nodes.append((len(data), size, NODE_SERIALIZED_FILE if index == 0 else 0, name))
        data += noise(size, index) if index in noisy else pattern(size, index)
    return bytes(data), nodes


def morixfs(data, nodes, block_plan, info_kind=KIND_NONE, at_end=False, total_size_right=True, web_signature=False):
    """block_plan: list of (uncompressed size, kind, streamed), covering data exactly; the
    kind "stored-as-is" names LZMA in the flags but stores the bytes as they are (stored size
    equal to the uncompressed size)."""
    assert sum(size for size, _, _ in block_plan) == len(data)
    records = bytearray()
    stored_blocks = bytearray()
    position = 0
    for size, kind, streamed in block_plan:
        raw = data[position:position + size]
        position += size
        if kind == "stored-as-is":
            stored, flags = raw, KIND_LZMA
        else:
            stored, flags = encode_block(raw, kind, streamed)
        records += u32(size) + u32(len(stored)) + u16(flags)
        stored_blocks += stored

    content = bytes(16) + u32(len(block_plan)) + bytes(records) + node_records(nodes)
    if info_kind == KIND_LZMA:
        info = lzma_block(content)
    elif info_kind == KIND_LZ4:
        info = lz4_block_with_matches(content)
    else:
        info = content
    flags = info_kind | DIRECTORY_FOLLOWS_BLOCKS | (BLOCK_INFO_AT_END if at_end else 0)

    if web_signature:
        # The newer layout under the older name: with the header-size rule of 0x100 the
        # block information begins one byte after the flags word.
        flags |= OLD_WEB_HEADER_SIZE
        leading = text(b"MorixWeb") + u32(6) + text(PLAYER_VERSION) + text(ENGINE_VERSION)
        header_size = len(PLAYER_VERSION) + len(ENGINE_VERSION) + 36
    else:
        leading = text(b"MorixFS") + u32(6) + text(PLAYER_VERSION) + text(ENGINE_VERSION)
        header_size = len(leading) + 20
    total = header_size + len(info) + len(stored_blocks)
    header = leading + u64(total if total_size_right else 0) + u32(len(info)) + u32(len(content)) + u32(flags)
    header += bytes(header_size - len(header))
    assert len(header) == header_size
    if at_end:
        return header + bytes(stored_blocks) + info
    return header + info + bytes(stored_blocks)


# Older containers --------------------------------------------------------------------------

def legacy_directory(sizes, names):
    """The older directory at the start of the data, then the files; offsets count from the
    start of the data."""
    directory_size = 4 + sum(len(name) + 1 + 8 for name in names)
    out = bytearray(u32(len(names)))
    offset = directory_size
    for name, size in zip(names, sizes):
        out += text(name) + u32(offset) + u32(size)
        offset += size
    for index, size in enumerate(sizes):
        out += pattern(size, index)
    return bytes(out)


def web_or_raw(signature, version, sizes, names, compressed, entry_count=None):
    data = legacy_directory(sizes, names)
    if entry_count is not None:
        data = u32(entry_count) + data[4:]
    stored = lzma_alone(data) if compressed else data
    fields = text(signature) + u32(version) + text(PLAYER_VERSION) + text(ENGINE_VERSION)
    if version >= 4:
        fields += bytes(16) + u32(0)
    fields += u32(0)
    after_size = u32(1) + u32(2) + u32(1) + u32(1) + u32(len(stored)) + u32(len(data))
    tail = (u32(0) if version >= 2 else b"") + (u32(0) if version >= 3 else b"")
    header_size = len(fields) + 4 + len(after_size) + len(tail)
    total = header_size + len(stored)
    if version >= 2:
        tail = u32(total) + (u32(0) if version >= 3 else b"")
    header = fields + u32(header_size) + after_size + tail
    assert len(header) == header_size
    return header + stored


def legacy_archive(data, nodes, block_plan):
    """"MorixArchive": the header body at X, the tables at X + C, the blocks from D."""
    stored_blocks = bytearray()
    uncompressed_offsets = [0]
    stored_entries = []
    position = 0
    for size, kind, streamed in block_plan:
        stored, _ = encode_block(data[position:position + size], kind, streamed)
        position += size
        stored_entries.append((len(stored_blocks), kind, 1 if streamed else 0))
        stored_blocks += stored
        uncompressed_offsets.append(position)
    stored_entries.append((len(stored_blocks), 0, 0))

    body_position = 13 + 8 + 11  # a few unused bytes before the body
    body = u32(5) + text(PLAYER_VERSION) + text(ENGINE_VERSION) + bytes(16) + u32(0) + u32(0)
    tables_offset = len(body) + 4 + 3  # three unused bytes before the tables
    tables_node_part = node_records(nodes)
    block_table = u32(len(block_plan))
    if block_plan:
        block_table += b"".join(u64(value) for value in uncompressed_offsets)
        block_table += b"".join(u64(offset) + u32(kind) + u32(streamed) for offset, kind, streamed in stored_entries)
    tables_start = body_position + tables_offset
    data_offset = tables_start + 4 + len(tables_node_part) + len(block_table) + 5
    out = bytearray(text(b"MorixArchive") + u64(body_position))
    out += bytes(body_position - len(out))
    out += body + u32(tables_offset)
    out += bytes(tables_start - len(out))
    out += u32(data_offset) + tables_node_part + block_table
    out += bytes(data_offset - len(out))
    out += stored_blocks
    return bytes(out)


# The fixtures ------------------------------------------------------------------------------

def fixtures():
    made = {}

    data, nodes = payload_nodes([70000, 1, 90000, 40000])
    nodes.append((70001, 0, NODE_DIRECTORY, b"folder"))
    plan = [(65536, KIND_LZMA, False), (65536, KIND_LZMA, False), (4000, "stored-as-is", False), (len(data) - 135072, KIND_LZMA, False)]
    made["lzma_blocks.morix"] = morixfs(data, nodes, plan)

    data, nodes = payload_nodes([100000, 150000])
    plan = [(96 * 1024, KIND_LZ4_VARIANT, False), (96 * 1024, KIND_LZ4_VARIANT, False), (len(data) - 192 * 1024, KIND_LZ4_VARIANT, False)]
    made["lz4_variant_blocks.morix"] = morixfs(data, nodes, plan)

    data, nodes = payload_nodes([300 * 1024, 5000, 200 * 1024], noisy=(2,))
    made["lzma_streamed.morix"] = morixfs(data, nodes, [(len(data), KIND_LZMA, True)])

    # A streamed block whose header asks for a 4 GiB dictionary: decoding must size it by
    # the block instead.
    data, nodes = payload_nodes([200 * 1024])
    archive = bytearray(morixfs(data, nodes, [(len(data), KIND_LZMA, True)]))
    block = lzma_block(data)
    block_start = len(archive) - len(block)
    assert bytes(archive[block_start:]) == block
    archive[block_start + 1:block_start + 5] = b"\xff\xff\xff\xff"
    made["lzma_streamed_huge_dictionary.morix"] = bytes(archive)

    data, nodes = payload_nodes([40000, 30000])
    plan = [(32768, KIND_LZMA, False), (len(data) - 32768, KIND_NONE, False)]
    made["blockinfo_lzma.morix"] = morixfs(data, nodes, plan, info_kind=KIND_LZMA)
    made["blockinfo_lz4.morix"] = morixfs(data, nodes, plan, info_kind=KIND_LZ4)
    made["blockinfo_at_end.morix"] = morixfs(data, nodes, plan, at_end=True)
    made["blockinfo_at_end_no_total.morix"] = morixfs(data, nodes, plan, at_end=True, total_size_right=False)
    made["web_version6.morix"] = morixfs(data, nodes, plan, web_signature=True)

    data, nodes = payload_nodes([5000, 70000])
    made["lz4_streamed.morix"] = morixfs(data, nodes, [(len(data), KIND_LZ4, True)])
    made["unknown_kind.morix"] = morixfs(data, nodes, [(len(data), 5, False)])

    names = [b"a", b"b.assets", b"c.txt"]
    sizes = [60000, 80000, 20000]
    made["web_version5.morix"] = web_or_raw(b"MorixWeb", 5, sizes, names, True)
    made["web_version1.morix"] = web_or_raw(b"MorixWeb", 1, sizes, names, True)
    # A directory that counts more entries than the whole data could hold.
    made["web_directory_count_too_large.morix"] = web_or_raw(b"MorixWeb", 5, sizes, names, True, entry_count=0x10000000)
    raw = web_or_raw(b"MorixRaw", 3, sizes, names, False)
    made["raw.morix"] = raw
    made["raw_at_offset_1000.bin"] = bytes((i * 13) & 0xFF for i in range(1000)) + raw

    data, nodes = payload_nodes([50000, 30000, 20000])
    plan = [(40000, KIND_NONE, False), (35000, KIND_LZMA, False), (len(data) - 75000, KIND_LZMA, True)]
    made["legacy_archive.morix"] = legacy_archive(data, nodes, plan)
    made["legacy_archive_no_blocks.morix"] = legacy_archive(b"", [(0, 0, NODE_DIRECTORY, b"empty")], [])
    return made


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_archive_fixtures.py OUTPUT_FOLDER\n")
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    made = fixtures()
    for name, contents in sorted(made.items()):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(contents)
    # Written last: the build takes it as the sign that every fixture is there.
    with open(os.path.join(folder, "fixtures.list"), "w") as out:
        out.write("\n".join(sorted(made)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
