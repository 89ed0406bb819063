#!/usr/bin/env python3
"""Hand-written binary streams of a clip's curve elements, of an animation event and of a whole
clip object with its muscle clip and binding constant, from the field tables of the stored clip:
little-endian, strings as a 32-bit length, the bytes and zero padding to 4, object references as
an int32 file ID (the instance ID) and an int64 path ID 0, curves as their key count, keys float
by float, then the three int32 wrap and order fields; fixed arrays as their capacity and that
many elements, xforms as ten floats. Also the node list of the muscle clip's and the binding
constant's type trees: depth, name, type name, version and meta flags.

    ClipCurveStreamWriter.py > ClipCurveStreams.h
    ClipCurveStreamWriter.py --corpus ../Fuzz/Corpus/AnimationClipFuzz

The second form writes the clip object as seeds of the clip fuzz target: a selector byte (0 the
binary read, 2 the tolerant one, 1 and 3 the same of the big-endian copy), then the stream.
"""

import os
import sys

import struct
import zlib

# "<" for the little-endian streams; the big-endian copy of the clip is written with ">".
ENDIAN = "<"
# Byte offsets inside the clip object stream of the fields the damage table edits.
OFFSETS = {}


def pack(fmt, *values):
    return struct.pack(ENDIAN + fmt.lstrip("<"), *values)


def text(value):
    data = value.encode()
    out = pack("<i", len(data)) + data
    return out + b"\0" * (-len(out) % 4)


def reference(instance_id):
    return pack("<iq", instance_id, 0)


def curve(keys, pre, post, order):
    out = pack("<i", len(keys))
    for key in keys:
        out += pack("%df" % len(key), *key)
    return out + pack("<iii", pre, post, order)


def quaternion_curve():
    keys = [(0.0, 0, 0, 0, 1, 0.5, 0, 0, 0, 0, 0, 0.25, 0), (1.5, 0, 0.6, 0, 0.8, 0, 0, 0, 0, 0, 0, 0, 0)]
    return curve(keys, 2, 1, 4) + text("Root/Hips")


def vector3_curve():
    keys = [(0.25, 1, 2, 3, 0.5, -0.5, 0, 0, 0, 1), (2.0, -1, -2, -3, 0, 0, 0, 4, 5, 6)]
    return curve(keys, 8, 2, 4) + text("Root/Hips/Spine")


def float_curve(class_id, script):
    keys = [(0.0, 1.0, 0, 0), (0.5, 2.0, 3.0, -3.0), (1.0, 0.0, 0, 0)]
    return curve(keys, 2, 2, 4) + text("m_Intensity") + text("Lamp") + pack("<i", class_id) + reference(script)


def pptr_curve(class_id, script):
    out = pack("<i", 2) + pack("<f", 0.0) + reference(101) + pack("<f", 0.75) + reference(102)
    return out + text("m_Sprite") + text("Body") + pack("<i", class_id) + reference(script)


def byte_list(data):
    out = pack("<i", len(data)) + bytes(data)
    return out + b"\0" * (-len(out) % 4)


def compressed_curve():
    # Times: 2 items of 7 bits; values: 2 packed quaternions; slopes: 8 items of 6 bits.
    times = pack("<I", 2) + byte_list([0x80, 0x3d]) + pack("<B", 7) + b"\0" * 3
    values = pack("<I", 2) + byte_list([1, 2, 3, 4, 5, 6, 7, 8])
    slopes = pack("<Iff", 8, 2.0, -1.0) + byte_list([0xff] * 6) + pack("<B", 6) + b"\0" * 3
    return text("Hips") + times + values + slopes + pack("<ii", 1, 2)


def event():
    return (pack("<f", 0.625) + text("OnStep") + text("left foot") + reference(55) +
            pack("<f", 1.5) + pack("<i", -7) + pack("<i", 1))


def floats(values):
    return pack("%df" % len(values), *values)


def xform(base):
    # t, q, s: the translation and scale from the base, the identity rotation.
    return floats([base, base + 1, base + 2, 0, 0, 0, 1, 1, 1, 1])


