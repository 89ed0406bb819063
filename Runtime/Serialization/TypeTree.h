#pragma once
// A TypeTree describes the serialized layout of one class: one 24-byte node per field in
// depth-first order (node 0 is the root), a string buffer for the names that are not
// common strings, and a byte-offset array recorded by the type-tree build. A name offset
// with bit 31 set points into the common-string table; otherwise into the tree's buffer.
// Offsets outside the buffer read as the empty name.
//
// Nodes are reached through TypeTreeCursor values {tree, node position}. Children are
// appended at the end of the node array, so a tree is filled in depth-first order, each
// subtree complete before its next sibling.
//
// Threads: a tree carries no lock. One thread fills it; afterwards any number of threads
// may read it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/CommonStringTable.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
// Stored in files exactly as laid out here; the meta flags are the 32-bit word of the file.
struct TypeTreeNode
{
    int16_t version;
    uint8_t level;
    uint8_t isArray;
    uint32_t typeNameOffset;
    uint32_t fieldNameOffset;
    int32_t byteSize;
    int32_t index;
    TransferMetaFlags metaFlags;
};
static_assert(sizeof(TypeTreeNode) == 24, "a type-tree node is a 24-byte record");
static_assert(offsetof(TypeTreeNode, typeNameOffset) == 4 && offsetof(TypeTreeNode, metaFlags) == 20,
              "node fields keep their file offsets");
static_assert(std::is_same_v<std::underlying_type_t<TransferMetaFlags>, uint32_t>, "the meta flags are stored as a 32-bit word");

constexpr uint32_t kCommonStringOffsetBit = 0x80000000u;

class TypeTree;

class TypeTreeCursor
{
public:
    TypeTreeCursor() = default;
    TypeTreeCursor(const TypeTree* tree, int32_t position) : m_Tree(tree), m_Position(position) {}

    bool IsValid() const { return m_Tree != nullptr; }
    explicit operator bool() const { return IsValid(); }
    const TypeTree* GetTree() const { return m_Tree; }
    int32_t GetPosition() const { return m_Position; }
    bool operator==(const TypeTreeCursor& other) const = default;

    // On the empty cursor: a node with empty names, sizes -1 and no children.
    const TypeTreeNode& Node() const;
    const char* TypeName() const;
    const char* FieldName() const;
    // The stored offsets with bit 31 cleared.
    uint32_t TypeNameOffset() const;
    uint32_t FieldNameOffset() const;
    int32_t ByteOffset() const;

    TypeTreeCursor Parent() const;
    TypeTreeCursor FirstChild() const;
    TypeTreeCursor NextSibling() const;
    TypeTreeCursor LastSibling() const;
    int32_t ChildCount() const;
    // The "data" element of an array field shaped field -> "Array" -> {"size", "data"}.
    TypeTreeCursor ArrayData() const;
    // The descendant reached by a dotted path of field names, each the first child of that
    // exact name; the empty cursor when a component matches no child.
    TypeTreeCursor FindByPath(const char* path) const;

private:
    const TypeTree* m_Tree = nullptr;
    int32_t m_Position = 0;
};

class TypeTree
{
public:
    explicit TypeTree(MemoryLabel label = kMemTypeTree);
    ~TypeTree();
    TypeTree(const TypeTree&) = delete;
    TypeTree& operator=(const TypeTree&) = delete;

    MemoryLabel GetLabel() const { return m_Label; }
    TypeTreeCursor Root() const { return TypeTreeCursor(this, 0); }
    size_t NodeCount() const { return m_Nodes.size(); }
    const TypeTreeNode* Nodes() const { return m_Nodes.data(); }
    TypeTreeNode& MutableNode(const TypeTreeCursor& cursor) { return m_Nodes[static_cast<size_t>(cursor.GetPosition())]; }
    const char* StringBuffer() const { return m_Strings; }
    size_t StringBufferSize() const { return m_StringsSize; }
    size_t ByteOffsetCount() const { return m_ByteOffsets.size(); }
    int32_t ByteOffsetAt(int32_t position) const;

    // The characters an encoded name offset stands for; "" when it lies outside.
    const char* NameAt(uint32_t offset) const;

    TypeTreeCursor AddChild(const TypeTreeCursor& parent);
    void SetTypeName(const TypeTreeCursor& cursor, const char* name);
    void SetFieldName(const TypeTreeCursor& cursor, const char* name);
    void SetByteOffset(const TypeTreeCursor& cursor, int32_t value);
    // The encoded offset of the name, adding it to the buffer when it is neither common nor
    // already there.
    uint32_t InternName(const char* name);

    void CopyNode(const TypeTreeCursor& destination, const TypeTreeCursor& source);
    void CopySubtree(const TypeTreeCursor& destination, const TypeTreeCursor& source);
    void CopyChildren(const TypeTreeCursor& source, int32_t first, int32_t end, bool copySourceNode);
    void CopyAllChildren(const TypeTreeCursor& source);
    // Indices in depth-first order from 0; a node with children gets the sum of their
    // sizes, or -1 when a child is variable or the node is an array.
    void RecomputeSizesAndIndices();
    // The same over the subtree of one node, numbering from runningIndex (advanced past it).
    void RecomputeSizesAndIndices(const TypeTreeCursor& node, int32_t& runningIndex);
    // Back to the state of a new tree: one root node, no names, no byte offsets.
    void Reset() { ResetToDefaultRoot(); }

