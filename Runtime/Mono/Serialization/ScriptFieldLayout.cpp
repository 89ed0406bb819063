#include "Runtime/Mono/Serialization/ScriptFieldLayout.h"

#include <cstring>

#include "Foundation/Utilities/BitField.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
namespace
{
constexpr TransferMetaFlags kVector = kMetaFlagVectorField;
constexpr TransferMetaFlags kHidden = kMetaFlagHiddenPart;
constexpr TransferMetaFlags kReferencePart = static_cast<TransferMetaFlags>(0x800001);
constexpr TransferMetaFlags kLayerBits = static_cast<TransferMetaFlags>(0x400001);
constexpr TransferMetaFlags kGradientKey = static_cast<TransferMetaFlags>(0x200001);

constexpr ScriptLayoutNode Node(uint8_t depth, const char* name, const char* typeName, int16_t version = 1,
                                TransferMetaFlags flags = kMetaFlagNone, uint16_t offset = 0)
{
    return ScriptLayoutNode{depth, kScriptLayoutComposite, kScriptLeafNone, name, typeName, version, flags, offset, false, false};
}
constexpr ScriptLayoutNode Leaf(uint8_t depth, const char* name, ScriptLayoutLeaf leaf, TransferMetaFlags flags = kMetaFlagNone,
                                uint16_t offset = 0, bool aligned = false)
{
    return ScriptLayoutNode{depth, kScriptLayoutLeaf, leaf, name, nullptr, 1, flags, offset, aligned, false};
}
constexpr ScriptLayoutNode StringNode(uint8_t depth, const char* name, bool aligned)
{
    return ScriptLayoutNode{depth, kScriptLayoutString, kScriptLeafNone, name, "string", 1, kMetaFlagNone, 0, aligned, false};
}
constexpr ScriptLayoutNode ArrayNode(uint8_t depth, const char* name, TransferMetaFlags flags, bool alignArray)
{
    return ScriptLayoutNode{depth, kScriptLayoutArray, kScriptLeafNone, name, "vector", 1, flags, 0, false, alignArray};
}

// Float and int components at consecutive offsets.
#define MORIX_FLOAT_AT(depth, name, index) Leaf(depth, name, kScriptLeafFloat, kMetaFlagNone, static_cast<uint16_t>((index) * 4))
#define MORIX_INT_AT(depth, name, index) Leaf(depth, name, kScriptLeafInt, kMetaFlagNone, static_cast<uint16_t>((index) * 4))

constexpr ScriptLayoutNode kVector2[] = {Node(0, nullptr, "Vector2f", 1, kVector), MORIX_FLOAT_AT(1, "x", 0), MORIX_FLOAT_AT(1, "y", 1)};
constexpr ScriptLayoutNode kVector3[] = {Node(0, nullptr, "Vector3f", 1, kVector), MORIX_FLOAT_AT(1, "x", 0), MORIX_FLOAT_AT(1, "y", 1),
                                         MORIX_FLOAT_AT(1, "z", 2)};
constexpr ScriptLayoutNode kVector4[] = {Node(0, nullptr, "Vector4f", 1, kVector), MORIX_FLOAT_AT(1, "x", 0), MORIX_FLOAT_AT(1, "y", 1),
                                         MORIX_FLOAT_AT(1, "z", 2), MORIX_FLOAT_AT(1, "w", 3)};
constexpr ScriptLayoutNode kQuaternion[] = {Node(0, nullptr, "Quaternionf", 1, kVector), MORIX_FLOAT_AT(1, "x", 0), MORIX_FLOAT_AT(1, "y", 1),
                                            MORIX_FLOAT_AT(1, "z", 2), MORIX_FLOAT_AT(1, "w", 3)};
constexpr ScriptLayoutNode kVector2Int[] = {Node(0, nullptr, "int2_storage", 1, kVector), MORIX_INT_AT(1, "x", 0), MORIX_INT_AT(1, "y", 1)};
constexpr ScriptLayoutNode kVector3Int[] = {Node(0, nullptr, "int3_storage", 1, kVector), MORIX_INT_AT(1, "x", 0), MORIX_INT_AT(1, "y", 1),
                                            MORIX_INT_AT(1, "z", 2)};
constexpr ScriptLayoutNode kRect[] = {Node(0, nullptr, "Rectf", 2), MORIX_FLOAT_AT(1, "x", 0), MORIX_FLOAT_AT(1, "y", 1),
                                      MORIX_FLOAT_AT(1, "width", 2), MORIX_FLOAT_AT(1, "height", 3)};
constexpr ScriptLayoutNode kRectInt[] = {Node(0, nullptr, "RectInt"), MORIX_INT_AT(1, "x", 0), MORIX_INT_AT(1, "y", 1), MORIX_INT_AT(1, "width", 2),
                                         MORIX_INT_AT(1, "height", 3)};
constexpr ScriptLayoutNode kBounds[] = {Node(0, nullptr, "AABB"),
                                        Node(1, "m_Center", "Vector3f", 1, kVector, 0),
                                        MORIX_FLOAT_AT(2, "x", 0),
                                        MORIX_FLOAT_AT(2, "y", 1),
                                        MORIX_FLOAT_AT(2, "z", 2),
                                        Node(1, "m_Extent", "Vector3f", 1, kVector, 12),
                                        MORIX_FLOAT_AT(2, "x", 3),
                                        MORIX_FLOAT_AT(2, "y", 4),
                                        MORIX_FLOAT_AT(2, "z", 5)};
constexpr ScriptLayoutNode kBoundsInt[] = {Node(0, nullptr, "BoundsInt"),
                                           Node(1, "m_Position", "int3_storage", 1, kVector, 0),
                                           MORIX_INT_AT(2, "x", 0),
                                           MORIX_INT_AT(2, "y", 1),
                                           MORIX_INT_AT(2, "z", 2),
                                           Node(1, "m_Size", "int3_storage", 1, kVector, 12),
                                           MORIX_INT_AT(2, "x", 3),
                                           MORIX_INT_AT(2, "y", 4),
                                           MORIX_INT_AT(2, "z", 5)};
// Element R,C in row order; the managed matrix keeps it at float R + 4 x C.
#define MORIX_MATRIX_ELEMENT(row, column) MORIX_FLOAT_AT(1, "e" #row #column, (row) + 4 * (column))
constexpr ScriptLayoutNode kMatrix4x4[] = {Node(0, nullptr, "Matrix4x4f"), MORIX_MATRIX_ELEMENT(0, 0), MORIX_MATRIX_ELEMENT(0, 1),
                                           MORIX_MATRIX_ELEMENT(0, 2),     MORIX_MATRIX_ELEMENT(0, 3), MORIX_MATRIX_ELEMENT(1, 0),
                                           MORIX_MATRIX_ELEMENT(1, 1),     MORIX_MATRIX_ELEMENT(1, 2), MORIX_MATRIX_ELEMENT(1, 3),
                                           MORIX_MATRIX_ELEMENT(2, 0),     MORIX_MATRIX_ELEMENT(2, 1), MORIX_MATRIX_ELEMENT(2, 2),
                                           MORIX_MATRIX_ELEMENT(2, 3),     MORIX_MATRIX_ELEMENT(3, 0), MORIX_MATRIX_ELEMENT(3, 1),
                                           MORIX_MATRIX_ELEMENT(3, 2),     MORIX_MATRIX_ELEMENT(3, 3)};
#undef MORIX_MATRIX_ELEMENT
// A float colour's channels.
#define MORIX_COLOR_CHANNELS(depth)                                                                                                        \
    Leaf(depth, "r", kScriptLeafFloat, kHidden, 0), Leaf(depth, "g", kScriptLeafFloat, kHidden, 4),                                        \
        Leaf(depth, "b", kScriptLeafFloat, kHidden, 8), Leaf(depth, "a", kScriptLeafFloat, kHidden, 12)
constexpr ScriptLayoutNode kColor[] = {Node(0, nullptr, "ColorRGBA", 1, kVector), MORIX_COLOR_CHANNELS(1)};
// The four bytes r, g, b, a as one word, r lowest.
constexpr ScriptLayoutNode PackedColorLeaf(uint8_t depth)
{
    ScriptLayoutNode node = Leaf(depth, "rgba", kScriptLeafUnsignedInt, kHidden);
    node.keepsByteOrder = true;
    return node;
}
constexpr ScriptLayoutNode kColor32[] = {Node(0, nullptr, "ColorRGBA", 2), PackedColorLeaf(1)};
constexpr ScriptLayoutNode kLayerMask[] = {Node(0, nullptr, "BitField", 2), Leaf(1, "m_Bits", kScriptLeafUnsignedInt, kLayerBits)};
constexpr ScriptLayoutNode kPropertyName[] = {Node(0, nullptr, "string"), Leaf(1, "id", kScriptLeafInt, kMetaFlagNone, 0, true)};

constexpr ScriptLayoutNode kAnimationCurve[] = {Node(0, nullptr, "AnimationCurve", 2),
                                                ArrayNode(1, "m_Curve", kHidden, true),
                                                Node(2, "data", "Keyframe", 2),
                                                Leaf(3, "time", kScriptLeafFloat),
                                                Leaf(3, "value", kScriptLeafFloat),
                                                Leaf(3, "inSlope", kScriptLeafFloat),
                                                Leaf(3, "outSlope", kScriptLeafFloat),
                                                Leaf(1, "m_PreInfinity", kScriptLeafInt, kHidden),
                                                Leaf(1, "m_PostInfinity", kScriptLeafInt, kHidden),
                                                Leaf(1, "m_RotationOrder", kScriptLeafInt, kHidden)};

#define MORIX_GRADIENT_KEY(name) Node(1, name, "ColorRGBA", 1, kGradientKey), MORIX_COLOR_CHANNELS(2)
#define MORIX_GRADIENT_TIME(name) Leaf(1, name, kScriptLeafUInt16, kHidden)
constexpr ScriptLayoutNode kGradient[] = {Node(0, nullptr, "Gradient", 2),
                                          MORIX_GRADIENT_KEY("key0"),
                                          MORIX_GRADIENT_KEY("key1"),
                                          MORIX_GRADIENT_KEY("key2"),
                                          MORIX_GRADIENT_KEY("key3"),
                                          MORIX_GRADIENT_KEY("key4"),
                                          MORIX_GRADIENT_KEY("key5"),
                                          MORIX_GRADIENT_KEY("key6"),
                                          MORIX_GRADIENT_KEY("key7"),
                                          MORIX_GRADIENT_TIME("ctime0"),
                                          MORIX_GRADIENT_TIME("ctime1"),
                                          MORIX_GRADIENT_TIME("ctime2"),
                                          MORIX_GRADIENT_TIME("ctime3"),
                                          MORIX_GRADIENT_TIME("ctime4"),
                                          MORIX_GRADIENT_TIME("ctime5"),
                                          MORIX_GRADIENT_TIME("ctime6"),
                                          MORIX_GRADIENT_TIME("ctime7"),
                                          MORIX_GRADIENT_TIME("atime0"),
                                          MORIX_GRADIENT_TIME("atime1"),
                                          MORIX_GRADIENT_TIME("atime2"),
                                          MORIX_GRADIENT_TIME("atime3"),
                                          MORIX_GRADIENT_TIME("atime4"),
                                          MORIX_GRADIENT_TIME("atime5"),
                                          MORIX_GRADIENT_TIME("atime6"),
                                          MORIX_GRADIENT_TIME("atime7"),
                                          Leaf(1, "m_Mode", kScriptLeafInt, kHidden),
                                          Leaf(1, "m_NumColorKeys", kScriptLeafUInt8, kHidden),
                                          Leaf(1, "m_NumAlphaKeys", kScriptLeafUInt8, kHidden, 0, true)};
#undef MORIX_GRADIENT_KEY
#undef MORIX_GRADIENT_TIME

#define MORIX_RECT_OFFSET_MEMBERS(depth)                                                                                                   \
    MORIX_INT_AT(depth, "m_Left", 0), MORIX_INT_AT(depth, "m_Right", 1), MORIX_INT_AT(depth, "m_Top", 2), MORIX_INT_AT(depth, "m_Bottom", 3)
constexpr ScriptLayoutNode kRectOffset[] = {Node(0, nullptr, "RectOffset"), MORIX_RECT_OFFSET_MEMBERS(1)};

#define MORIX_REFERENCE(depth, name, typeName)                                                                                             \
    Node(depth, name, typeName), Leaf(depth + 1, "m_FileID", kScriptLeafInt, kReferencePart),                                            \
        Leaf(depth + 1, "m_PathID", kScriptLeafSInt64, kReferencePart)
#define MORIX_STYLE_STATE(name)                                                                                                            \
    Node(1, name, "GUIStyleState"), MORIX_REFERENCE(2, "m_Background", "PPtr<Texture2D>"),                                                 \
        Node(2, "m_TextColor", "ColorRGBA", 1, kVector), MORIX_COLOR_CHANNELS(3)
#define MORIX_STYLE_OFFSET(name) Node(1, name, "RectOffset"), MORIX_RECT_OFFSET_MEMBERS(2)
constexpr ScriptLayoutNode kGUIStyle[] = {Node(0, nullptr, "GUIStyle"),
                                          StringNode(1, "m_Name", true),
                                          MORIX_STYLE_STATE("m_Normal"),
                                          MORIX_STYLE_STATE("m_Hover"),
                                          MORIX_STYLE_STATE("m_Active"),
                                          MORIX_STYLE_STATE("m_Focused"),
                                          MORIX_STYLE_STATE("m_OnNormal"),
                                          MORIX_STYLE_STATE("m_OnHover"),
                                          MORIX_STYLE_STATE("m_OnActive"),
                                          MORIX_STYLE_STATE("m_OnFocused"),
                                          MORIX_STYLE_OFFSET("m_Border"),
                                          MORIX_STYLE_OFFSET("m_Margin"),
                                          MORIX_STYLE_OFFSET("m_Padding"),
                                          MORIX_STYLE_OFFSET("m_Overflow"),
                                          MORIX_REFERENCE(1, "m_Font", "PPtr<Font>"),
                                          Leaf(1, "m_FontSize", kScriptLeafInt),
                                          Leaf(1, "m_FontStyle", kScriptLeafInt),
                                          Leaf(1, "m_Alignment", kScriptLeafInt),
                                          Leaf(1, "m_WordWrap", kScriptLeafBool),
                                          Leaf(1, "m_RichText", kScriptLeafBool, kMetaFlagNone, 0, true),
                                          Leaf(1, "m_TextClipping", kScriptLeafInt),
                                          Leaf(1, "m_ImagePosition", kScriptLeafInt),
                                          Node(1, "m_ContentOffset", "Vector2f", 1, kVector),
                                          Leaf(2, "x", kScriptLeafFloat),
                                          Leaf(2, "y", kScriptLeafFloat),
                                          Leaf(1, "m_FixedWidth", kScriptLeafFloat),
                                          Leaf(1, "m_FixedHeight", kScriptLeafFloat),
                                          Leaf(1, "m_StretchWidth", kScriptLeafBool),
                                          Leaf(1, "m_StretchHeight", kScriptLeafBool, kMetaFlagNone, 0, true)};
#undef MORIX_REFERENCE
#undef MORIX_STYLE_STATE
#undef MORIX_STYLE_OFFSET
#undef MORIX_RECT_OFFSET_MEMBERS
#undef MORIX_COLOR_CHANNELS
#undef MORIX_FLOAT_AT
#undef MORIX_INT_AT

template<size_t kCount>
constexpr ScriptLayout MakeLayout(const ScriptLayoutNode (&nodes)[kCount])
{
    return ScriptLayout{nodes, kCount};
}

constexpr ScriptLayout kLayouts[kScriptLayoutKindCount] = {
    MakeLayout(kVector2),      MakeLayout(kVector3),   MakeLayout(kVector4),       MakeLayout(kQuaternion),     MakeLayout(kVector2Int),
    MakeLayout(kVector3Int),   MakeLayout(kRect),      MakeLayout(kRectInt),       MakeLayout(kBounds),         MakeLayout(kBoundsInt),
    MakeLayout(kMatrix4x4),    MakeLayout(kColor),     MakeLayout(kColor32),       MakeLayout(kLayerMask),      MakeLayout(kPropertyName),
    MakeLayout(kAnimationCurve), MakeLayout(kGradient), MakeLayout(kRectOffset), MakeLayout(kGUIStyle),
};

// One past the last node of the subtree that starts at index.
size_t SubtreeEnd(const ScriptLayout& layout, size_t index)
{
    size_t end = index + 1;
    while (end < layout.count && layout.nodes[end].depth > layout.nodes[index].depth)
        ++end;
    return end;
}

size_t MinimumBytes(const ScriptLayout& layout, size_t index, size_t& next)
{
    const ScriptLayoutNode& node = layout.nodes[index];
    next = SubtreeEnd(layout, index);
    switch (node.kind)
    {
    case kScriptLayoutLeaf:
        return static_cast<size_t>(GetScriptLeafByteSize(node.leaf));
    case kScriptLayoutString:
    case kScriptLayoutArray:
        return 4;
    case kScriptLayoutComposite:
        break;
    }
    size_t sum = 0;
    for (size_t child = index + 1; child < next;)
    {
        size_t after = 0;
        sum += MinimumBytes(layout, child, after);
        child = after;
    }
    return sum;
}

size_t DescribeNode(TypeTreeBuildTransfer& transfer, const ScriptLayout& layout, size_t index, const void* value, const char* name,
                    TransferMetaFlags flags)
{
    const ScriptLayoutNode& node = layout.nodes[index];
    const void* address = value != nullptr ? static_cast<const uint8_t*>(value) + node.memberOffset : nullptr;
    const TransferMetaFlags nodeFlags = flags | node.ownFlags;
    size_t next = index + 1;
    switch (node.kind)
    {
    case kScriptLayoutLeaf:
        transfer.BeginTransfer(name, GetScriptLeafTypeName(node.leaf), address, nodeFlags);
        transfer.SetCurrentByteSize(GetScriptLeafByteSize(node.leaf));
        transfer.EndTransfer();
        break;
    case kScriptLayoutString:
        DescribeScriptString(transfer, name, nodeFlags, address);
        break;
    case kScriptLayoutComposite:
    {
        transfer.BeginTransfer(name, node.typeName, address, nodeFlags);
        if (node.version != 1)
            transfer.SetVersion(node.version);
        const size_t end = SubtreeEnd(layout, index);
        while (next < end)
            next = DescribeNode(transfer, layout, next, value, layout.nodes[next].name, kMetaFlagNone);
        transfer.EndTransfer();
        break;
    }
    case kScriptLayoutArray:
        transfer.BeginTransfer(name, node.typeName, nullptr, nodeFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
        next = DescribeNode(transfer, layout, index + 1, nullptr, "data", kMetaFlagNone);
        transfer.EndArrayTransfer();
        if (node.alignArray)
            transfer.Align();
        transfer.EndTransfer();
        break;
    }
    if (node.alignNode)
        transfer.Align();
    return next;
}

template<class T>
T Reversed(T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i)
    {
        const uint8_t swap = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = swap;
    }
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template<class T>
void ReadSwappedLeaf(BlockCacheReader& reader, uint8_t* address, bool keepsByteOrder)
{
    T value;
    reader.ReadValue(value);
    if (!keepsByteOrder)
        value = Reversed(value);
    std::memcpy(address, &value, sizeof(T));
}

size_t ReadSwappedNode(SwappedBinaryReadTransfer& transfer, const ScriptLayout& layout, size_t index, uint8_t* value)
{
    const ScriptLayoutNode& node = layout.nodes[index];
    BlockCacheReader& reader = transfer.GetCacheReader();
    uint8_t* address = value + node.memberOffset;
    size_t next = index + 1;
    if (node.kind == kScriptLayoutComposite)
    {
        const size_t end = SubtreeEnd(layout, index);
        while (next < end)
            next = ReadSwappedNode(transfer, layout, next, value);
    }
    else if (node.kind == kScriptLayoutLeaf)
    {
        switch (GetScriptLeafByteSize(node.leaf))
        {
            case 8: ReadSwappedLeaf<uint64_t>(reader, address, node.keepsByteOrder); break;
            case 4: ReadSwappedLeaf<uint32_t>(reader, address, node.keepsByteOrder); break;
            case 2: ReadSwappedLeaf<uint16_t>(reader, address, node.keepsByteOrder); break;
            default: ReadSwappedLeaf<uint8_t>(reader, address, true); break;
        }
    }
    if (node.alignNode)
        transfer.Align();
    return next;
}

// One leaf by name into its member, through the transfer's conversions.
template<class T>
void ReadLeafByName(TypeTreeReadTransfer& transfer, const char* name, const char* typeName, uint8_t* address, bool keepsByteOrder)
{
    T member;
    std::memcpy(&member, address, sizeof(T));
    transfer.TransferWithTypeString(member, name, typeName);
    // The read reversed the packed colour's word with the data's byte order: undo that.
    if (keepsByteOrder && transfer.ConvertEndianess() && transfer.DidReadLastField())
        member = Reversed(member);
    std::memcpy(address, &member, sizeof(T));
}

size_t ReadNodeByName(TypeTreeReadTransfer& transfer, const ScriptLayout& layout, size_t index, uint8_t* value);

void ReadChildrenByName(TypeTreeReadTransfer& transfer, const ScriptLayout& layout, size_t index, uint8_t* value)
{
    const size_t end = SubtreeEnd(layout, index);
    for (size_t child = index + 1; child < end;)
        child = ReadNodeByName(transfer, layout, child, value);
}

size_t ReadNodeByName(TypeTreeReadTransfer& transfer, const ScriptLayout& layout, size_t index, uint8_t* value)
{
    const ScriptLayoutNode& node = layout.nodes[index];
    uint8_t* address = value + node.memberOffset;
    switch (node.kind)
    {
        case kScriptLayoutComposite:
            if (transfer.BeginTransfer(node.name, node.typeName, nullptr, true) != TypeTreeReadTransfer::kNotStored)
            {
                if (node.version != 1)
                    transfer.SetVersion(node.version);
                ReadChildrenByName(transfer, layout, index, value);
                transfer.EndTransfer();
            }
            return SubtreeEnd(layout, index);
        case kScriptLayoutLeaf:
            switch (node.leaf)
            {
                case kScriptLeafFloat: ReadLeafByName<float>(transfer, node.name, "float", address, false); break;
                case kScriptLeafInt: ReadLeafByName<int32_t>(transfer, node.name, "int", address, false); break;
                case kScriptLeafUnsignedInt:
                    ReadLeafByName<uint32_t>(transfer, node.name, "unsigned int", address, node.keepsByteOrder);
                    break;
                default: break;
            }
            return index + 1;
        case kScriptLayoutString:
        case kScriptLayoutArray: break;
    }
    return SubtreeEnd(layout, index);
}
} // namespace

const ScriptLayout& GetScriptLayout(ScriptLayoutKind kind) { return kLayouts[kind]; }

void ReadScriptLayoutSwapped(SwappedBinaryReadTransfer& transfer, const ScriptLayout& layout, uint8_t* value)
{
    ReadSwappedNode(transfer, layout, 0, value);
}

void ReadScriptLayoutParts(TypeTreeReadTransfer& transfer, const ScriptLayout& layout, uint8_t* value)
{
    // A layer mask reads as the engine's own bit field, which widens the first version's masks.
    if (&layout == &kLayouts[kScriptLayoutLayerMask])
    {
        BitField bits;
        std::memcpy(&bits.m_Bits, value, sizeof(bits.m_Bits));
        bits.Transfer(transfer);
        std::memcpy(value, &bits.m_Bits, sizeof(bits.m_Bits));
        return;
    }
    const ScriptLayoutNode& root = layout.nodes[0];
    if (root.version != 1)
        transfer.SetVersion(root.version);
    ReadChildrenByName(transfer, layout, 0, value);
}

bool ReadScriptLayoutByName(TypeTreeReadTransfer& transfer, const ScriptLayout& layout, const char* fieldName, uint8_t* value)
{
    if (transfer.BeginTransfer(fieldName, layout.nodes[0].typeName, nullptr, true) == TypeTreeReadTransfer::kNotStored)
        return false;
    ReadScriptLayoutParts(transfer, layout, value);
    transfer.EndTransfer();
    return true;
}

const char* GetScriptLeafTypeName(ScriptLayoutLeaf leaf)
{
    switch (leaf)
    {
    case kScriptLeafFloat:
        return "float";
    case kScriptLeafInt:
        return "int";
    case kScriptLeafUnsignedInt:
        return "unsigned int";
    case kScriptLeafSInt64:
        return "SInt64";
    case kScriptLeafUInt16:
        return "UInt16";
    case kScriptLeafUInt8:
        return "UInt8";
    case kScriptLeafBool:
        return "bool";
    case kScriptLeafNone:
        break;
    }
    return "";
}

int32_t GetScriptLeafByteSize(ScriptLayoutLeaf leaf)
{
    switch (leaf)
    {
    case kScriptLeafFloat:
    case kScriptLeafInt:
    case kScriptLeafUnsignedInt:
        return 4;
    case kScriptLeafSInt64:
        return 8;
    case kScriptLeafUInt16:
        return 2;
    case kScriptLeafUInt8:
    case kScriptLeafBool:
        return 1;
    case kScriptLeafNone:
        break;
    }
    return 0;
}

size_t GetScriptLayoutMinimumBytes(const ScriptLayout& layout)
{
    size_t next = 0;
    return MinimumBytes(layout, 0, next);
}

void DescribeScriptString(TypeTreeBuildTransfer& transfer, const char* fieldName, TransferMetaFlags fieldFlags, const void* address)
{
    transfer.BeginTransfer(fieldName, "string", address, fieldFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagHiddenPart);
    transfer.BeginTransfer("data", "char", nullptr, kMetaFlagNone);
    transfer.SetCurrentByteSize(1);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.Align();
    transfer.EndTransfer();
}

void DescribeScriptLayout(TypeTreeBuildTransfer& transfer, const ScriptLayout& layout, const char* fieldName, TransferMetaFlags fieldFlags,
                          const void* value)
{
    DescribeNode(transfer, layout, 0, value, fieldName, fieldFlags);
}

void DescribeScriptLayoutArray(TypeTreeBuildTransfer& transfer, const ScriptLayout& layout, const char* fieldName, TransferMetaFlags fieldFlags)
{
    transfer.BeginTransfer(fieldName, "vector", nullptr, fieldFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
    DescribeNode(transfer, layout, 0, nullptr, "data", kMetaFlagNone);
    transfer.EndArrayTransfer();
    transfer.Align();
    transfer.EndTransfer();
}

} // namespace morix
