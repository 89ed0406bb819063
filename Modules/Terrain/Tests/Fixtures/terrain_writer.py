"""Independent writer of stored terrain data, from the field tables of the terrain asset.

  terrain_writer.py write OUT ENDIAN      the binary form of a TerrainData named "Ground" ("<"
                                          little-endian, ">" big-endian): 5 splat layers and 2
                                          alpha textures, 4 x 4 detail patches of 8 samples with
                                          two layers, 3 tree prototypes and 20 instances, and a
                                          33 x 33 heightmap with its 5 errors and 10 bounds
  terrain_writer.py splat OUT             a SplatDatabase alone, little-endian
  terrain_writer.py tree OUT              the expected type tree of the three databases, one node
                                          a line: depth name type byte-size meta-flags version

Object references are written as file ID 0 and path ID 0 (none). A "ColorRGBA32" word keeps its
bytes r, g, b, a in every file.
"""
import struct
import sys

ALIGN = 0x4000
CHILD_ALIGNS = 0x8000


class Out:
    def __init__(self, endian):
        self.e = endian
        self.b = bytearray()

    def pack(self, fmt, *values):
        self.b += struct.pack(self.e + fmt, *values)

    def align(self):
        while len(self.b) % 4:
            self.b += b"\0"

    def pptr(self):
        self.pack("iq", 0, 0)


def splat_database(o):
    o.pack("i", 5)
    for i in range(5):
        o.pptr()
        o.pptr()
        o.pack("ff", 1.0 + i, 2.0 * i + 1.0)
        o.pack("ff", 0.5 * i, 0.25)
        o.pack("ffff", float(i), 0.1, 0.2, 0.3)
        o.pack("f", 0.1 * i)
    o.align()
    o.pack("i", 2)
    o.pptr()
    o.pptr()
    o.align()
    o.pack("iii", 256, 1024, 1)
    o.pack("BB", 0, 1)
    o.align()


def detail_database(o):
    o.pack("i", 16)
    for p in range(16):
        o.pack("ffffff", float(p), 1.0, 2.0 * p, 0.5, 0.75, 1.5)
        o.pack("i", 2)
        o.b += bytes([0, 1])
        o.align()
        o.pack("i", 128)
        o.b += bytes((p * 7 + k) % 16 for k in range(128))
        o.align()
    o.align()
    o.pack("i", 2)
    for k in range(2):
        o.pptr()
        o.pptr()
        o.pack("ffffff", 1.0 + k, 2.0, 1.5, 2.5, 10.0 - k, 1.0)
        o.pack("ffff", 0.2, 0.9, 0.1, 1.0)
        o.pack("ffff", 0.8, 0.7, 0.1, 1.0)
        o.pack("f", 0.5)
        o.pack("ii", k, 1 - k)
    o.align()
    o.pack("ii", 4, 8)
    o.pack("i", 3)
    for k in range(3):
        o.pack("fff", 0.1 * k, 1.0, -0.5 * k)
    o.align()
    o.pack("ffff", 0.1, 0.2, 0.3, 0.4)
    o.pack("fff", 0.6, 0.7, 0.8)
    # The tree lists, inside the detail database.
    o.pack("i", 20)
    for t in range(20):
        o.pack("fff", t / 20.0, 0.25, 1.0 - t / 20.0)
        o.pack("fff", 1.0 + t / 10.0, 0.5 + t / 40.0, 0.1 * t)
        o.b += bytes([t, 2 * t, 3 * t, 255])
        o.b += bytes([255 - t, 128, t, 64])
        o.pack("i", t % 3)
    o.align()
    o.pack("i", 3)
    for k in range(3):
        o.pptr()
        o.pack("f", 0.5 + k)
    o.align()
    o.pack("i", 1)
    o.pptr()
    o.align()


def heightmap(o):
    side = 33
    o.pack("i", side * side)
    for k in range(side * side):
        o.pack("h", (k * 37) % 32767)
    o.align()
    o.pack("i", 5)
    for k in range(5):
        o.pack("f", 0.01 * k)
    o.align()
    o.pack("i", 10)
    for k in range(10):
        o.pack("f", 0.05 * k)
    o.align()
    o.pack("iifi", side, side, 1.5, 1)
    o.pack("fff", 2.0, 100.0, 3.0)


def terrain(endian):
    o = Out(endian)
    name = b"Ground"
    o.pack("i", len(name))
    o.b += name
    o.align()
    splat_database(o)
    detail_database(o)
    heightmap(o)
    return bytes(o.b)


# The type tree from the tables: (name, type, size, flags of its own, version, children, aligns).
def node(name, type_, size=-1, children=(), align=False, version=1, flags=0):
    return {"name": name, "type": type_, "size": size, "children": list(children), "align": align, "version": version, "flags": flags}


def basic(name, type_, size, align=False):
    return node(name, type_, size, align=align)


def vector(name, element, align=True):
    # Arrays end aligned in every binary form: the "Array" node carries the align flag.
    array = node("Array", "Array", -1, [basic("size", "int", 4), element], align=True)
    return node(name, "vector", -1, [array], align=align)


