/*
 * Builds, reads, writes, compares and prints trees of type descriptions. A tree is one array of
 * nodes in depth-first order; a node's level, not a pointer, says where it hangs, and a cursor is
 * a tree plus a position. Names are offsets, either into the shared common string table or into
 * the tree's own buffer, and InternName looks for an existing copy before it adds one.
 * ReadTypeTree chooses between the flat form, copied in as whole records, and the recursive form,
 * which adds nodes one at a time. Copying children ends by recomputing sizes from the leaves up.
 */
#include "Runtime/Serialization/TypeTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/CommonStringTable.h"

namespace morix
{
namespace
{
// Both limits apply to the recursive form: the depth bounds how far ReadRecursiveNode calls
// itself, the child count how many nodes one count word can ask for.
constexpr int kMaxRecursiveDepth = 50;
constexpr uint32_t kMaxRecursiveChildren = 5000;

// The entry must point into kCommonStringTable itself, since the offset is a pointer difference.
// The added bit tells it from an offset into a tree's own names.
uint32_t CommonOffset(const char* entry) { return static_cast<uint32_t>(entry - kCommonStringTable) | kCommonStringOffsetBit; }

// Whole nodes are read and written as their records. Where the meta-flag word is handled on
// its own (byte swapping, the recursive form's fields) it is converted here.
TransferMetaFlags MetaFlagsFromWord(uint32_t word) { return static_cast<TransferMetaFlags>(word); }
uint32_t WordOfMetaFlags(TransferMetaFlags flags) { return static_cast<uint32_t>(flags); }

// A byte size of -1 means variable or unknown. Name offset 0 lacks the common-table bit and so
// points at the first name in the tree's own buffer; a new node therefore needs both its names
// set.
TypeTreeNode DefaultNode(uint8_t level)
{
    TypeTreeNode node;
    node.version = 1;
    node.level = level;
    node.isArray = 0;
    node.typeNameOffset = 0;
    node.fieldNameOffset = 0;
    node.byteSize = -1;
    node.index = -1;
    node.metaFlags = kMetaFlagNone;
    return node;
}

// The level and isArray fields are single bytes and need no swap. Swapping twice restores the
// node, so reading and writing share this routine.
void SwapNode(TypeTreeNode& node)
{
    node.version = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(node.version)));
    node.typeNameOffset = __builtin_bswap32(node.typeNameOffset);
    node.fieldNameOffset = __builtin_bswap32(node.fieldNameOffset);
    node.byteSize = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.byteSize)));
    node.index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.index)));
    node.metaFlags = MetaFlagsFromWord(__builtin_bswap32(WordOfMetaFlags(node.metaFlags)));
}

// On failure neither the position nor the value changes.
bool ReadUInt32(const uint8_t*& position, const uint8_t* end, bool swapBytes, uint32_t& value)
{
    if (end - position < 4)
        return false;
    std::memcpy(&value, position, 4);
    if (swapBytes)
        value = __builtin_bswap32(value);
    position += 4;
    return true;
}