def fixed(count, element):
    return pack("<i", count) + b"".join(element(i) for i in range(count))


def human_pose():
    out = xform(1) + floats([0.5, 0.25, 0.125]) + floats([1, 0.5, 0.25, 0])
    OFFSETS["goalCount"] = len(out)
    out += fixed(4, lambda i: xform(10 + i) + floats([0.5, 0.75, i, i + 1, i + 2, 0.125]))
    for hand in range(2):
        out += xform(20 + hand) + fixed(20, lambda i: floats([0.01 * i + hand])) + floats([0.1, 0.2, 0.3, 0.4])
    out += fixed(55, lambda i: floats([0.02 * i]))
    OFFSETS["translationCount"] = len(out)
    out += fixed(21, lambda i: floats([i, -i, 0.5 * i]))
    return out


def blob(fmt, values):
    return pack("<i", len(values)) + b"".join(pack(fmt, *v) if isinstance(v, tuple) else pack(fmt, v) for v in values)


# The muscle clip's four curves: curve 0 streamed, 1 dense, 2 and 3 constant. The bindings: a
# transform position (curves 0 to 2) and an object reference (curve 3, selecting entry 0).
STREAMED_WORDS = [("f", 0.0), ("i", 1), ("i", 0), ("f", 0.0), ("f", 0.0), ("f", 1.0), ("f", 0.5),
                  ("f", 1.0), ("i", 1), ("i", 0), ("f", 0.0), ("f", 0.0), ("f", 0.0), ("f", 1.5)]
DENSE_SAMPLES = [2.0, 3.0, 4.0]
CONSTANTS = [7.0, 0.0]
SPRITE_HASH = zlib.crc32(b"m_Sprite")


def muscle_clip():
    out = human_pose()
    out += xform(30) + xform(31) + xform(32) + xform(33) + floats([0.25, 0, 1.5])
    words = b"".join(pack(f, v) for f, v in STREAMED_WORDS)
    OFFSETS["streamedWords"] = len(out) + 4
    out += pack("<i", len(STREAMED_WORDS)) + words
    OFFSETS["streamedCurveCount"] = len(out)
    out += pack("<I", 1)
    OFFSETS["denseFrameCount"] = len(out)
    out += pack("<iIff", 3, 1, 30.0, 0.0) + blob("<f", DENSE_SAMPLES)
    OFFSETS["constants"] = len(out) + 4
    out += blob("<f", CONSTANTS)
    out += blob("<III", [(0x1111, 6, 0), (0x2222, 6, 1), (0x3333, 6, 2), (0x4444, 3, 0)])
    out += floats([0.0, 1.0, 0.0, 0.0, 0.0, 0.5])
    index = [-1] * 200
    index[7] = 3
    OFFSETS["indexArray"] = len(out) + 4
    out += pack("<i", 200) + pack("200i", *index)
    out += blob("<ff", [(0.5, 1.5), (3.0, 4.0), (7.0, 7.0), (0.0, 0.0)])
    out += blob("<f", [0.0, 0.0, 0.0, 0.0])
    flags = [0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1]
    out += bytes(flags) + b"\0" * (-len(flags) % 4)
    return out


def generic_binding(path, attribute, script, type_id, custom, pptr):
    return pack("<II", path, attribute) + reference(script) + pack("<iBB", type_id, custom, pptr) + b"\0\0"


def binding_constant():
    out = pack("<i", 2) + generic_binding(0xABCD0001, 1, 0, 4, 0, 0) + generic_binding(0xABCD0002, SPRITE_HASH, 0, 212, 0, 1)
    return out + pack("<i", 1) + reference(77)


def clip_object():
    out = text("Walk") + bytes([0, 0, 1, 0])
    out += pack("<i", 1) + quaternion_curve()
    out += pack("<i", 0)
    out += pack("<i", 1) + vector3_curve()
    out += pack("<i", 0) + pack("<i", 0)
    out += pack("<i", 1) + float_curve(-1, 9)
    out += pack("<i", 1) + pptr_curve(4, 11)
    out += pack("<fi", 30.0, 2) + floats([1, 2, 3, 4, 5, 6])
    out += pack("<I", 8192)
    start = len(out)
    muscle = muscle_clip()
    for key in list(OFFSETS):
        OFFSETS[key] += start
    out += muscle
    OFFSETS["bindings"] = len(out) + 4
    out += binding_constant()
    out += pack("<i", 1) + event()
    return out