    bool ReadFlat(const uint8_t*& position, const uint8_t* end, bool swapBytes);
    void WriteFlat(dynamic_array<uint8_t>& output, bool swapBytes) const;
    bool ReadRecursive(const TypeTreeCursor& node, const uint8_t*& position, const uint8_t* end, int32_t formatVersion, bool swapBytes);
    bool ReadRecursiveWithVersion(const uint8_t*& position, const uint8_t* end, bool swapBytes);

    void DumpNode(const TypeTreeCursor& cursor, String& text, int indent) const;
    void Dump() const;
    void PathText(const TypeTreeCursor& cursor, String& text) const;

private:
    void ResetToDefaultRoot();
    bool ReserveStrings(size_t needed);
    bool ReadRecursiveNode(int32_t position, const uint8_t*& cursor, const uint8_t* end, int32_t formatVersion, bool swapBytes, int depth);

    MemoryLabel m_Label;
    dynamic_array<TypeTreeNode> m_Nodes;
    // Always followed by a NUL past its size, so a stored buffer whose last name lacks its
    // terminator still reads as a bounded name.
    char* m_Strings = nullptr;
    size_t m_StringsSize = 0;
    size_t m_StringsCapacity = 0;
    dynamic_array<int32_t> m_ByteOffsets;
    // Once the buffer holds many names, an open-addressing index of the first offset of each
    // (offset + 1, 0 for a free slot) finds a name without a walk of the buffer; it covers
    // the buffer up to m_IndexedSize and is dropped whenever the buffer is replaced.
    dynamic_array<uint32_t> m_NameIndex;
    size_t m_IndexedSize = 0;
    uint32_t m_IndexedCount = 0;

    void DropNameIndex();
    bool IndexNamesUpTo(size_t size);
    void IndexName(uint32_t offset, uint32_t hash);
    int64_t FindIndexedName(const char* name, uint32_t hash) const;
};

// What the empty cursor's Node answers: a node that names nothing.
extern const TypeTreeNode kNoTypeTreeNode;

// Inline: the tolerant reader and the type-tree walks step through nodes for every field.
inline const TypeTreeNode& TypeTreeCursor::Node() const { return m_Tree != nullptr ? m_Tree->Nodes()[m_Position] : kNoTypeTreeNode; }

inline const char* TypeTree::NameAt(uint32_t offset) const
{
    if ((offset & kCommonStringOffsetBit) != 0)
    {
        const uint32_t common = offset & ~kCommonStringOffsetBit;
        return common < kCommonStringTableSize ? kCommonStringTable + common : kCommonStringEmpty;
    }
    return offset < m_StringsSize ? m_Strings + offset : kCommonStringEmpty;
}

inline const char* TypeTreeCursor::TypeName() const
{
    return m_Tree != nullptr ? m_Tree->NameAt(Node().typeNameOffset) : kCommonStringEmpty;
}

inline const char* TypeTreeCursor::FieldName() const
{
    return m_Tree != nullptr ? m_Tree->NameAt(Node().fieldNameOffset) : kCommonStringEmpty;
}

inline TypeTreeCursor TypeTreeCursor::FirstChild() const
{
    if (m_Tree == nullptr)
        return {};
    const size_t next = static_cast<size_t>(m_Position) + 1;
    const TypeTreeNode* nodes = m_Tree->Nodes();
    if (next < m_Tree->NodeCount() && nodes[next].level == nodes[m_Position].level + 1)
        return TypeTreeCursor(m_Tree, static_cast<int32_t>(next));
    return {};
}

inline TypeTreeCursor TypeTreeCursor::NextSibling() const
{
    if (m_Tree == nullptr)
        return {};
    const TypeTreeNode* nodes = m_Tree->Nodes();
    const size_t count = m_Tree->NodeCount();
    const int level = nodes[m_Position].level;
    for (size_t i = static_cast<size_t>(m_Position) + 1; i < count; ++i)
    {
        if (nodes[i].level == level)
            return TypeTreeCursor(m_Tree, static_cast<int32_t>(i));
        if (nodes[i].level < level)
            break;
    }
    return {};
}

// Same layout: sizes, versions, names and the 0x4000 meta bit, with the same children.
bool TypeTreeEqual(const TypeTreeCursor& a, const TypeTreeCursor& b);
// The same, also requiring equal index fields.
bool TypeTreeEqualWithIndex(const TypeTreeCursor& a, const TypeTreeCursor& b);

// "PPtr<Texture2D>" gives "Texture2D"; empty for anything else, "PPtr<$...>" included.
String GetPPtrClassName(const TypeTreeCursor& cursor);
// "PPtr<$Name>" gives "Name"; empty otherwise.
String GetPPtrScriptClassName(const TypeTreeCursor& cursor);

size_t NameLengthBeforeDot(const char* name);

// Reads the flat form for format versions 10 and 12 and above, the recursive form
// otherwise. The caller owns the tree and destroys it on failure.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& position, const uint8_t* end, int32_t formatVersion, bool swapBytes);
} // namespace morix