bool ReadInt32(const uint8_t*& position, const uint8_t* end, bool swapBytes, int32_t& value)
{
    uint32_t bits = 0;
    if (!ReadUInt32(position, end, swapBytes, bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

// The name up to the next NUL or the end of the data; the position moves past the NUL.
String ReadName(const uint8_t*& position, const uint8_t* end, MemoryLabel label)
{
    // Running out of data is no error here; it gives an empty name. In the recursive form the
    // number read that follows the names then reports the failure.
    if (position >= end)
        return String(label);
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(position, 0, static_cast<size_t>(end - position)));
    const uint8_t* stop = nul != nullptr ? nul : end;
    String name(reinterpret_cast<const char*>(position), static_cast<size_t>(stop - position), label);
    position = nul != nullptr ? nul + 1 : end;
    return name;
}

bool NamesEqual(const TypeTree& treeA, uint32_t a, const TypeTree& treeB, uint32_t b)
{
    // Common offsets refer to one shared table, so comparing the numbers is enough. Otherwise the
    // text is compared, because each tree has its own buffer and the same name can sit at
    // different offsets.
    if ((a & kCommonStringOffsetBit) != 0 && (b & kCommonStringOffsetBit) != 0)
        return a == b;
    return std::strcmp(treeA.NameAt(a), treeB.NameAt(b)) == 0;
}

bool NodesEqual(const TypeTreeCursor& a, const TypeTreeCursor& b, bool compareIndex)
{
    const TypeTreeNode& na = a.Node();
    const TypeTreeNode& nb = b.Node();
    // Of the meta flags just the align bit counts: the XOR leaves the bits that differ, and the
    // mask picks that one. Trees that differ in other flags still compare equal.
    if (na.byteSize != nb.byteSize || na.version != nb.version || HasAnyFlag(na.metaFlags ^ nb.metaFlags, kMetaFlagAlignBytes))
        return false;
    if (compareIndex && na.index != nb.index)
        return false;
    if (!NamesEqual(*a.GetTree(), na.fieldNameOffset, *b.GetTree(), nb.fieldNameOffset) ||
        !NamesEqual(*a.GetTree(), na.typeNameOffset, *b.GetTree(), nb.typeNameOffset))
        return false;
    // The two child lists are walked in step, so order matters, and both must end together.
    TypeTreeCursor childA = a.FirstChild();
    TypeTreeCursor childB = b.FirstChild();
    while (childA.IsValid())
    {
        if (!childB.IsValid() || !NodesEqual(childA, childB, compareIndex))
            return false;
        childA = childA.NextSibling();
        childB = childB.NextSibling();
    }
    return !childB.IsValid();
}

String PPtrInnerName(const TypeTreeCursor& cursor, const char* prefix)
{
    if (!cursor.IsValid())
        return String(kMemTypeTree);
    const char* type = cursor.TypeName();
    const size_t prefixLength = std::strlen(prefix);
    // A type that ends right after the prefix is refused, which also keeps the length below from
    // wrapping under zero. With prefix "PPtr<", "PPtr<Texture>" is 13 characters long, and 13 - 5
    // - 1 leaves the 7 of "Texture"; the last character is dropped as the closing bracket.
    if (std::strncmp(type, prefix, prefixLength) != 0 || type[prefixLength] == '\0')
        return String(kMemTypeTree);
    const size_t length = std::strlen(type);
    return String(type + prefixLength, length - prefixLength - 1, kMemTypeTree);
}

void AppendDecimal(String& text, long long value)
{
    // The longest long long in decimal has 20 characters with its sign, so 32 bytes also hold the
    // terminator.
    char digits[32];
    const int count = std::snprintf(digits, sizeof(digits), "%lld", value);
    text.Append(digits, static_cast<size_t>(count));
}
} // namespace

// ---------------------------------------------------------------------------------------
// TypeTreeCursor

constexpr uint32_t kEmptyNameOffset = kCommonStringOffsetBit | (kCommonStringTableSize - 1);
// Its name offsets carry the common-table bit, so they can be resolved without a tree's own
// buffer.
const TypeTreeNode kNoTypeTreeNode = {1, 0, 0, kEmptyNameOffset, kEmptyNameOffset, -1, -1, kMetaFlagNone};

// The result no longer says which table the offset belongs to.
uint32_t TypeTreeCursor::TypeNameOffset() const { return Node().typeNameOffset & ~kCommonStringOffsetBit; }

uint32_t TypeTreeCursor::FieldNameOffset() const { return Node().fieldNameOffset & ~kCommonStringOffsetBit; }

int32_t TypeTreeCursor::ByteOffset() const
{
    // Byte offsets are kept in a separate array that SetByteOffset grows on demand, so it can be
    // shorter than the node array; a node past its end reads as -1.
    if (m_Tree == nullptr || static_cast<size_t>(m_Position) >= m_Tree->ByteOffsetCount())
        return -1;
    return m_Tree->ByteOffsetAt(m_Position);
}

TypeTreeCursor TypeTreeCursor::Parent() const
{
    if (m_Tree == nullptr)
        return {};
    const TypeTreeNode* nodes = m_Tree->Nodes();
    const int level = nodes[m_Position].level;
    // In depth-first order the parent is the nearest earlier node one level up. With levels 0, 1,
    // 2, 2, the search from position 3 passes position 2 and stops at 1. A root at position 0 has
    // nothing before it and gets an invalid cursor.
    for (int32_t i = m_Position - 1; i >= 0; --i)
    {
        if (nodes[i].level == level - 1)
            return TypeTreeCursor(m_Tree, i);
        if (nodes[i].level < level - 1)
            break;
    }
    return {};
}

// Resolves a dotted path of field names one level at a time, starting with this node's children:
// "a.b" finds child "a", then "b" below it. Among siblings of the same name the first is taken,
// and the search does not return to try another.
TypeTreeCursor TypeTreeCursor::FindByPath(const char* path) const
{
    if (m_Tree == nullptr || path == nullptr)
        return {};
    TypeTreeCursor current = *this;
    const char* component = path;
    for (;;)
    {
        const char* dot = std::strchr(component, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - component) : std::strlen(component);
        TypeTreeCursor match;
        for (TypeTreeCursor child = current.FirstChild(); child.IsValid(); child = child.NextSibling())
        {
            const char* name = child.FieldName();
            // The component ends at a dot rather than a NUL, so the length is compared first and
            // then just that many bytes.
            if (std::strlen(name) == length && std::memcmp(name, component, length) == 0)
            {
                match = child;
                break;
            }
        }
        // Covers both endings: a missing component returns the invalid cursor, and the last
        // component returns its match.
        if (!match.IsValid() || dot == nullptr)
            return match;
        current = match;
        component = dot + 1;
    }
}

TypeTreeCursor TypeTreeCursor::LastSibling() const
{
    if (m_Tree == nullptr)
        return {};
    // A node with no later sibling is its own last sibling.
    TypeTreeCursor last = *this;
    for (TypeTreeCursor next = NextSibling(); next.IsValid(); next = next.NextSibling())
        last = next;
    return last;
}

int32_t TypeTreeCursor::ChildCount() const
{
    int32_t count = 0;
    for (TypeTreeCursor child = FirstChild(); child.IsValid(); child = child.NextSibling())
        ++count;
    return count;
}

TypeTreeCursor TypeTreeCursor::ArrayData() const
{
    // Expects the container node, not the array node itself: its first child must have type
    // "Array", whose first two children are the fields "size" and "data" in that order. A
    // different shape gives an invalid cursor, so this also serves as a test for arrays.
    const TypeTreeCursor array = FirstChild();
    if (!array.IsValid() || std::strcmp(array.TypeName(), "Array") != 0)
        return {};
    const TypeTreeCursor size = array.FirstChild();
    if (!size.IsValid() || std::strcmp(size.FieldName(), "size") != 0)
        return {};
    const TypeTreeCursor data = size.NextSibling();
    if (!data.IsValid() || std::strcmp(data.FieldName(), "data") != 0)
        return {};
    return data;
}

// ---------------------------------------------------------------------------------------
// TypeTree

TypeTree::TypeTree(MemoryLabel label) : m_Label(label), m_Nodes(label), m_ByteOffsets(label) { m_Nodes.push_back(DefaultNode(0)); }

TypeTree::~TypeTree()
{
    // The name buffer is a raw allocation and is freed by hand; the node, offset and index arrays
    // are members that clean up after themselves.
    if (m_Strings != nullptr)
        MORIX_FREE(m_Label, m_Strings);
}

void TypeTree::ResetToDefaultRoot()
{
    m_Nodes.clear();
    m_Nodes.push_back(DefaultNode(0));
    // The buffer is kept for reuse, and the NUL at its start makes the new root's name offsets of
    // 0 read as empty.
    m_StringsSize = 0;
    if (m_Strings != nullptr)
        m_Strings[0] = '\0';
    m_ByteOffsets.clear();
    // The index holds offsets of the names just discarded, so it must go with them.
    DropNameIndex();
}

// Does no bounds check; TypeTreeCursor::ByteOffset compares the position with the count first.
int32_t TypeTree::ByteOffsetAt(int32_t position) const { return m_ByteOffsets[static_cast<size_t>(position)]; }

bool TypeTree::ReserveStrings(size_t needed)
{
    if (needed <= m_StringsCapacity)
        return true;
    // The capacity leaves out the terminator, hence the extra byte in the allocation. At least
    // doubling keeps repeated appends cheap: from 100, a need of 120 gives 200 and a need of 500
    // gives 500.
    const size_t capacity = std::max(needed, m_StringsCapacity * 2);
    char* grown = static_cast<char*>(MORIX_MALLOC_ALIGNED(m_Label, capacity + 1, 16));
    if (grown == nullptr)
        return false;
    if (m_StringsSize != 0)
        std::memcpy(grown, m_Strings, m_StringsSize);
    grown[m_StringsSize] = '\0';
    // The old buffer is released only after its content is copied, and a failed allocation leaves
    // it in place. Pointers to names obtained earlier are stale from here on.
    if (m_Strings != nullptr)
        MORIX_FREE(m_Label, m_Strings);
    m_Strings = grown;
    m_StringsCapacity = capacity;
    return true;
}

// Appends at the end of the array, so the parent must be the latest node or one of its ancestors.
// After siblings A and B, a child added to A would land behind B and be taken for B's child.
// Growth can move the nodes, so references to them do not survive this call, while cursors do, as
// they hold positions.
TypeTreeCursor TypeTree::AddChild(const TypeTreeCursor& parent)
{
    const uint8_t level = static_cast<uint8_t>(m_Nodes[static_cast<size_t>(parent.GetPosition())].level + 1);
    if (m_Nodes.size() == m_Nodes.capacity())
        m_Nodes.reserve(std::max<size_t>(1, m_Nodes.capacity() * 2));
    m_Nodes.push_back(DefaultNode(level));
    return TypeTreeCursor(this, static_cast<int32_t>(m_Nodes.size() - 1));
}

namespace
{
// Below this many bytes of names a walk of the buffer is cheaper than keeping an index.
constexpr size_t kNameIndexThreshold = 256;
// Must be a power of two, because slots are found by masking with the size minus one; doubling
// keeps it so.
constexpr uint32_t kFirstNameIndexCapacity = 64;

// FNV-1a over the name's bytes.
uint32_t NameHash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
        hash = (hash ^ *c) * 16777619u;
    return hash;
}
} // namespace

