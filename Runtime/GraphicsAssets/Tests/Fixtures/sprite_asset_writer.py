"""Writes stored sprites with Python's struct module, field by field from the sprite's field
tables, for the engine's reads to be checked against bytes it did not write itself.

    sprite_asset_writer.py sprite        the binary form of the table SPRITE below
    sprite_asset_writer.py damaged-sprite empty-block | no-vertices | index-past-vertices
                                         SPRITE with its stored vertex block holding 0 bytes for
                                         its 4 vertices, with vertex data of 0 vertices and 0
                                         bytes under the same sub-mesh and indices, or with an
                                         index (9) past its 4 vertices
    sprite_asset_writer.py old-render-data-v1 [with-submeshes | no-indices]
                                         render data stored at version 1: "vertices" of
                                         version-1 SpriteVertex (pos, uv) and "indices"; with
                                         sub-meshes (version 1, "isTriStrip" 5), index bytes and
                                         vertex data before them; or with no indices

Each prints the bytes as hexadecimal digits. Little-endian; "align" pads with zeros to a
multiple of 4 from the start of the object.
"""
import struct
import sys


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


SPRITE = {
    "m_Name": "hero",
    "m_Rect": (10.0, 20.0, 200.0, 100.0),
    "m_Offset": (-60.0, 25.0),
    "m_Border": (1.0, 2.0, 3.0, 4.0),
    "m_PixelsToUnits": 50.0,
    "m_Pivot": (0.2, 0.75),
    "m_Extrude": 3,
    "m_IsPolygon": 1,
    "m_RenderDataKey": ((0x11111111, 0x22222222, 0x33333333, 0x44444444), -5),
    "m_AtlasTags": ["alpha", "be"],
    "m_SpriteAtlas": 0,
    "m_RD": {
        "texture": 812,
        "alphaTexture": 0,
        # firstByte, indexCount, topology, baseVertex, firstVertex, vertexCount, centre, extent
        "m_SubMeshes": [(0, 6, 0, 0, 0, 4, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0))],
        "m_IndexBuffer": [0, 1, 2, 2, 1, 3],
        # position x, y, z and texture coordinate u, v of each vertex, stream 0, stride 20
        "vertices": [(-0.8, 1.5, 0.0, 0.0, 1.0), (3.2, 1.5, 0.0, 1.0, 1.0),
                     (-0.8, -0.5, 0.0, 0.0, 0.0), (3.2, -0.5, 0.0, 1.0, 0.0)],
        "textureRect": (10.0, 20.0, 200.0, 100.0),
        "textureRectOffset": (0.0, 0.0),
        "atlasRectOffset": (-1.0, -1.0),
        "settingsRaw": 0x45,
        "uvTransform": (50.0, 50.0, 50.0, 95.0),
        "downscaleMultiplier": 1.0,
    },
    "m_PhysicsShape": [[(0.0, 0.0), (1.0, 0.0), (1.0, 1.0)], [(-1.0, -2.0), (3.0, 4.0), (5.0, -6.0), (7.5, 8.5)]],
}

# VertexData's stored channel table: stream, offset, format (0 float), dimension, for the
# eight channels; a sprite keeps position (channel 0) and the first texture coordinate (3).
SPRITE_CHANNELS = [(0, 0, 0, 3), (0, 0, 0, 0), (0, 0, 0, 0), (0, 12, 0, 2),
                   (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0)]


def write_vertex_data(w, vertices, stored_count=None):
    w.raw("i", 0x9)  # m_CurrentChannels: position and texture coordinate 0
    w.raw("I", len(vertices) if stored_count is None else stored_count)
    w.raw("i", len(SPRITE_CHANNELS))
    for channel in SPRITE_CHANNELS:
        w.raw("4B", *channel)
    block = b"".join(struct.pack("<5f", *v) for v in vertices)
    w.raw("i", len(block))
    w.data += block
    w.align()


def write_render_data_tail(w, rd):
    w.raw("4f", *rd["textureRect"])
    w.raw("2f", *rd["textureRectOffset"])
    w.raw("2f", *rd["atlasRectOffset"])
    w.raw("I", rd["settingsRaw"])
    w.raw("4f", *rd["uvTransform"])
    w.raw("f", rd["downscaleMultiplier"])


