"""Tile fingerprints of the run-time builder, computed apart from the engine.

SpookyHash V2 (128-bit) transcribed from the published reference algorithm, both its short path
(under 192 bytes) and its long path, checked against published vectors before anything is read.
A tile's hash chains pieces, each seeded by the previous result from (0, 0): the 56 settings
bytes, tile x, tile y, the tile's minimum and maximum corners, then for every input whose box
overlaps the tile's (touching counts) its transform, area byte, shape byte and either its size or
every vertex (one piece each) followed by the index bytes. A tile that no input touches is 0 0.

Input (the file named last), one request per tile, all binary values as little-endian hex:
  tile <settings hex> <x> <y> <corners: 6 floats hex>
  box <bounds: 6 floats hex> <transform: 16 floats hex> <area> <shape> <size: 3 floats hex>
  mesh <bounds hex> <transform hex> <area> <shape> <vertex count> <vertices hex> <index bytes hex or ->
  end
Output: one line per tile, "hash1 hash2" as 16 hex digits each.
"""
import struct
import sys

MASK = (1 << 64) - 1
SC = 0xDEADBEEFDEADBEEF


def rot(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


def short_mix(h):
    for a, b, c, k in ((2, 3, 0, 50), (3, 0, 1, 52), (0, 1, 2, 30), (1, 2, 3, 41), (2, 3, 0, 54), (3, 0, 1, 48),
                       (0, 1, 2, 38), (1, 2, 3, 37), (2, 3, 0, 62), (3, 0, 1, 34), (0, 1, 2, 5), (1, 2, 3, 36)):
        h[a] = (rot(h[a], k) + h[b]) & MASK
        h[c] ^= h[a]


def short_end(h):
    for a, b, k in ((3, 2, 15), (0, 3, 52), (1, 0, 26), (2, 1, 51), (3, 2, 28), (0, 3, 9), (1, 0, 47), (2, 1, 54),
                    (3, 2, 32), (0, 3, 25), (1, 0, 63)):
        h[a] ^= h[b]
        h[b] = rot(h[b], k)
        h[a] = (h[a] + h[b]) & MASK


def short_hash(data, s1, s2):
    n = len(data)
    h = [s1, s2, SC, SC]
    pos = 0
    rem = n % 32
    if n > 15:
        for _ in range(n // 32):
            w = struct.unpack_from("<4Q", data, pos)
            h[2] = (h[2] + w[0]) & MASK
            h[3] = (h[3] + w[1]) & MASK
            short_mix(h)
            h[0] = (h[0] + w[2]) & MASK
            h[1] = (h[1] + w[3]) & MASK
            pos += 32
        if rem >= 16:
            w = struct.unpack_from("<2Q", data, pos)
            h[2] = (h[2] + w[0]) & MASK
            h[3] = (h[3] + w[1]) & MASK
            short_mix(h)
            pos += 16
            rem -= 16
    h[3] = (h[3] + (n << 56)) & MASK
    tail = data[pos:pos + rem]
    if rem == 0:
        h[2] = (h[2] + SC) & MASK
        h[3] = (h[3] + SC) & MASK
    else:
        h[2] = (h[2] + int.from_bytes(tail[:8], "little")) & MASK
        h[3] = (h[3] + int.from_bytes(tail[8:16], "little")) & MASK
    short_end(h)
    return h[0], h[1]


MIX_ROT = (11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46)
END_ROT = (44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54)


def mix(d, s):
    for i in range(12):
        s[i] = (s[i] + d[i]) & MASK
        s[(i + 2) % 12] ^= s[(i + 10) % 12]
        s[(i + 11) % 12] ^= s[i]
        s[i] = rot(s[i], MIX_ROT[i])
        s[(i + 11) % 12] = (s[(i + 11) % 12] + s[(i + 1) % 12]) & MASK


def end_partial(h):
    for i in range(12):
        a = (i + 11) % 12
        h[a] = (h[a] + h[(i + 1) % 12]) & MASK
        h[(i + 2) % 12] ^= h[a]
        h[(i + 1) % 12] = rot(h[(i + 1) % 12], END_ROT[i])


def spooky128(data, s1=0, s2=0):
    n = len(data)
    if n < 192:
        return short_hash(data, s1, s2)
    h = [s1, s2, SC] * 4
    blocks = n // 96
    for b in range(blocks):
        mix(struct.unpack_from("<12Q", data, b * 96), h)
    rem = n - blocks * 96
    buf = bytearray(data[blocks * 96:]) + bytearray(96 - rem)
    buf[95] = rem
    d = struct.unpack("<12Q", bytes(buf))
    for i in range(12):
        h[i] = (h[i] + d[i]) & MASK
    for _ in range(3):
        end_partial(h)
    return h[0], h[1]


def self_check():
    data = bytes(((i * 7 + 3) & 0xFF) for i in range(511))
    seeds = (0x0123456789ABCDEF, 0xFEDCBA9876543210)
    vectors = ((0, 0, 0, 0x232706FC6BF50919, 0x8B72EE65B4E851C7), (1, 0, 0, 0x4B87FA4C899CFF30, 0x81B68B651A1176A5),
               (31, 0, 0, 0xB8CC43D889B92E0C, 0x833B8C390CCC43C5), (191, 0, 0, 0x5A8B556721E70004, 0xBFBE8BA61A7ACB43),
               (192, 0, 0, 0x4BD5231FC1B3B9CF, 0xF70D440762D6F476), (300, 0, 0, 0x5FED2A2ACBDFB6A4, 0x11142DFA3D3E2A8C),
               (511, 0, 0, 0x7C19DC57BB373166, 0xA22EA6CB0B336FBB),
               (12, seeds[0], seeds[1], 0x78F4F1FAE09046D1, 0xB1A45E714E09E182),
               (385, seeds[0], seeds[1], 0xDE8F83F7798F5063, 0x6BC6E564D64AD248))
    for n, a, b, e1, e2 in vectors:
        if spooky128(data[:n], a, b) != (e1, e2):
            sys.exit("the SpookyHash transcription misses the published vector of length %d" % n)


def floats(text):
    raw = bytes.fromhex(text)
    return raw, struct.unpack("<%df" % (len(raw) // 4), raw)


def overlaps(a, b):
    return all(a[k] <= b[k + 3] and b[k] <= a[k + 3] for k in range(3))


def main():
    self_check()
    out = []
    tile = None
    for line in open(sys.argv[-1]):
        f = line.split()
        if not f:
            continue
        if f[0] == "tile":
            _, corners = floats(f[4])
            tile = {"settings": bytes.fromhex(f[1]), "x": int(f[2]), "y": int(f[3]), "corners": f[4], "box": corners,
                    "inputs": []}
        elif f[0] in ("box", "mesh"):
            tile["inputs"].append(f)
        elif f[0] == "end":
            h = spooky128(tile["settings"], 0, 0)
            h = spooky128(struct.pack("<i", tile["x"]), *h)
            h = spooky128(struct.pack("<i", tile["y"]), *h)
            corners = bytes.fromhex(tile["corners"])
            h = spooky128(corners[:12], *h)
            h = spooky128(corners[12:], *h)
            touched = False
            for g in tile["inputs"]:
                _, bounds = floats(g[1])
                if not overlaps(bounds, tile["box"]):
                    continue
                touched = True
                h = spooky128(bytes.fromhex(g[2]), *h)
                h = spooky128(bytes([int(g[3])]), *h)
                h = spooky128(bytes([int(g[4])]), *h)
                if g[0] == "box":
                    h = spooky128(bytes.fromhex(g[5]), *h)
                else:
                    vertices = bytes.fromhex(g[6])
                    for v in range(int(g[5])):
                        h = spooky128(vertices[v * 12:v * 12 + 12], *h)
                    h = spooky128(b"" if g[7] == "-" else bytes.fromhex(g[7]), *h)
            out.append("%016x %016x" % (h if touched else (0, 0)))
    print("\n".join(out))


main()