void TypeTree::DropNameIndex()
{
    // With the indexed size back at 0, the next large lookup indexes the buffer again from its
    // start.
    m_NameIndex.ReleaseStorage();
    m_IndexedSize = 0;
    m_IndexedCount = 0;
}

// Puts a name into the first free slot from its hash onward. The caller must have made sure that a
// slot is free and that the name is not indexed yet, since neither is checked here.
void TypeTree::IndexName(uint32_t offset, uint32_t hash)
{
    const uint32_t mask = static_cast<uint32_t>(m_NameIndex.size() - 1);
    uint32_t slot = hash & mask;
    while (m_NameIndex[slot] != 0)
        slot = (slot + 1) & mask;
    // Zero marks an empty slot, so offsets are stored plus one; offset 0 is a valid name.
    m_NameIndex[slot] = offset + 1;
    ++m_IndexedCount;
}

int64_t TypeTree::FindIndexedName(const char* name, uint32_t hash) const
{
    const uint32_t mask = static_cast<uint32_t>(m_NameIndex.size() - 1);
    // Entries are not removed one by one, so an empty slot proves the name absent. The table is at
    // most half full, which guarantees that such a slot is reached.
    for (uint32_t slot = hash & mask; m_NameIndex[slot] != 0; slot = (slot + 1) & mask)
    {
        const uint32_t offset = m_NameIndex[slot] - 1;
        if (std::strcmp(m_Strings + offset, name) == 0)
            return offset;
    }
    return -1;
}

