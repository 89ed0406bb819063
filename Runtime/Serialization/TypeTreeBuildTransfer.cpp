/*
 * Turns a walk over an object's fields into type-tree nodes, taking names, sizes, flags and
 * offsets but no field values. Each begin opens a node under the current one and makes it current;
 * the matching end folds its size and alignment mark into the parent and steps back there. The
 * stack of open nodes, the current cursor and the running index are shared by these calls, so
 * begins and ends must nest exactly. Composite fields such as strings, arrays and streaming info
 * are built from the same begin and end pairs.
 */
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <climits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/StreamingInfo.h"

namespace morix
{
// The tree is held by reference and must outlive the walk. The two base pointers serve only as
// address ranges and are not dereferenced here.
TypeTreeBuildTransfer::TypeTreeBuildTransfer(TypeTree& tree, TransferOptionFlags flags, const void* objectBase, size_t objectSize,
                                             const void* secondBase, size_t secondSize, void* userData)
    : TransferBase(flags, userData)
    , m_Tree(tree)
    , m_ObjectBase(static_cast<const uint8_t*>(objectBase))
    , m_ObjectSize(objectSize)
    , m_SecondBase(static_cast<const uint8_t*>(secondBase))
    , m_SecondSize(secondSize)
{
}

TypeTreeCursor TypeTreeBuildTransfer::BeginNode(const char* name, const char* typeName, TransferMetaFlags metaFlags)
{
    TypeTreeCursor node;
    if (!m_Current.IsValid())
    {
        // A second root would append its fields after the first one's.
        if (m_RootClosed)
        {
            MORIX_LOG_ERROR("Type tree build: field '%s' begun after the root was closed", name != nullptr ? name : "");
            return node;
        }
        node = m_Tree.Root();
        m_Tree.MutableNode(node).metaFlags = metaFlags;
    }
    else
    {
        // Copied by value before AddChild, because appending to the node array can move the node
        // this is read from.
        const TransferMetaFlags inherited = m_Current.Node().metaFlags;
        node = m_Tree.AddChild(m_Current);
        if (!node.IsValid())
            return node;
        // The child-aligns bit tells about a node's own children, so it is not handed down: a
        // parent with 0x8001 gives a child begun without flags just 0x1.
        m_Tree.MutableNode(node).metaFlags = (metaFlags | inherited) & ~kMetaFlagAnyChildAligns;
    }
    // The parent's entry must be updated before the new node is pushed, while the top of the stack
    // is still the parent.
    if (m_OpenCount > 0 && m_OpenCount <= kOpenNodeCapacity)
        m_OpenNodes[m_OpenCount - 1].lastChild = node.GetPosition();
    if (m_OpenCount < kOpenNodeCapacity)
        m_OpenNodes[m_OpenCount] = OpenNode{node.GetPosition(), -1};
    ++m_OpenCount;
    m_Tree.SetTypeName(node, typeName);
    m_Tree.SetFieldName(node, name);
    TypeTreeNode& stored = m_Tree.MutableNode(node);
    // Zero is the starting sum to which EndTransfer adds each child's size.
    stored.byteSize = 0;
    // A flagged node takes no number, so three fields with the middle one flagged get 0, -1, 1.
    // The test uses the merged flags, so descendants that inherit the flag are skipped too.
    if (HasFlag(kTransferOptionNoIndexForFlaggedNodes) && HasAnyFlag(stored.metaFlags, kMetaFlagNoRunningIndex))
        stored.index = -1;
    else
        stored.index = m_RunningIndex++;
    m_Current = node;
    return node;
}

void TypeTreeBuildTransfer::RecordByteOffset(const TypeTreeCursor& node, const void* address)
{
    if (address == nullptr || !node.IsValid())
        return;
    const uint8_t* field = static_cast<const uint8_t*>(address);
    // Compared as addresses, so fields outside both ranges (temporaries, heap elements)
    // simply get no offset.
    const uintptr_t position = reinterpret_cast<uintptr_t>(field);
    const uintptr_t object = reinterpret_cast<uintptr_t>(m_ObjectBase);
    // The range is half-open: in a 64-byte object a field at +16 records 16, while an address at
    // +64 falls outside.
    if (m_ObjectBase != nullptr && position >= object && position - object < m_ObjectSize)
    {
        m_Tree.SetByteOffset(node, static_cast<int32_t>(position - object));
        return;
    }
    if (m_SecondBase == nullptr)
        return;
    const uintptr_t second = reinterpret_cast<uintptr_t>(m_SecondBase);
    // Bit 31 tells the two objects apart: offset 16 in the second one is stored as 0x80000010.
    if (position >= second && position - second < m_SecondSize)
        m_Tree.SetByteOffset(node, static_cast<int32_t>(static_cast<uint32_t>(position - second) | 0x80000000u));
}

void TypeTreeBuildTransfer::BeginTransfer(const char* name, const char* typeName, const void* address, TransferMetaFlags metaFlags)
{
    const TypeTreeCursor node = BeginNode(name, typeName, metaFlags);
    RecordByteOffset(node, address);
}

void TypeTreeBuildTransfer::EndTransfer()
{
    if (!m_Current.IsValid())
    {
        MORIX_LOG_ERROR("Type tree build: a field was ended without being begun");
        return;
    }
    const TypeTreeCursor closed = m_Current;
    // Must be looked up before the count drops, since the lookup indexes the stack by that count.
    const TypeTreeCursor parent = ParentOfCurrent();
    if (m_OpenCount > 0)
        --m_OpenCount;
    if (!parent.IsValid() || closed.GetPosition() == 0)
    {
        m_Current = TypeTreeCursor();
        m_OpenCount = 0;
        // From here on BeginNode refuses another root; the walk object describes one tree only.
        m_RootClosed = true;
        return;
    }
    const TypeTreeNode& child = closed.Node();
    const int32_t childSize = child.byteSize;
    const bool childAligns = HasAnyFlag(child.metaFlags, kMetaFlagAnyChildAligns);
    TypeTreeNode& stored = m_Tree.MutableNode(parent);
    // Summed in 64 bits so that an overflow is seen and becomes -1. Once a parent is -1 it stays
    // so: 4 + 8 gives 12, but a variable child after that gives -1 whatever follows.
    const int64_t sum = static_cast<int64_t>(stored.byteSize) + childSize;
    if (stored.byteSize == -1 || childSize == -1 || sum > INT32_MAX)
        stored.byteSize = -1;
    else
        stored.byteSize = static_cast<int32_t>(sum);
    // Repeated at each close, this carries the mark from the aligned node up to the root.
    if (childAligns)
        stored.metaFlags |= kMetaFlagAnyChildAligns;
    m_Current = parent;
}

TypeTreeCursor TypeTreeBuildTransfer::ParentOfCurrent() const
{
    // The top entry is the current node, so its parent is one below: with three nodes open, entry
    // 1.
    if (m_OpenCount >= 2 && m_OpenCount <= kOpenNodeCapacity)
        return TypeTreeCursor(&m_Tree, m_OpenNodes[m_OpenCount - 2].position);
    if (m_OpenCount == 1)
        return {};
    return m_Current.Parent();
}

// Leaves the array node open after its "size" child, so the caller can add the "data" element
// before EndArrayTransfer.
void TypeTreeBuildTransfer::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, TransferMetaFlags metaFlags)
{
    (void)sizeAddress;
    const TypeTreeCursor node = BeginNode(name, typeName, metaFlags);
    if (!node.IsValid())
        return;
    m_Tree.MutableNode(node).isArray = 1;
    BeginPrimitive("size", "int", nullptr, kMetaFlagNone, 4);
    EndTransfer();
}