# Type-tree nodes of the clip, its muscle clip and its binding constant, from their field tables.
VECTOR = 0x200000
ALIGNED = 0x4000
HOLDS_ALIGNED = 0x8000
REFERENCE_PART = 0x800001


HIDDEN = 0x1
DIMENSION = 0x10


class Node:
    """A node with its own flags; a node also carries the flags of the nodes above it (but
    their alignment marks)."""

    def __init__(self, name, type_name, children=(), flags=0, version=1, align=False):
        self.name, self.type_name, self.children, self.flags, self.version = name, type_name, list(children), flags, version
        if align:
            self.flags |= ALIGNED

    def holds_aligned(self):
        return any(c.flags & ALIGNED or c.holds_aligned() for c in self.children)

    def rows(self, depth=0, inherited=0):
        own = self.flags | inherited
        flags = own | (HOLDS_ALIGNED if self.holds_aligned() else 0)
        out = ["%d %s %s %d 0x%x" % (depth, self.name, self.type_name, self.version, flags)]
        for child in self.children:
            out += child.rows(depth + 1, own & ~(ALIGNED | HOLDS_ALIGNED))
        return out


def number(name, type_name="float", flags=0):
    return Node(name, type_name, flags=flags)


def f3(name):
    return Node(name, "float3", [number(c, flags=VECTOR) for c in "xyz"], VECTOR)


def f4(name):
    return Node(name, "float4", [number(c, flags=VECTOR) for c in "xyzw"], VECTOR)


def xform_node(name):
    return Node(name, "xform", [f3("t"), f4("q"), f3("s")])


def array(name, type_name, element, align=False):
    # The shared array routine aligns after the elements of every array.
    return Node(name, type_name, [Node("Array", "Array", [number("size", "int"), element], align=True)], align=align)


def pptr(name, type_name):
    return Node(name, type_name, [number("m_FileID", "int", REFERENCE_PART), number("m_PathID", "SInt64", REFERENCE_PART)])


def hand(name):
    return Node(name, "HandPose", [xform_node("m_GrabX"), array("m_DoFArray", "staticvector", number("data"))] +
                [number(n) for n in ("m_Override", "m_CloseOpen", "m_InOut", "m_Grab")])


def muscle_clip_tree():
    goal = Node("data", "HumanGoal", [xform_node("m_X"), number("m_WeightT"), number("m_WeightR"), f3("m_HintT"), number("m_HintWeightT")])
    pose = Node("m_DeltaPose", "HumanPose", [xform_node("m_RootX"), f3("m_LookAtPosition"), f4("m_LookAtWeight"),
                                             array("m_GoalArray", "staticvector", goal), hand("m_LeftHandPose"), hand("m_RightHandPose"),
                                             array("m_DoFArray", "staticvector", number("data")),
                                             array("m_TDoFArray", "staticvector", f3("data"))], version=2)
    value = Node("data", "ValueConstant", [number(n, "unsigned int") for n in ("m_ID", "m_Type", "m_Index")])
    clip = Node("data", "Clip", [
        Node("m_StreamedClip", "StreamedClip", [array("data", "vector", number("data", "unsigned int")), number("curveCount", "unsigned int")]),
        Node("m_DenseClip", "DenseClip", [number("m_FrameCount", "int"), number("m_CurveCount", "unsigned int"), number("m_SampleRate"),
                                          number("m_BeginTime"), array("m_SampleArray", "vector", number("data"))]),
        Node("m_ConstantClip", "ConstantClip", [array("data", "vector", number("data"))]),
        Node("m_Binding", "OffsetPtr", [Node("data", "ValueArrayConstant", [array("m_ValueArray", "vector", value)])]),
    ])
    delta = Node("data", "ValueDelta", [number("m_Start"), number("m_Stop")])
    flags = ["m_Mirror", "m_LoopTime", "m_LoopBlend", "m_LoopBlendOrientation", "m_LoopBlendPositionY", "m_LoopBlendPositionXZ",
             "m_StartAtOrigin", "m_KeepOriginalOrientation", "m_KeepOriginalPositionY", "m_KeepOriginalPositionXZ", "m_HeightFromFeet"]
    children = [pose] + [xform_node(n) for n in ("m_StartX", "m_StopX", "m_LeftFootStartX", "m_RightFootStartX")]
    children += [f3("m_AverageSpeed"), Node("m_Clip", "OffsetPtr", [clip])]
    children += [number(n) for n in ("m_StartTime", "m_StopTime", "m_OrientationOffsetY", "m_Level", "m_CycleOffset", "m_AverageAngularSpeed")]
    children += [array("m_IndexArray", "staticvector", number("data", "int")), array("m_ValueArrayDelta", "vector", delta),
                 array("m_ValueArrayReferencePose", "vector", number("data"))]
    children += [Node(n, "bool", align=(n == flags[-1])) for n in flags]
    return Node("m_MuscleClip", "ClipMuscleConstant", children, version=3)