// Brings the index over the names that start below the given size; false when it could not
// get memory (the caller walks the buffer instead).
bool TypeTree::IndexNamesUpTo(size_t size)
{
    while (m_IndexedSize < size)
    {
        // At most half full.
        if (m_NameIndex.empty() || (m_IndexedCount + 1) * 2 > m_NameIndex.size())
        {
            // With 64 slots the 32nd name still fits, as 32 * 2 = 64; the 33rd would need 66, so
            // the table doubles to 128 first.
            const size_t capacity = m_NameIndex.empty() ? kFirstNameIndexCapacity : m_NameIndex.size() * 2;
            dynamic_array<uint32_t> grown(m_Label);
            grown.resize_initialized(capacity, 0u, true);
            if (grown.size() != capacity)
                return false;
            // After the swap, grown holds the old table, and the loop below moves its entries
            // over. The count restarts at 0 because IndexName counts them again.
            m_NameIndex.swap(grown);
            m_IndexedCount = 0;
            for (uint32_t offset : grown)
                if (offset != 0)
                    IndexName(offset - 1, NameHash(m_Strings + offset - 1));
        }
        const char* stored = m_Strings + m_IndexedSize;
        const uint32_t hash = NameHash(stored);
        // A name stored twice answers with its first offset, as the walk does.
        if (FindIndexedName(stored, hash) < 0)
            IndexName(static_cast<uint32_t>(m_IndexedSize), hash);
        // Steps over the name and its NUL. The size is kept between calls, so names indexed
        // earlier are not visited again.
        m_IndexedSize += std::strlen(stored) + 1;
    }
    return true;
}

