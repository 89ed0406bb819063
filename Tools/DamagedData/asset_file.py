"""A reader of the player's serialized asset files (format versions 14 to 17, with type trees), made
for damaging them on purpose: it keeps where every field lies in the file, so that a damage can
rewrite exactly one stored field (a type-tree node's name offset, an object record's byte size, an
external's path, a reference's file ID in an object's bytes) and leave the rest as it was.

Written from the file format alone; it shares no code with the engine's reader, so a misreading of
one is not hidden by the other. walk_object() follows an object's bytes along its stored tree, as
the binary read lays them out, and the damage tool refuses a file whose objects do not end where
their records say (the format changed under it).
"""

import struct

# The names a type tree can point at with bit 31 of a name offset, in their stored order (each
# name's offset is the sum of the lengths, NULs included, of the names before it).
COMMON_STRINGS = (
    "AABB", "AnimationClip", "AnimationCurve", "AnimationState", "Array", "Base", "BitField", "bitset",
    "bool", "char", "ColorRGBA", "Component", "data", "deque", "double", "dynamic_array", "FastPropertyName",
    "first", "float", "Font", "GameObject", "Generic Mono", "GradientNEW", "GUID", "GUIStyle", "int", "list",
    "long long", "map", "Matrix4x4f", "MdFour", "MonoBehaviour", "MonoScript", "m_ByteSize", "m_Curve",
    "m_EditorClassIdentifier", "m_EditorHideFlags", "m_Enabled", "m_ExtensionPtr", "m_GameObject", "m_Index",
    "m_IsArray", "m_IsStatic", "m_MetaFlag", "m_Name", "m_ObjectHideFlags", "m_PrefabInternal",
    "m_PrefabParentObject", "m_Script", "m_StaticEditorFlags", "m_Type", "m_Version", "Object", "pair",
    "PPtr<Component>", "PPtr<GameObject>", "PPtr<Material>", "PPtr<MonoBehaviour>", "PPtr<MonoScript>",
    "PPtr<Object>", "PPtr<Prefab>", "PPtr<Sprite>", "PPtr<TextAsset>", "PPtr<Texture>", "PPtr<Texture2D>",
    "PPtr<Transform>", "Prefab", "Quaternionf", "Rectf", "RectInt", "RectOffset", "second", "set", "short",
    "size", "SInt16", "SInt32", "SInt64", "SInt8", "staticvector", "string", "TextAsset", "TextMesh",
    "Texture", "Texture2D", "Transform", "TypelessData", "UInt16", "UInt32", "UInt64", "UInt8",
    "unsigned int", "unsigned long long", "unsigned short", "vector", "Vector2f", "Vector3f", "Vector4f",
    "m_ScriptingClassIdentifier", "Gradient", "Type*", "int2_storage", "int3_storage", "BoundsInt",
)


def _common_table():
    table = {}
    offset = 0
    for name in COMMON_STRINGS:
        table[offset] = name
        offset += len(name) + 1
    return table


COMMON_TABLE = _common_table()
COMMON_BY_NAME = {name: offset for offset, name in COMMON_TABLE.items()}
assert len(COMMON_TABLE) == 104 and COMMON_BY_NAME["BoundsInt"] == 1083 and COMMON_BY_NAME["unsigned int"] == 934

NODE_SIZE = 24
ALIGN_FLAG = 0x4000


class FormatError(Exception):
    pass


class Node:
    """One stored type-tree node and where its record lies in the file."""

    def __init__(self, tree, index, record_offset, fields):
        self.tree = tree
        self.index = index
        self.record_offset = record_offset
        (self.version, self.level, self.is_array, self.type_offset, self.name_offset, self.byte_size, self.node_index,
         self.meta_flags) = fields
        self.children = []

    def _name(self, offset):
        if offset & 0x80000000:
            return COMMON_TABLE.get(offset & 0x7FFFFFFF, "")
        end = self.tree.strings.find(b"\0", offset)
        if offset >= len(self.tree.strings) or end < 0:
            return ""
        return self.tree.strings[offset:end].decode("latin-1")

    @property
    def type_name(self):
        return self._name(self.type_offset)

    @property
    def name(self):
        return self._name(self.name_offset)

    def field_offset(self, field):
        """The file position of one field of the node's record."""
        return self.record_offset + {"version": 0, "level": 2, "isArray": 3, "type": 4, "name": 8, "byteSize": 12,
                                     "index": 16, "metaFlags": 20}[field]


class TypeTree:
    def __init__(self, offset):
        self.offset = offset
        self.nodes = []
        self.strings = b""
        self.strings_offset = 0

    @property
    def root(self):
        return self.nodes[0]