def binding_constant_tree():
    binding = Node("data", "GenericBinding", [number("path", "unsigned int"), number("attribute", "unsigned int"), pptr("script", "PPtr<Object>"),
                                              number("typeID", "int"), number("customType", "UInt8"),
                                              Node("isPPtrCurve", "UInt8", align=True)], version=2)
    return Node("m_ClipBindingConstant", "AnimationClipBindingConstant", [
        array("genericBindings", "vector", binding, align=True), array("pptrCurveMapping", "vector", pptr("data", "PPtr<Object>"), align=True)])


def string(name):
    # The array of a string is hidden and aligned after its bytes.
    return Node(name, "string", [Node("Array", "Array", [number("size", "int"), number("data", "char")], HIDDEN, align=True)], HIDDEN)


def value_node(name, type_name, components, flags=VECTOR):
    return Node(name, type_name, [number(c, flags=flags) for c in components], flags)


def curve_node(type_name, components):
    if components:
        values = [value_node(n, type_name, components) for n in ("value", "inSlope", "outSlope")]
    else:
        values = [number(n) for n in ("value", "inSlope", "outSlope")]
    key = Node("data", "Keyframe", [number("time")] + values, version=2)
    return Node("curve", "AnimationCurve", [array("m_Curve", "vector", key, align=False)] +
                [number(n, "int", HIDDEN) for n in ("m_PreInfinity", "m_PostInfinity", "m_RotationOrder")], version=2)


def bound_curve(type_name, curve):
    return Node("data", type_name, [curve, string("attribute"), string("path"), number("classID", "Type*"), pptr("script", "PPtr<MonoScript>")])


def packed(name, fields):
    return Node(name, "PackedBitVector", fields)