// Turns a name into an offset, trying the common table, then the tree's own names, then appending.
// Null counts as the empty name.
uint32_t TypeTree::InternName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (const char* common = FindCommonString(name))
        return CommonOffset(common);
    // When the index cannot grow, the walk below gives the same answer, only slower.
    if (m_StringsSize >= kNameIndexThreshold && IndexNamesUpTo(m_StringsSize))
    {
        const int64_t found = FindIndexedName(name, NameHash(name));
        if (found >= 0)
            return static_cast<uint32_t>(found);
    }
    else
    {
        size_t offset = 0;
        while (offset < m_StringsSize)
        {
            const char* stored = m_Strings + offset;
            if (std::strcmp(stored, name) == 0)
                return static_cast<uint32_t>(offset);
            offset += std::strlen(stored) + 1;
        }
    }
    const size_t length = std::strlen(name);
    const size_t start = m_StringsSize;
    if (!ReserveStrings(start + length + 1))
        return static_cast<uint32_t>(m_StringsSize); // reads as the empty name
    // The NUL is copied too and counts towards the size. At size 10, "abc" fills bytes 10 to 13
    // and the size becomes 14; byte 14, the spare one past the capacity at worst, gets the extra
    // NUL.
    std::memcpy(m_Strings + start, name, length + 1);
    m_StringsSize = start + length + 1;
    m_Strings[m_StringsSize] = '\0';
    return static_cast<uint32_t>(start);
}

void TypeTree::SetTypeName(const TypeTreeCursor& cursor, const char* name)
{
    // The previous name stays in the buffer, since other nodes may share its offset.
    const uint32_t offset = InternName(name);
    MutableNode(cursor).typeNameOffset = offset;
}

void TypeTree::SetFieldName(const TypeTreeCursor& cursor, const char* name)
{
    const uint32_t offset = InternName(name);
    MutableNode(cursor).fieldNameOffset = offset;
}

void TypeTree::SetByteOffset(const TypeTreeCursor& cursor, int32_t value)
{
    const size_t position = static_cast<size_t>(cursor.GetPosition());
    // Positions skipped by the growth read as -1. The second test covers a resize that got no
    // memory, in which case the value is dropped.
    if (m_ByteOffsets.size() <= position)
        m_ByteOffsets.resize_initialized(position + 1, -1);
    if (m_ByteOffsets.size() > position)
        m_ByteOffsets[position] = value;
}

void TypeTree::CopyNode(const TypeTreeCursor& destination, const TypeTreeCursor& source)
{
    // The source may be this tree, whose strings interning can move: copy the names first.
    const String typeName(source.TypeName(), static_cast<MemoryLabelId>(m_Label));
    const String fieldName(source.FieldName(), static_cast<MemoryLabelId>(m_Label));
    const TypeTreeNode from = source.Node();
    SetTypeName(destination, typeName.c_str());
    SetFieldName(destination, fieldName.c_str());
    // The level is not copied: it belongs to the destination's place in its own tree.
    TypeTreeNode& to = MutableNode(destination);
    to.byteSize = from.byteSize;
    to.index = from.index;
    to.isArray = from.isArray;
    to.version = from.version;
    to.metaFlags = from.metaFlags;
}

// Copies depth-first, so that AddChild meets its rule: the destination must be at the end of its
// tree. It must not lie inside the source either, or the walk would keep meeting nodes it has just
// added.
void TypeTree::CopySubtree(const TypeTreeCursor& destination, const TypeTreeCursor& source)
{
    CopyNode(destination, source);
    for (TypeTreeCursor child = source.FirstChild(); child.IsValid(); child = child.NextSibling())
        CopySubtree(AddChild(destination), child);
}

// Appends the source's children numbered first up to but not including end below this tree's root;
// first 1 and end 3 take the second and third. Children the root already has are kept.
void TypeTree::CopyChildren(const TypeTreeCursor& source, int32_t first, int32_t end, bool copySourceNode)
{
    if (copySourceNode)
        CopyNode(Root(), source);
    int32_t position = 0;
    for (TypeTreeCursor child = source.FirstChild(); child.IsValid(); child = child.NextSibling(), ++position)
    {
        if (position >= first && position < end)
            CopySubtree(AddChild(Root()), child);
    }
    // Recomputing leaves a childless node's size alone, so without this a root that received no
    // children would keep the size copied from the source.
    m_Nodes[0].byteSize = -1;
    RecomputeSizesAndIndices();
}

void TypeTree::CopyAllChildren(const TypeTreeCursor& source) { CopyChildren(source, 0, INT32_MAX, false); }

void TypeTree::RecomputeSizesAndIndices()
{
    int32_t runningIndex = 0;
    RecomputeSizesAndIndices(Root(), runningIndex);
}

