"""Writes stored sprite atlases with Python's struct module, with its own port of the engine's
open-addressing table (for the order the placements are written in) and of SpookyHash V2's
short path (for the key hash), so the engine's reads and writes are checked against bytes it
did not make.

    sprite_atlas_writer.py table N [insertion | reinserted | wrong-index]
        an atlas of N placements: by default in the table's bucket order (the form the engine
        writes); "insertion" lists them in the order they were made (a form the engine reads);
        "reinserted": the bucket order of a table filled in the bucket order (what a read of
        the engine's own form writes); "wrong-index" orders them as a table that starts probing at hash AND (buckets - 1)
        without dropping the position step's low bits (a control that must differ)
    sprite_atlas_writer.py duplicate [expected]
        an atlas whose table lists one key twice with different values; "expected": the same
        atlas with only the first value, in bucket order
    sprite_atlas_writer.py hash W0 W1 W2 W3 SECOND
        the folded 32-bit key hash, in decimal

Each prints the bytes as hexadecimal digits. Little-endian; "align" pads with zeros to a
multiple of 4 from the start of the object.
"""
import struct
import sys

MASK64 = (1 << 64) - 1
SC_CONST = 0xDEADBEEFDEADBEEF


def rot(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK64


def short_mix(h):
    for a, b, c, k in ((2, 3, 0, 50), (3, 0, 1, 52), (0, 1, 2, 30), (1, 2, 3, 41),
                       (2, 3, 0, 54), (3, 0, 1, 48), (0, 1, 2, 38), (1, 2, 3, 37),
                       (2, 3, 0, 62), (3, 0, 1, 34), (0, 1, 2, 5), (1, 2, 3, 36)):
        h[a] = rot(h[a], k)
        h[a] = (h[a] + h[b]) & MASK64
        h[c] ^= h[a]


def short_end(h):
    for a, b, k in ((3, 2, 15), (0, 3, 52), (1, 0, 26), (2, 1, 51), (3, 2, 28), (0, 3, 9),
                    (1, 0, 47), (2, 1, 54), (3, 2, 32), (0, 3, 25), (1, 0, 63)):
        h[a] ^= h[b]
        h[b] = rot(h[b], k)
        h[a] = (h[a] + h[b]) & MASK64


def spooky_short(data, seed1=0, seed2=0):
    length = len(data)
    h = [seed1, seed2, SC_CONST, SC_CONST]
    pos = 0
    remainder = length % 32
    if length > 15:
        for _ in range(length // 32):
            w = struct.unpack_from("<4Q", data, pos)
            h[2] = (h[2] + w[0]) & MASK64
            h[3] = (h[3] + w[1]) & MASK64
            short_mix(h)
            h[0] = (h[0] + w[2]) & MASK64
            h[1] = (h[1] + w[3]) & MASK64
            pos += 32
        if remainder >= 16:
            w = struct.unpack_from("<2Q", data, pos)
            h[2] = (h[2] + w[0]) & MASK64
            h[3] = (h[3] + w[1]) & MASK64
            short_mix(h)
            pos += 16
            remainder -= 16
    h[3] = (h[3] + (length << 56)) & MASK64
    tail = data[pos:pos + remainder]
    if remainder == 0:
        h[2] = (h[2] + SC_CONST) & MASK64
        h[3] = (h[3] + SC_CONST) & MASK64
    else:
        # Bytes 0-7 go to c, 8-15 to d, each little-endian.
        low = int.from_bytes(tail[:8], "little")
        high = int.from_bytes(tail[8:16], "little")
        h[2] = (h[2] + low) & MASK64
        h[3] = (h[3] + high) & MASK64
    short_end(h)
    return h[0], h[1]


def key_hash(key):
    words, second = key
    h1, h2 = spooky_short(struct.pack("<4Iq", *words, second))
    return (h1 ^ (h1 >> 32) ^ h2 ^ (h2 >> 32)) & 0xFFFFFFFF


# The bucket holds the hash word, the 24-byte key (8-aligned) and the 64-byte placement: 96 bytes,
# so positions step by 8 bytes and a bucket's first position is (hash AND mask) / 8.
POSITION_STEP = 8


class Table:
    def __init__(self, wrong_index=False):
        self.buckets = []
        self.count = 0
        self.free = 0
        self.wrong_index = wrong_index

    def first_index(self, word, count):
        if self.wrong_index:
            return word & (count - 1)
        return (word & ((count - 1) * POSITION_STEP)) // POSITION_STEP

    def probe(self, word, buckets):
        count = len(buckets)
        index = self.first_index(word, count)
        step = 1
        while True:
            yield index
            index = (index + step) % count
            step += 1

    def find(self, word, key):
        if not self.buckets:
            return None
        for index in self.probe(word, self.buckets):
            slot = self.buckets[index]
            if slot is None:
                return None
            if slot[0] == word and slot[1] == key:
                return index

    def grow(self):
        count = 64 if not self.buckets else 2 * len(self.buckets)
        new = [None] * count
        for slot in self.buckets:
            if slot is None:
                continue
            for index in self.probe(slot[0], new):
                if new[index] is None:
                    new[index] = slot
                    break
        self.buckets = new
        self.free = (2 * count) // 3 - self.count

    def insert(self, key, value):
        word = key_hash(key) & ~3 & 0xFFFFFFFF
        if self.find(word, key) is not None:
            return
        if self.free == 0:
            self.grow()
        for index in self.probe(word, self.buckets):
            if self.buckets[index] is None:
                self.buckets[index] = (word, key, value)
                break
        self.count += 1
        self.free -= 1

    def entries(self):
        return [(slot[1], slot[2]) for slot in self.buckets if slot is not None]


class Writer:
    def __init__(self):
        self.data = bytearray()

    def raw(self, fmt, *values):
        self.data += struct.pack("<" + fmt, *values)

    def align(self):
        while len(self.data) % 4:
            self.data.append(0)

    def string(self, text):
        encoded = text.encode()
        self.raw("i", len(encoded))
        self.data += encoded
        self.align()

    def pptr(self, instance_id):
        # Without file-local references a reference is stored as the instance ID and path 0.
        self.raw("iq", instance_id, 0)


def make_key(i):
    state = (i * 2654435761 + 12345) & 0xFFFFFFFF
    words = []
    for _ in range(4):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        words.append(state)
    return (tuple(words), i * 7919 - 500)


def make_value(i):
    # texture, alphaTexture, textureRect, textureRectOffset, atlasRectOffset, uvTransform,
    # downscaleMultiplier, settingsRaw
    return (1000 + i, 0 if i % 3 else 2000 + i, (float(i), 2.0 * i, 16.0, 8.0 + i % 5), (0.5 * i, -1.0),
            (4.0, 4.0 + i), (100.0, 3.0 * i, 100.0, 7.0), 1.0 if i % 2 else 0.5, 0x40 | (i % 8) << 2)


def write_atlas(entries, packed=((41, "hero"), (42, "tree"), (43, "hero")), tag="level1", variant=1):
    w = Writer()
    w.string("atlas")
    w.raw("i", len(packed))
    for instance_id, _ in packed:
        w.pptr(instance_id)
    w.align()
    w.raw("i", len(packed))
    for _, name in packed:
        w.string(name)
    w.align()
    w.raw("i", len(entries))
    for (words, second), value in entries:
        w.raw("4Iq", *words, second)
        texture, alpha, rect, rect_offset, atlas_offset, uv, downscale, settings = value
        w.pptr(texture)
        w.pptr(alpha)
        w.raw("4f", *rect)
        w.raw("2f", *rect_offset)
        w.raw("2f", *atlas_offset)
        w.raw("4f", *uv)
        w.raw("f", downscale)
        w.raw("I", settings)
    w.string(tag)
    w.raw("B", variant)
    w.align()
    return bytes(w.data)


def table_entries(made, wrong_index=False):
    table = Table(wrong_index)
    for key, value in made:
        table.insert(key, value)
    return table.entries()


def main(argv):
    if argv[0] == "table":
        made = [(make_key(i), make_value(i)) for i in range(int(argv[1]))]
        mode = argv[2] if len(argv) > 2 else ""
        if mode == "insertion":
            out = write_atlas(made)
        elif mode == "reinserted":
            out = write_atlas(table_entries(table_entries(made)))
        else:
            out = write_atlas(table_entries(made, mode == "wrong-index"))
    elif argv[0] == "duplicate":
        made = [(make_key(i), make_value(i)) for i in range(5)]
        listed = made[:3] + [(made[1][0], make_value(77))] + made[3:]
        out = write_atlas(table_entries(made) if len(argv) > 1 else listed)
    elif argv[0] == "hash":
        print(key_hash((tuple(int(v, 0) for v in argv[1:5]), int(argv[5], 0))))
        return
    else:
        raise SystemExit("unknown mode " + argv[0])
    print(out.hex())


if __name__ == "__main__":
    main(sys.argv[1:])