class SerializedType:
    def __init__(self, index, offset, class_id, tree):
        self.index = index
        self.offset = offset
        self.class_id = class_id
        self.tree = tree


class ObjectRecord:
    def __init__(self, offset, path_id, byte_start, byte_size, type_index):
        self.offset = offset
        self.path_id = path_id
        self.byte_start = byte_start
        self.byte_size = byte_size
        self.type_index = type_index


class External:
    def __init__(self, offset, path_offset, path):
        self.offset = offset
        self.path_offset = path_offset
        self.path = path


class Field:
    """A stored value inside an object's bytes, with the path of field names that leads to it."""

    def __init__(self, path, node, offset, size):
        self.path = path
        self.node = node
        self.offset = offset
        self.size = size


class Reader:
    def __init__(self, data, start, end, little):
        self.data = data
        self.position = start
        self.start = start
        self.end = end
        self.prefix = "<" if little else ">"

    def take(self, size):
        if self.position + size > self.end:
            raise FormatError("metadata ends early")
        value = self.data[self.position:self.position + size]
        self.position += size
        return value

    def unpack(self, code):
        size = struct.calcsize(code)
        return struct.unpack(self.prefix + code, self.take(size))[0]

    def string(self):
        end = self.data.find(b"\0", self.position, self.end)
        if end < 0:
            raise FormatError("unterminated string")
        value = self.data[self.position:end]
        self.position = end + 1
        return value.decode("latin-1")

    def align(self):
        self.position += (4 - (self.position - self.start) % 4) % 4


class AssetFile:
    def __init__(self, data):
        self.data = bytes(data)
        if len(self.data) < 20:
            raise FormatError("no header")
        self.metadata_size, self.file_size, self.version, self.data_offset = struct.unpack(">IIII", self.data[:16])
        self.little = self.data[16] == 0
        if not 14 <= self.version <= 17:
            raise FormatError("format version %d is not read here" % self.version)
        self.types = []
        self.objects = []
        self.externals = []
        self.script_references = []
        self._read_metadata()

    def _read_metadata(self):
        reader = Reader(self.data, 20, 20 + self.metadata_size, self.little)
        self.engine_version = reader.string()
        self.platform_offset = reader.position
        reader.unpack("i")
        self.has_type_trees = reader.unpack("B") != 0
        self.type_count_offset = reader.position
        for index in range(reader.unpack("i")):
            offset = reader.position
            class_id = reader.unpack("i")
            if self.version >= 16:
                reader.unpack("B")
            if self.version >= 17:
                reader.unpack("h")
            if class_id == 114 or class_id < 0:
                reader.take(16)
            reader.take(16)
            tree = self._read_tree(reader) if self.has_type_trees else None
            self.types.append(SerializedType(index, offset, class_id, tree))
        self.object_count_offset = reader.position
        for _ in range(reader.unpack("i")):
            reader.align()
            offset = reader.position
            path_id = reader.unpack("q")
            byte_start = reader.unpack("I")
            byte_size = reader.unpack("I")
            type_index = reader.unpack("i")
            if self.version <= 16:
                reader.unpack("h")  # script type index
                if self.version >= 15:
                    reader.unpack("B")
            self.objects.append(ObjectRecord(offset, path_id, byte_start, byte_size, type_index))
        self.script_reference_count_offset = reader.position
        for _ in range(reader.unpack("i")):
            offset = reader.position
            file_index = reader.unpack("i")
            reader.align()
            self.script_references.append((offset, file_index, reader.position, reader.unpack("q")))
        self.external_count_offset = reader.position
        for _ in range(reader.unpack("i")):
            offset = reader.position
            reader.string()
            reader.take(20)
            path_offset = reader.position
            self.externals.append(External(offset, path_offset, reader.string()))
        reader.string()
        if reader.position != reader.end:
            raise FormatError("metadata does not end after its last field")

    def _read_tree(self, reader):
        tree = TypeTree(reader.position)
        count = reader.unpack("I")
        string_size = reader.unpack("I")
        code = reader.prefix + "hBBIIiiI"
        stack = []
        for index in range(count):
            offset = reader.position
            node = Node(tree, index, offset, struct.unpack(code, reader.take(NODE_SIZE)))
            tree.nodes.append(node)
            while stack and stack[-1].level >= node.level:
                stack.pop()
            if stack:
                stack[-1].children.append(node)
            stack.append(node)
        tree.strings_offset = reader.position
        tree.strings = reader.take(string_size)
        return tree

    def locate(self, position):
        """What the byte at the position belongs to, in words."""
        if position < 20:
            return "header"
        for kind in self.types:
            tree = kind.tree
            if tree is None:
                continue
            for node in tree.nodes:
                if node.record_offset <= position < node.record_offset + NODE_SIZE:
                    field = next(name for name, at in (("metaFlags", 20), ("index", 16), ("byteSize", 12), ("name", 8), ("type", 4),
                                                       ("isArray", 3), ("level", 2), ("version", 0))
                                 if position >= node.record_offset + at)
                    return "type %d (%s) node %d '%s' (%s) %s" % (kind.index, tree.root.type_name, node.index, node.name, node.type_name,
                                                                 field)
            if tree.strings_offset <= position < tree.strings_offset + len(tree.strings):
                return "type %d (%s) string buffer" % (kind.index, tree.root.type_name)
            if kind.offset <= position < tree.offset + 8:
                return "type %d (%s) record" % (kind.index, tree.root.type_name)
        for record in self.objects:
            if record.offset <= position < record.offset + 20:
                tree = self.tree_of(record)
                return "object %d (%s) record" % (record.path_id, tree.root.type_name if tree else "?")
            start, end = self.object_bytes(record)
            if start <= position < end:
                tree = self.tree_of(record)
                return "object %d (%s) bytes" % (record.path_id, tree.root.type_name if tree else "?")
        for external in self.externals:
            if external.offset <= position <= external.path_offset + len(external.path):
                return "external '%s'" % external.path
        if position < 20 + self.metadata_size:
            return "metadata"
        return "object data"

    def object_bytes(self, record):
        start = self.data_offset + record.byte_start
        return start, start + record.byte_size

    def tree_of(self, record):
        if not 0 <= record.type_index < len(self.types):
            return None
        return self.types[record.type_index].tree

    def walk_object(self, record):
        """The object's stored values in order, and the position its bytes end at."""
        tree = self.tree_of(record)
        if tree is None:
            raise FormatError("object %d has no stored tree" % record.path_id)
        start, end = self.object_bytes(record)
        walker = _Walker(self.data, start, end, self.little)
        walker.walk(tree.root, ())
        return walker.fields, walker.position

    def check_objects(self):
        """Every object's bytes walked along its tree end exactly where its record says."""
        for record in self.objects:
            fields, position = self.walk_object(record)
            start, end = self.object_bytes(record)
            if position != end:
                raise FormatError("object %d walks to %d bytes of its %d" % (record.path_id, position - start, end - start))