void TypeTree::RecomputeSizesAndIndices(const TypeTreeCursor& node, int32_t& runningIndex)
{
    // A cursor of another tree or a position outside the array is ignored, as the work below
    // indexes m_Nodes directly.
    if (node.GetTree() != this || node.GetPosition() < 0 || static_cast<size_t>(node.GetPosition()) >= m_Nodes.size())
        return;
    // A subtree is the node and the run of deeper nodes that follows it.
    const size_t first = static_cast<size_t>(node.GetPosition());
    const int level = m_Nodes[first].level;
    size_t end = first + 1;
    while (end < m_Nodes.size() && m_Nodes[end].level > level)
        ++end;
    // Indices follow array order. The counter is passed by reference and ends one past the last
    // index given.
    for (size_t i = first; i < end; ++i)
        m_Nodes[i].index = runningIndex++;
    // Children follow their parent, so a backward pass sees every child before its parent.
    for (size_t i = end; i-- > first;)
    {
        const TypeTreeCursor current(this, static_cast<int32_t>(i));
        TypeTreeCursor child = current.FirstChild();
        // A leaf keeps the size it was given; sizes are derived for parents only.
        if (!child.IsValid())
            continue;
        int64_t sum = 0;
        // An array node, or one with a child of unknown size, has no fixed size. Children of 4, 4
        // and 4 bytes give 12; if one of them is -1, the parent becomes -1 too.
        bool variable = m_Nodes[i].isArray != 0;
        for (; child.IsValid() && !variable; child = child.NextSibling())
        {
            const int32_t size = child.Node().byteSize;
            if (size < 0)
                variable = true;
            else
                sum += size;
        }
        // The 64-bit sum cannot wrap before this test, and a total beyond INT32_MAX is stored as
        // -1. The condition of the ?: is the whole "variable || sum > INT32_MAX".
        m_Nodes[i].byteSize = variable || sum > INT32_MAX ? -1 : static_cast<int32_t>(sum);
    }
}

bool TypeTree::ReadFlat(const uint8_t*& position, const uint8_t* end, bool swapBytes)
{
    // Works on a copy of the position, so the caller's moves only when the read succeeds. The tree
    // itself may already have changed when a later check fails.
    const uint8_t* cursor = position;
    uint32_t nodeCount = 0;
    uint32_t stringSize = 0;
    if (end - cursor < 8 || !ReadUInt32(cursor, end, swapBytes, nodeCount) || !ReadUInt32(cursor, end, swapBytes, stringSize))
        return false;
    // The product is taken in 64 bits, where a 32-bit count times the record size cannot wrap.
    // Testing it against the remaining bytes before allocating bounds the memory by the input's
    // size.
    const uint64_t nodeBytes = uint64_t(nodeCount) * sizeof(TypeTreeNode);
    if (nodeCount == 0 || nodeBytes + stringSize > static_cast<uint64_t>(end - cursor))
        return false;

    m_Nodes.resize_uninitialized(nodeCount, true);
    if (m_Nodes.size() != nodeCount)
        return false;
    std::memcpy(m_Nodes.data(), cursor, nodeBytes);
    cursor += nodeBytes;
    // Zeroed before reserving, so a larger buffer is allocated without copying the old names.
    m_StringsSize = 0;
    DropNameIndex();
    if (!ReserveStrings(stringSize))
        return false;
    if (stringSize != 0)
        std::memcpy(m_Strings, cursor, stringSize);
    m_StringsSize = stringSize;
    // Ends the last name even when the data does not. The buffer can still be null when there were
    // no names and none was ever allocated.
    if (m_Strings != nullptr)
        m_Strings[m_StringsSize] = '\0';
    cursor += stringSize;

    if (swapBytes)
    {
        for (TypeTreeNode& node : m_Nodes)
            SwapNode(node);
    }
    // The root is level 0 and every later node is a child of a node before it: a level
    // that jumps deeper by more than one, or a second root, has no parent to hang from.
    if (m_Nodes[0].level != 0)
        return false;
    // Levels 0, 1, 2, 1 pass; 0, 2 fails for skipping a level and 0, 1, 0 for its second root.
    // Parent() relies on this shape.
    for (size_t i = 1; i < m_Nodes.size(); ++i)
    {
        const uint8_t level = m_Nodes[i].level;
        if (level == 0 || level > m_Nodes[i - 1].level + 1)
            return false;
    }
    position = cursor;
    return true;
}