def clip_tree():
    byte_data = array("m_Data", "vector", number("data", "UInt8"), align=True)
    compressed = Node("data", "CompressedAnimationCurve", [
        string("m_Path"),
        packed("m_Times", [number("m_NumItems", "unsigned int"), byte_data, Node("m_BitSize", "UInt8", align=True)]),
        packed("m_Values", [number("m_NumItems", "unsigned int"), byte_data]),
        packed("m_Slopes", [number("m_NumItems", "unsigned int"), number("m_Range"), number("m_Start"), byte_data,
                            Node("m_BitSize", "UInt8", align=True)]),
        number("m_PreInfinity", "int"), number("m_PostInfinity", "int")])
    vector3 = Node("data", "Vector3Curve", [curve_node("Vector3f", "xyz"), string("path")])
    key = Node("data", "PPtrKeyframe", [number("time"), pptr("value", "PPtr<Object>")])
    pptr_curve = Node("data", "PPtrCurve", [array("curve", "vector", key, align=True), string("attribute"), string("path"),
                                            number("classID", "Type*"), pptr("script", "PPtr<MonoScript>")])
    event = Node("data", "AnimationEvent", [number("time"), string("functionName"), string("data"),
                                            pptr("objectReferenceParameter", "PPtr<Object>"), number("floatParameter"),
                                            number("intParameter", "int"), number("messageOptions", "int")])

    def curve_list(name, element):
        return array(name, "vector", element, align=True)

    # The curve lists are hidden; the two switches are shown as dimensions.
    lists = [curve_list("m_RotationCurves", Node("data", "QuaternionCurve", [curve_node("Quaternionf", "xyzw"), string("path")])),
             curve_list("m_CompressedRotationCurves", compressed), curve_list("m_EulerCurves", vector3),
             curve_list("m_PositionCurves", vector3), curve_list("m_ScaleCurves", vector3),
             curve_list("m_FloatCurves", bound_curve("FloatCurve", curve_node("float", ""))), curve_list("m_PPtrCurves", pptr_curve)]
    for node in lists:
        node.flags |= HIDDEN
    events = curve_list("m_Events", event)
    events.flags |= HIDDEN
    bounds = Node("m_Bounds", "AABB", [value_node("m_Center", "Vector3f", "xyz"), value_node("m_Extent", "Vector3f", "xyz")])
    children = [string("m_Name"), Node("m_Legacy", "bool"), Node("m_Compressed", "bool", flags=DIMENSION),
                Node("m_UseHighQualityCurve", "bool", flags=DIMENSION, align=True)] + lists
    children += [number("m_SampleRate"), number("m_WrapMode", "int"), bounds, number("m_MuscleClipSize", "unsigned int"),
                 muscle_clip_tree(), binding_constant_tree(), events]
    return Node("Base", "AnimationClip", children, version=6)


STREAMS = [
    ("kQuaternionCurveStream", quaternion_curve()),
    ("kVector3CurveStream", vector3_curve()),
    ("kFloatCurveStream", float_curve(-1, 9)),
    # A class ID no player registers: read back as a placeholder type of that ID.
    ("kFloatCurveUnknownClassStream", float_curve(987654, 0)),
    ("kPPtrCurveStream", pptr_curve(4, 11)),
    ("kAnimationEventStream", event()),
    ("kCompressedCurveStream", compressed_curve()),
]
TREES = [("kMuscleClipTreeRows", muscle_clip_tree()), ("kBindingConstantTreeRows", binding_constant_tree()),
         ("kClipTreeRows", clip_tree())]


def main():
    global ENDIAN
    ENDIAN = ">"
    big_endian_clip = clip_object()
    ENDIAN = "<"
    OFFSETS.clear()
    STREAMS.append(("kClipObjectStreamBigEndian", big_endian_clip))
    STREAMS.append(("kClipObjectStream", clip_object()))
    print("#pragma once")
    print("// Written by ClipCurveStreamWriter.py; do not edit.")
    print("#include <cstddef>")
    print("#include <cstdint>")
    print("namespace morix::test\n{")
    for name, data in STREAMS:
        print("inline constexpr uint8_t %s[] = {" % name)
        for start in range(0, len(data), 16):
            print("    " + ", ".join("0x%02x" % b for b in data[start:start + 16]) + ",")
        print("};")
    # A clip of one curve of each kind, an event, and a muscle clip of streamed, dense and
    # constant curves named by two bindings; where its edited fields are.
    for key, value in sorted(OFFSETS.items()):
        print("inline constexpr size_t kClipStream%s = %d;" % (key[0].upper() + key[1:], value))
    for name, tree in TREES:
        print("inline constexpr const char* %s[] = {" % name)
        for row in tree.rows():
            print('    "%s",' % row)
        print("};")
    print("} // namespace morix::test")


def write_corpus(folder):
    global ENDIAN
    os.makedirs(folder, exist_ok=True)
    for endian, selectors in (("<", (0, 2)), (">", (1, 3))):
        ENDIAN = endian
        data = clip_object()
        for selector in selectors:
            with open(os.path.join(folder, "hand-clip-%d" % selector), "wb") as out:
                out.write(bytes([selector]) + data)
    ENDIAN = "<"


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--corpus":
        write_corpus(sys.argv[2])
    else:
        main()
