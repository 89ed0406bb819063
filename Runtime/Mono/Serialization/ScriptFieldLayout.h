#pragma once
// The serialized form of the script field kinds whose nodes have children: the math and
// colour values, the engine-backed values (curve, gradient, rect offset) and the GUI style.
// Each form is one table of nodes in pre-order (a node's children follow it, one level
// deeper); the type-tree build describes a field from it, and the reads that go leaf by leaf
// or part by part (the byte-swapped and the tolerant read of the math kinds) walk it, so that
// the nodes and the bytes cannot disagree.
//
// Leaves are stored at their natural width, little-endian; a node marked aligned pads the
// stream to 4 after its data. A string is a "string" node with an "Array" (own flags 0x1)
// of "char"; an array is its container node with an "Array" whose "data" element is the
// node that follows. Plain tables, read by any thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;
template<bool kSwapBytes>
class BasicBinaryReadTransfer;
using SwappedBinaryReadTransfer = BasicBinaryReadTransfer<true>;

enum ScriptLayoutNodeKind : uint8_t
{
    kScriptLayoutLeaf,
    kScriptLayoutComposite,
    kScriptLayoutString,
    kScriptLayoutArray,
};

enum ScriptLayoutLeaf : uint8_t
{
    kScriptLeafNone,
    kScriptLeafFloat,
    kScriptLeafInt,
    kScriptLeafUnsignedInt,
    kScriptLeafSInt64,
    kScriptLeafUInt16,
    kScriptLeafUInt8,
    kScriptLeafBool,
};

struct ScriptLayoutNode
{
    uint8_t depth;
    ScriptLayoutNodeKind kind;
    ScriptLayoutLeaf leaf;
    const char* name;
    // Composites only; leaves are named by their leaf type.
    const char* typeName;
    int16_t version;
    TransferMetaFlags ownFlags;
    // The member's byte offset within the managed value (math kinds), for the tree's offsets.
    uint16_t memberOffset;
    bool alignNode;
    // Arrays: the "Array" node is aligned.
    bool alignArray;
    // A packed colour's "rgba": its four bytes stay in stored order in either byte order.
    bool keepsByteOrder = false;
};

struct ScriptLayout
{
    const ScriptLayoutNode* nodes;
    size_t count;
};

// The forms by kind.
enum ScriptLayoutKind : int32_t
{
    kScriptLayoutVector2,
    kScriptLayoutVector3,
    kScriptLayoutVector4,
    kScriptLayoutQuaternion,
    kScriptLayoutVector2Int,
    kScriptLayoutVector3Int,
    kScriptLayoutRect,
    kScriptLayoutRectInt,
    kScriptLayoutBounds,
    kScriptLayoutBoundsInt,
    kScriptLayoutMatrix4x4,
    kScriptLayoutColor,
    kScriptLayoutColor32,
    kScriptLayoutLayerMask,
    kScriptLayoutPropertyName,
    kScriptLayoutAnimationCurve,
    kScriptLayoutGradient,
    kScriptLayoutRectOffset,
    kScriptLayoutGUIStyle,
    kScriptLayoutKindCount,
};
const ScriptLayout& GetScriptLayout(ScriptLayoutKind kind);

const char* GetScriptLeafTypeName(ScriptLayoutLeaf leaf);
int32_t GetScriptLeafByteSize(ScriptLayoutLeaf leaf);
// The fewest bytes the form can occupy (an empty array or string counts its count only).
size_t GetScriptLayoutMinimumBytes(const ScriptLayout& layout);

// Describes a field of the form: the root under the field's name and meta flags, its
// children from the table; value (the managed value's address, or null) places the members'
// byte offsets.
void DescribeScriptLayout(TypeTreeBuildTransfer& transfer, const ScriptLayout& layout, const char* fieldName, TransferMetaFlags fieldFlags,
                          const void* value);
// The array form: "vector", "Array" (own flags given), the form as "data", then the pads.
void DescribeScriptLayoutArray(TypeTreeBuildTransfer& transfer, const ScriptLayout& layout, const char* fieldName,
                               TransferMetaFlags fieldFlags);

// The math and colour forms (leaves and composites with member offsets only), read into the
// managed value at value:
// - from big-endian data, leaf by leaf, each 2-, 4- or 8-byte leaf reversed ("rgba" excepted);
void ReadScriptLayoutSwapped(SwappedBinaryReadTransfer& transfer, const ScriptLayout& layout, uint8_t* value);
// - along a stored tree: the field, then every part by name (the stored type names of
//   composites are not compared; a leaf stored under another type goes through the registered
//   conversion or is left as it is; a part not stored keeps its value). False when the field
//   is not stored. The node the transfer stands on must be the field's owner.
bool ReadScriptLayoutByName(TypeTreeReadTransfer& transfer, const ScriptLayout& layout, const char* fieldName, uint8_t* value);
// - the same for the element node the transfer stands on (an array's "data").
void ReadScriptLayoutParts(TypeTreeReadTransfer& transfer, const ScriptLayout& layout, uint8_t* value);

// The string form, as the field's own node or as an array's "data".
void DescribeScriptString(TypeTreeBuildTransfer& transfer, const char* fieldName, TransferMetaFlags fieldFlags, const void* address);
} // namespace morix