void TypeTree::WriteFlat(dynamic_array<uint8_t>& output, bool swapBytes) const
{
    // Appends what ReadFlat expects, in this order: node count, string size, node records, names.
    uint32_t counts[2] = {static_cast<uint32_t>(m_Nodes.size()), static_cast<uint32_t>(m_StringsSize)};
    if (swapBytes)
    {
        counts[0] = __builtin_bswap32(counts[0]);
        counts[1] = __builtin_bswap32(counts[1]);
    }
    const uint8_t* countBytes = reinterpret_cast<const uint8_t*>(counts);
    output.append(countBytes, sizeof(counts));
    // The loop takes a copy of the node, so swapping does not disturb the tree.
    for (TypeTreeNode node : m_Nodes)
    {
        if (swapBytes)
            SwapNode(node);
        const uint8_t* nodeBytes = reinterpret_cast<const uint8_t*>(&node);
        output.append(nodeBytes, sizeof(node));
    }
    if (m_StringsSize != 0)
        output.append(reinterpret_cast<const uint8_t*>(m_Strings), m_StringsSize);
}

bool TypeTree::ReadRecursive(const TypeTreeCursor& node, const uint8_t*& position, const uint8_t* end, int32_t formatVersion,
                             bool swapBytes)
{
    // Counts the ancestors so that the depth limit holds for the whole tree even when reading
    // starts below the root; the root has depth 1.
    int depth = 1;
    for (TypeTreeCursor parent = node.Parent(); parent.IsValid(); parent = parent.Parent())
        ++depth;
    return ReadRecursiveNode(node.GetPosition(), position, end, formatVersion, swapBytes, depth);
}

bool TypeTree::ReadRecursiveNode(int32_t position, const uint8_t*& cursor, const uint8_t* end, int32_t formatVersion, bool swapBytes,
                                 int depth)
{
    // The node is addressed by position because adding children can move the array.
    const TypeTreeCursor node(this, position);
    if (cursor > end)
        return false;
    const String typeName = ReadName(cursor, end, m_Label);
    uint32_t typeOffset = InternName(typeName.c_str());
    // Old files spell the plain 32-bit integers by their sized names.
    if (typeOffset == CommonOffset(kCommonString_SInt32))
        typeOffset = CommonOffset(kCommonString_int);
    else if (typeOffset == CommonOffset(kCommonString_UInt32))
        typeOffset = CommonOffset(kCommonString_unsigned_int);
    MutableNode(node).typeNameOffset = typeOffset;
    const String fieldName = ReadName(cursor, end, m_Label);
    SetFieldName(node, fieldName.c_str());

    int32_t byteSize = 0;
    int32_t index = -1;
    int32_t isArray = 0;
    int32_t nodeVersion = 1;
    uint32_t metaFlagWord = 0;
    int32_t childCount = 0;
    // The numbers come in a fixed order: size, index, array flag, version, meta flags, child
    // count. Version 2 has an extra word after the size, which is skipped; version 3 has neither
    // index nor meta flags, so those keep -1 and 0.
    if (!ReadInt32(cursor, end, swapBytes, byteSize))
        return false;
    if (formatVersion == 2)
    {
        if (end - cursor < 4)
            return false;
        cursor += 4;
    }
    if (formatVersion != 3 && !ReadInt32(cursor, end, swapBytes, index))
        return false;
    if (!ReadInt32(cursor, end, swapBytes, isArray) || !ReadInt32(cursor, end, swapBytes, nodeVersion))
        return false;
    if (formatVersion != 3 && !ReadUInt32(cursor, end, swapBytes, metaFlagWord))
        return false;
    if (!ReadInt32(cursor, end, swapBytes, childCount))
        return false;

    // This reference is finished with before the first AddChild below, which may move the nodes.
    TypeTreeNode& stored = MutableNode(node);
    stored.byteSize = byteSize;
    stored.index = index;
    stored.isArray = static_cast<uint8_t>(isArray);
    stored.version = static_cast<int16_t>(nodeVersion);
    stored.metaFlags = MetaFlagsFromWord(metaFlagWord);

    // The cast turns a negative count into a huge one, so -1 becomes 4294967295 and is refused by
    // the same test. Depth 50 is still accepted, 51 is not.
    if (depth > kMaxRecursiveDepth || static_cast<uint32_t>(childCount) > kMaxRecursiveChildren)
    {
        MORIX_LOG_ERROR("Fatal error while reading file. Header is invalid!");
        return false;
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        // A child's whole subtree is read before its next sibling is added, which gives the
        // depth-first order the array needs.
        const TypeTreeCursor child = AddChild(node);
        if (!ReadRecursiveNode(child.GetPosition(), cursor, end, formatVersion, swapBytes, depth + 1))
            return false;
    }
    return true;
}