void TypeTreeBuildTransfer::EndArrayTransfer()
{
    // Replaces the sum of the children, such as 4 + 1 for a char array, before the close, so the
    // parent becomes variable as well.
    SetCurrentByteSize(-1);
    EndTransfer();
}

// Applies to the last closed child of the current node, so it is called after that child's end and
// before the parent's. Without a child it does nothing.
void TypeTreeBuildTransfer::Align()
{
    if (!m_Current.IsValid())
        return;
    TypeTreeCursor last;
    if (m_OpenCount > 0 && m_OpenCount <= kOpenNodeCapacity)
    {
        const int32_t lastChild = m_OpenNodes[m_OpenCount - 1].lastChild;
        if (lastChild < 0)
            return;
        last = TypeTreeCursor(&m_Tree, lastChild);
    }
    else
    {
        const TypeTreeCursor first = m_Current.FirstChild();
        if (!first.IsValid())
            return;
        last = first.LastSibling();
    }
    m_Tree.MutableNode(last).metaFlags |= kMetaFlagAlignBytes;
    m_Tree.MutableNode(m_Current).metaFlags |= kMetaFlagAnyChildAligns;
}

void TypeTreeBuildTransfer::SetVersion(int version)
{
    if (m_Current.IsValid())
        m_Tree.MutableNode(m_Current).version = static_cast<int16_t>(version);
}