def pptr(name, type_):
    return node(name, "PPtr<%s>" % type_, 12, [basic("m_FileID", "int", 4), basic("m_PathID", "SInt64", 8)])


def vec(name, type_, parts):
    return node(name, type_, 4 * len(parts), [basic(p, "float", 4) for p in parts])


def color(name):
    return vec(name, "ColorRGBA", "rgba")


def color32(name):
    return node(name, "ColorRGBA", 4, [basic("rgba", "unsigned int", 4)], version=2)


def tables():
    splat = node("data", "SplatPrototype", 60, [pptr("texture", "Texture2D"), pptr("normalMap", "Texture2D"), vec("tileSize", "Vector2f", "xy"),
                                              vec("tileOffset", "Vector2f", "xy"), vec("specularMetallic", "Vector4f", "xyzw"),
                                              basic("smoothness", "float", 4)])
    splats = node("m_SplatDatabase", "SplatDatabase", -1, [
        vector("m_Splats", splat), vector("m_AlphaTextures", pptr("data", "Texture2D")),
        basic("m_AlphamapResolution", "int", 4), basic("m_BaseMapResolution", "int", 4), basic("m_ColorSpace", "int", 4),
        basic("m_MaterialRequiresMetallic", "bool", 1), basic("m_MaterialRequiresSmoothness", "bool", 1, align=True)], flags=1)
    # A box's two vectors are stored as their components (flag 0x200000).
    aabb = node("bounds", "AABB", 24, [vec("m_Center", "Vector3f", "xyz"), vec("m_Extent", "Vector3f", "xyz")])
    for part in aabb["children"]:
        part["flags"] = 0x200000
    patch = node("data", "DetailPatch", -1, [aabb, vector("layerIndices", basic("data", "UInt8", 1)),
                                             vector("numberOfObjects", basic("data", "UInt8", 1))])
    prototype = node("data", "DetailPrototype", 92, [
        pptr("prototype", "GameObject"), pptr("prototypeTexture", "Texture2D")] + [basic(n, "float", 4) for n in (
            "minWidth", "maxWidth", "minHeight", "maxHeight", "noiseSpread", "bendFactor")] + [
        color("healthyColor"), color("dryColor"), basic("lightmapFactor", "float", 4), basic("renderMode", "int", 4),
        basic("usePrototypeMesh", "int", 4)], version=2)
    instance = node("data", "TreeInstance", 36, [vec("position", "Vector3f", "xyz"), basic("widthScale", "float", 4),
                                                 basic("heightScale", "float", 4), basic("rotation", "float", 4), color32("color"),
                                                 color32("lightmapColor"), basic("index", "int", 4)])
    tree = node("data", "TreePrototype", 16, [pptr("prefab", "GameObject"), basic("bendFactor", "float", 4)])
    details = node("m_DetailDatabase", "DetailDatabase", -1, [
        vector("m_Patches", patch), vector("m_DetailPrototypes", prototype), basic("m_PatchCount", "int", 4),
        basic("m_PatchSamples", "int", 4), vector("m_RandomRotations", vec("data", "Vector3f", "xyz")), color("WavingGrassTint"),
        basic("m_WavingGrassStrength", "float", 4), basic("m_WavingGrassAmount", "float", 4), basic("m_WavingGrassSpeed", "float", 4),
        vector("m_TreeInstances", instance), vector("m_TreePrototypes", tree), vector("m_PreloadTextureAtlasData", pptr("data", "Texture2D"))],
        version=2, flags=1)
    heights = node("m_Heightmap", "Heightmap", -1, [
        vector("m_Heights", basic("data", "SInt16", 2)), vector("m_PrecomputedError", basic("data", "float", 4)),
        vector("m_MinMaxPatchHeights", basic("data", "float", 4)), basic("m_Width", "int", 4), basic("m_Height", "int", 4),
        basic("m_Thickness", "float", 4), basic("m_Levels", "int", 4), vec("m_Scale", "Vector3f", "xyz")], version=2, flags=1)
    return [splats, details, heights]


def finish(n, inherited):
    """Own flags plus the parent's (without the child-aligns flag), the align flag, and the
    child-aligns flag on every node with an aligning node below it."""
    base = n["flags"] | (inherited & ~CHILD_ALIGNS)
    n["meta"] = base | (ALIGN if n["align"] else 0)
    below = False
    for child in n["children"]:
        below = finish(child, base) or below
    if below:
        n["meta"] |= CHILD_ALIGNS
    return below or n["align"]


def rows(n, depth, out):
    out.append("%d %s %s %d %d %d" % (depth, n["name"], n["type"], n["size"], n["meta"], n["version"]))
    for child in n["children"]:
        rows(child, depth + 1, out)


def main():
    kind = sys.argv[1]
    if kind == "write":
        open(sys.argv[2], "wb").write(terrain(sys.argv[3]))
    elif kind == "splat":
        o = Out("<")
        splat_database(o)
        open(sys.argv[2], "wb").write(bytes(o.b))
    else:
        out = []
        for top in tables():
            finish(top, 0)
            rows(top, 1, out)
        open(sys.argv[2], "w").write("\n".join(out) + "\n")


main()