bool TypeTree::ReadRecursiveWithVersion(const uint8_t*& position, const uint8_t* end, bool swapBytes)
{
    if (position >= end)
    {
        ResetToDefaultRoot();
        return false;
    }
    int32_t formatVersion = 0;
    if (!ReadInt32(position, end, swapBytes, formatVersion))
        return false;
    // Children are appended below the root without clearing the tree, so it should hold just its
    // root at this point.
    return ReadRecursive(Root(), position, end, formatVersion, swapBytes);
}

void TypeTree::DumpNode(const TypeTreeCursor& cursor, String& text, int indent) const
{
    const TypeTreeNode& node = cursor.Node();
    for (int i = 0; i < indent; ++i)
        text.push_back('\t');
    text.AppendCString(cursor.FieldName());
    text.AppendCString(" Type:");
    text.AppendCString(cursor.TypeName());
    text.AppendCString(" ByteSize:");
    AppendDecimal(text, node.byteSize);
    text.AppendCString(" MetaFlag:");
    AppendDecimal(text, static_cast<int32_t>(WordOfMetaFlags(node.metaFlags)));
    if (node.isArray != 0)
        text.AppendCString(" IsArray");
    text.AppendCString(" (node index: ");
    // Prints the position in the array, not the index stored in the node, which can differ.
    AppendDecimal(text, cursor.GetPosition());
    text.AppendCString(")\n");
    for (TypeTreeCursor child = cursor.FirstChild(); child.IsValid(); child = child.NextSibling())
        DumpNode(child, text, indent + 1);
}

void TypeTree::Dump() const
{
    String text(m_Label);
    DumpNode(Root(), text, 0);
    LogPrintf("%s\n", text.c_str());
}

void TypeTree::PathText(const TypeTreeCursor& cursor, String& text) const
{
    const TypeTreeCursor parent = cursor.Parent();
    if (parent.IsValid())
    {
        text.AppendCString(" -> ");
        // The ancestors' names are written before this node's own, so they read from the root
        // down.
        PathText(parent, text);
    }
    text.AppendCString(cursor.FieldName());
    text.push_back('(');
    text.AppendCString(cursor.TypeName());
    text.AppendCString(") ");
}

// ---------------------------------------------------------------------------------------
// Free functions

bool TypeTreeEqual(const TypeTreeCursor& a, const TypeTreeCursor& b)
{
    // Two invalid cursors count as equal; a valid and an invalid one do not.
    if (!a.IsValid() || !b.IsValid())
        return a.IsValid() == b.IsValid();
    return NodesEqual(a, b, false);
}

bool TypeTreeEqualWithIndex(const TypeTreeCursor& a, const TypeTreeCursor& b)
{
    if (!a.IsValid() || !b.IsValid())
        return a.IsValid() == b.IsValid();
    // Also requires equal stored indices, which TypeTreeEqual ignores.
    return NodesEqual(a, b, true);
}

String GetPPtrClassName(const TypeTreeCursor& cursor)
{
    // "PPtr<" is a prefix of "PPtr<$" as well, so script types are turned away first; otherwise
    // "PPtr<$Enemy>" would give "$Enemy" here.
    if (cursor.IsValid() && std::strncmp(cursor.TypeName(), "PPtr<$", 6) == 0)
        return String(kMemTypeTree);
    return PPtrInnerName(cursor, "PPtr<");
}

String GetPPtrScriptClassName(const TypeTreeCursor& cursor) { return PPtrInnerName(cursor, "PPtr<$"); }

size_t NameLengthBeforeDot(const char* name)
{
    // "a.b" gives 1, and a name without a dot its full length; the name must not be null.
    const char* dot = std::strchr(name, '.');
    return dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
}

bool ReadTypeTree(TypeTree& tree, const uint8_t*& position, const uint8_t* end, int32_t formatVersion, bool swapBytes)
{
    // Versions 10 and 12 upwards are flat; 11 and those below 10 are recursive. After a failure
    // the flat read leaves the position where it was, while the recursive one may have moved it.
    if (formatVersion == 10 || formatVersion >= 12)
        return tree.ReadFlat(position, end, swapBytes);
    return tree.ReadRecursive(tree.Root(), position, end, formatVersion, swapBytes);
}
} // namespace morix