// For a node with children, call this after they are closed, because each close adds to the size.
void TypeTreeBuildTransfer::SetCurrentByteSize(int32_t size)
{
    if (m_Current.IsValid())
        m_Tree.MutableNode(m_Current).byteSize = size;
}

void TypeTreeBuildTransfer::BeginPrimitive(const char* name, const char* typeName, const void* address, TransferMetaFlags metaFlags,
                                           int32_t byteSize)
{
    BeginTransfer(name, typeName, address, metaFlags);
    SetCurrentByteSize(byteSize);
}

void TypeTreeBuildTransfer::TransferInt32(int32_t& value, const char* name, TransferMetaFlags metaFlags)
{
    BeginPrimitive(name, "int", &value, metaFlags, 4);
    EndTransfer();
}

void TypeTreeBuildTransfer::TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags metaFlags)
{
    (void)size;
    const TypeTreeCursor node = BeginNode(name, "TypelessData", metaFlags);
    if (!node.IsValid())
        return;
    m_Tree.MutableNode(node).isArray = 1;
    BeginPrimitive("size", "int", nullptr, kMetaFlagNone, 4);
    EndTransfer();
    BeginPrimitive("data", "UInt8", nullptr, metaFlags, 1);
    EndTransfer();
    SetCurrentByteSize(-1);
    EndTransfer();
    // The block is closed by now, so the alignment mark lands on the block's own node, not on
    // "data".
    Align();
}

void TypeTreeBuildTransfer::TransferString(String& data, const char* name, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, "string", &data, metaFlags);
    BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagHiddenPart);
    BeginPrimitive("data", "char", nullptr, kMetaFlagNone, 1);
    EndTransfer();
    EndArrayTransfer();
    // Marks the "Array" node while the string node is still open; closing the string then passes
    // the child-aligns bit to its parent.
    Align();
    EndTransfer();
}

void TypeTreeBuildTransfer::TransferStreamingInfo(int32_t resourceKind, const char* name, StreamingInfo& info, const void* data,
                                                  uint32_t size)
{
    (void)resourceKind;
    (void)data;
    (void)size;
    // The node takes its parent's flags only (0 at the root).
    BeginTransfer(name, "StreamingInfo", &info, kMetaFlagNone);
    BeginPrimitive("offset", "unsigned int", &info.offset, kMetaFlagNone, 4);
    EndTransfer();
    BeginPrimitive("size", "unsigned int", &info.size, kMetaFlagNone, 4);
    EndTransfer();
    // The path is variable, so the struct's size goes from 8 to -1.
    TransferString(info.path, "path", kMetaFlagNone);
    EndTransfer();
}

void TransferObjectReference(TypeTreeBuildTransfer& transfer, InstanceID& instanceID, const TypeRecord* expectedType)
{
    (void)instanceID;
    (void)expectedType;
    // Placeholders that give the nodes their types; lying outside the described object, they get
    // no byte offset.
    int32_t fileID = 0;
    int64_t pathID = 0;
    transfer.Transfer(fileID, "m_FileID", kMetaFlagHiddenPart);
    transfer.Transfer(pathID, "m_PathID", kMetaFlagHiddenPart);
}

void GenerateTypeTree(Object& object, TypeTree& tree, TransferOptionFlags flags)
{
    tree.Reset();
    const TypeRecord* type = object.GetTypeRecord();
    // With size 0 no address passes the range test, so the fields are described without byte
    // offsets.
    const size_t size = type != nullptr && type->size > 0 ? static_cast<size_t>(type->size) : 0;
    TypeTreeBuildTransfer transfer(tree, flags, &object, size);
    object.VirtualTransfer(transfer);
}
} // namespace morix