def write_render_data(w, rd):
    w.pptr(rd["texture"])
    w.pptr(rd["alphaTexture"])
    w.raw("i", len(rd["m_SubMeshes"]))
    for first_byte, index_count, topology, base, first_vertex, vertex_count, centre, extent in rd["m_SubMeshes"]:
        w.raw("IIiIII", first_byte, index_count, topology, base, first_vertex, vertex_count)
        w.raw("3f", *centre)
        w.raw("3f", *extent)
    w.align()
    index_bytes = struct.pack("<%dH" % len(rd["m_IndexBuffer"]), *rd["m_IndexBuffer"])
    w.raw("i", len(index_bytes))
    w.data += index_bytes
    w.align()
    write_vertex_data(w, rd["vertices"], rd.get("storedVertexCount"))
    w.align()
    write_render_data_tail(w, rd)


def damaged_sprite(variant):
    s = dict(SPRITE)
    rd = dict(SPRITE["m_RD"])
    if variant == "empty-block":
        rd["vertices"] = []
        rd["storedVertexCount"] = 4
    elif variant == "no-vertices":
        rd["vertices"] = []
    elif variant == "index-past-vertices":
        rd["m_IndexBuffer"] = [0, 1, 2, 2, 1, 9]
    else:
        raise SystemExit("unknown damage " + variant)
    s["m_RD"] = rd
    return s


def write_sprite(s):
    w = Writer()
    w.string(s["m_Name"])
    w.raw("4f", *s["m_Rect"])
    w.raw("2f", *s["m_Offset"])
    w.raw("4f", *s["m_Border"])
    # Stored before the pivot, unlike the order of the fields in memory.
    w.raw("f", s["m_PixelsToUnits"])
    w.raw("2f", *s["m_Pivot"])
    w.raw("I", s["m_Extrude"])
    w.raw("B", s["m_IsPolygon"])
    w.align()
    guid, second = s["m_RenderDataKey"]
    w.raw("4I", *guid)
    w.raw("q", second)
    w.raw("i", len(s["m_AtlasTags"]))
    for tag in s["m_AtlasTags"]:
        w.string(tag)
    w.align()
    w.pptr(s["m_SpriteAtlas"])
    w.align()
    write_render_data(w, s["m_RD"])
    w.align()
    w.raw("i", len(s["m_PhysicsShape"]))
    for outline in s["m_PhysicsShape"]:
        w.raw("i", len(outline))
        for point in outline:
            w.raw("2f", *point)
        w.align()
    w.align()
    return bytes(w.data)


OLD_RENDER_DATA = {
    "texture": 812,
    "alphaTexture": 0,
    # version-1 SpriteVertex: pos (x, y, z), uv (u, v)
    "vertices": [((0.0, 0.0, 0.0), (0.0, 0.0)), ((2.0, 0.0, 0.0), (1.0, 0.0)), ((0.0, 3.0, 0.0), (0.0, 1.0))],
    "indices": [0, 1, 2],
    "textureRect": (0.0, 0.0, 64.0, 32.0),
    "textureRectOffset": (0.0, 0.0),
    "atlasRectOffset": (-1.0, -1.0),
    "settingsRaw": 0,
    "uvTransform": (100.0, 32.0, 100.0, 16.0),
    "downscaleMultiplier": 1.0,
}


def write_old_render_data(with_submeshes, no_indices):
    w = Writer()
    rd = OLD_RENDER_DATA
    w.pptr(rd["texture"])
    w.pptr(rd["alphaTexture"])
    if with_submeshes:
        # One stored sub-mesh, and the index bytes and vertex data that go with it.
        w.raw("i", 1)
        w.raw("IIIIII", 0, 6, 5, 0, 0, 4)
        w.raw("6f", 0, 0, 0, 0, 0, 0)
        w.align()
        index_bytes = struct.pack("<6H", 0, 1, 2, 2, 1, 3)
        w.raw("i", len(index_bytes))
        w.data += index_bytes
        w.align()
        write_vertex_data(w, SPRITE["m_RD"]["vertices"])
        w.align()
    w.raw("i", len(rd["vertices"]))
    for pos, uv in rd["vertices"]:
        w.raw("3f", *pos)
        w.raw("2f", *uv)
    indices = [] if no_indices else rd["indices"]
    w.raw("i", len(indices))
    w.raw("%dH" % len(indices), *indices)
    w.align()
    write_render_data_tail(w, rd)
    return bytes(w.data)


def main():
    kind = sys.argv[1]
    if kind == "sprite":
        data = write_sprite(SPRITE)
    elif kind == "damaged-sprite":
        data = write_sprite(damaged_sprite(sys.argv[2]))
    elif kind == "old-render-data-v1":
        variant = sys.argv[2] if len(sys.argv) > 2 else ""
        data = write_old_render_data(variant == "with-submeshes", variant == "no-indices")
    else:
        raise SystemExit("unknown kind " + kind)
    print(data.hex())


if __name__ == "__main__":
    main()