class _Walker:
    def __init__(self, data, start, end, little):
        self.data = data
        self.start = start
        self.end = end
        self.position = start
        self.prefix = "<" if little else ">"
        self.fields = []

    def int32(self, at):
        if at + 4 > self.end:
            raise FormatError("array count past the object's end")
        return struct.unpack(self.prefix + "i", self.data[at:at + 4])[0]

    def align(self):
        self.position += (4 - (self.position - self.start) % 4) % 4

    def walk(self, node, path):
        here = path + (node.name,)
        if node.children and node.children[0].is_array:
            self.walk_array(node.children[0], here)
            for child in node.children[1:]:
                self.walk(child, here)
        elif node.is_array:
            self.walk_array(node, path)
        elif node.type_name.startswith("PPtr<") and len(node.children) == 2:
            self.fields.append(Field(here, node, self.position, 12))
            for child in node.children:
                self.walk(child, here)
        elif node.children:
            for child in node.children:
                self.walk(child, here)
        else:
            if node.byte_size < 0 or self.position + node.byte_size > self.end:
                raise FormatError("field %s does not fit" % "/".join(here))
            self.fields.append(Field(here, node, self.position, node.byte_size))
            self.position += node.byte_size
        if node.meta_flags & ALIGN_FLAG:
            self.align()

    def walk_array(self, array, path):
        size, element = array.children[0], array.children[1]
        count = self.int32(self.position)
        if count < 0 or count > self.end - self.position:
            raise FormatError("array %s counts %d" % ("/".join(path), count))
        self.fields.append(Field(path + ("Array", "size"), size, self.position, 4))
        self.position += 4
        if not element.children and element.byte_size > 0:
            # A block of fixed-size elements: one field for all of them.
            total = count * element.byte_size
            if self.position + total > self.end:
                raise FormatError("array %s does not fit" % "/".join(path))
            self.fields.append(Field(path + ("Array", "data[]"), element, self.position, total))
            self.position += total
        else:
            for _ in range(count):
                self.walk(element, path + ("Array",))
        if array.meta_flags & ALIGN_FLAG:
            self.align()
