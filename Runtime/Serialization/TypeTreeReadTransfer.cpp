#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <climits>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/CommonStringTable.h"
#include "Foundation/Strings/StringTypeTreeRead.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/StreamingInfo.h"

namespace morix
{
namespace
{
constexpr TransferMetaFlags kAlignFlags = kMetaFlagAlignBytes | kMetaFlagAnyChildAligns;

// Both in the common-string table: the same entry; otherwise the same characters.
bool SameName(const char* a, const char* b)
{
    if (a == b)
        return true;
    // Most stored siblings differ from the name asked for at the first character.
    if (*a != *b)
        return false;
    if (IsInCommonStringTable(a) && IsInCommonStringTable(b))
        return false;
    // Field names are short: a loop in place costs less than the library call's set-up.
    while (*a != '\0' && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

// A node whose data has no fixed stride: its elements are located by skipping.
bool HasVariableStride(const TypeTreeNode& node) { return node.byteSize < 0 || HasAnyFlag(node.metaFlags, kAlignFlags); }

// A node whose size is found by walking its children (or its array count). Any negative
// size counts, so a damaged size never moves a position backwards.
bool IsWalkedWhenSkipped(const TypeTreeNode& node) { return node.byteSize < 0 || HasAnyFlag(node.metaFlags, kMetaFlagAnyChildAligns); }

constexpr uint64_t kUnknownSize = ~uint64_t(0);
// A node's fewest bytes are summed up to here: past it no count can fit anyway.
constexpr uint64_t kMinimumSizeCap = uint64_t(1) << 32;

uint64_t AlignTo4(uint64_t position) { return (position + 3u) & ~uint64_t(3); }
} // namespace

TypeTreeReadTransfer::TypeTreeReadTransfer(const TypeTreeCursor& storedRoot, uint64_t basePosition, uint64_t size,
                                           TransferOptionFlags flags, MemoryLabel label, void* userData)
    : TransferBase(flags, userData)
    , m_Label(label)
    , m_BasePosition(basePosition)
    , m_Size(size)
    , m_StoredRoot(storedRoot)
    , m_NodeFrames(kMemTempAlloc)
    , m_ArrayFrames(kMemTempAlloc)
    , m_Walk(kMemTempAlloc)
{
    m_NodeFrames.reserve(64);
    m_ArrayFrames.reserve(64);
}

TypeTreeReadTransfer::~TypeTreeReadTransfer() = default;

bool TypeTreeReadTransfer::PushFrame(const TypeTreeCursor& node, const char* typeName, uint64_t position)
{
    const size_t before = m_NodeFrames.size();
    if (before < m_NodeFrames.capacity())
    {
        // Filled where it stands: the frame is on the path of every field read.
        m_NodeFrames.resize_uninitialized(before + 1);
        NodeFrame& frame = m_NodeFrames.back();
        frame.node = node;
        frame.typeName = typeName != nullptr ? typeName : "";
        frame.dataPosition = position;
        frame.expectedVersion = 1;
        frame.scanCursor = node.FirstChild();
        frame.scanPosition = position;
        frame.locatedIndex = -1;
        frame.endPosition = 0;
        frame.renamesCheckedType = nullptr;
        frame.renamesCheckedTable = nullptr;
        frame.typeHasRenames = false;
        StartFrameWalk(frame);
        return true;
    }
    m_NodeFrames.push_back(NodeFrame{node, typeName != nullptr ? typeName : "", position, 1, node.FirstChild(), position, 0, {}, 0, -1, false, 0});
    if (m_NodeFrames.size() == before)
        return false;
    StartFrameWalk(m_NodeFrames.back());
    return true;
}

void TypeTreeReadTransfer::StartFrameWalk(NodeFrame& frame)
{
    // A new serial forgets every position recorded for an earlier instance of the node.
    if (++m_FrameSerial == 0)
    {
        for (StoredNodeWalk& walk : m_Walk)
            walk.positionSerial = 0;
        m_FrameSerial = 1;
    }
    frame.serial = m_FrameSerial;
    frame.endKnown = false;
    frame.frontier = frame.node.FirstChild();
    frame.frontierPosition = frame.dataPosition;
    if (StoredNodeWalk* walk = WalkOf(frame.frontier))
    {
        walk->positionSerial = frame.serial;
        walk->childPosition = frame.dataPosition;
    }
}

bool TypeTreeReadTransfer::EnsureWalkTables()
{
    if (m_WalkTablesTried)
        return !m_Walk.empty();
    m_WalkTablesTried = true;
    const TypeTree* tree = m_StoredRoot.GetTree();
    if (tree == nullptr || tree->NodeCount() == 0)
        return false;
    const size_t count = tree->NodeCount();
    // The open chain and the parents need at most one entry per node: small trees, the
    // common case, keep both on the stack.
    constexpr size_t kLocalNodes = 128;
    int32_t localScratch[2 * kLocalNodes];
    dynamic_array<int32_t> heapScratch(kMemTempAlloc);
    int32_t* scratch = localScratch;
    if (count > kLocalNodes)
    {
        heapScratch.resize_uninitialized(2 * count, true);
        scratch = heapScratch.data();
    }
    m_Walk.resize_uninitialized(count, true);
    if (m_Walk.size() != count || (count > kLocalNodes && heapScratch.size() != 2 * count))
    {
        // The storage could not be had (reported by the memory system): the cursors walk.
        m_Walk.clear();
        return false;
    }
    int32_t* open = scratch;
    size_t openCount = 0;
    int32_t* parents = scratch + count;
    const TypeTreeNode* nodes = tree->Nodes();
    // A node's next sibling is the first later node of its level before any of a lower one:
    // the open nodes form a chain of rising levels, closed by the first node not deeper.
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t level = nodes[i].level;
        while (openCount != 0 && nodes[open[openCount - 1]].level >= level)
        {
            const int32_t closed = open[--openCount];
            m_Walk[static_cast<size_t>(closed)].nextSibling = nodes[closed].level == level ? static_cast<int32_t>(i) : -1;
        }
        // The node a walk reaches this one from (its parent in a well-formed tree).
        parents[i] = openCount == 0 ? -1 : open[openCount - 1];
        open[openCount++] = static_cast<int32_t>(i);
        StoredNodeWalk& walk = m_Walk[i];
        walk.containsArray = nodes[i].isArray != 0;
        walk.positionSerial = 0;
        walk.childPosition = 0;
        walk.minimumSize = kUnknownSize;
        for (uint64_t& size : walk.skipSize)
            size = kUnknownSize;
    }
    for (size_t i = 0; i < openCount; ++i)
        m_Walk[static_cast<size_t>(open[i])].nextSibling = -1;
    m_WalkNodes = m_Walk.data();
    m_WalkTree = tree;
    // Parents come before their children: one backward pass marks every node above an array.
    for (size_t i = count; i-- > 1;)
        if (m_Walk[i].containsArray && parents[i] >= 0)
            m_Walk[static_cast<size_t>(parents[i])].containsArray = true;
    return true;
}

TypeTreeReadTransfer::StoredNodeWalk* TypeTreeReadTransfer::WalkOf(const TypeTreeCursor& node)
{
    if (node.GetTree() == m_WalkTree && m_WalkTree != nullptr)
        return m_WalkNodes + node.GetPosition();
    if (m_WalkTablesTried || !node.IsValid() || node.GetTree() != m_StoredRoot.GetTree() || !EnsureWalkTables())
        return nullptr;
    return m_WalkNodes + node.GetPosition();
}

TypeTreeCursor TypeTreeReadTransfer::NextStoredSibling(const TypeTreeCursor& node)
{
    const StoredNodeWalk* walk = WalkOf(node);
    if (walk == nullptr)
        return node.NextSibling();
    return walk->nextSibling < 0 ? TypeTreeCursor() : TypeTreeCursor(node.GetTree(), walk->nextSibling);
}

TypeTreeCursor TypeTreeReadTransfer::StoredArrayElement(const TypeTreeCursor& arrayNode)
{
    const TypeTreeCursor size = arrayNode.FirstChild();
    return size.IsValid() ? NextStoredSibling(size) : TypeTreeCursor();
}

// The fewest bytes one node's data can take: a lower bound used to refuse counts that
// cannot fit in the bytes left.
uint64_t TypeTreeReadTransfer::MinimumStoredSize(const TypeTreeCursor& node)
{
    if (!node.IsValid())
        return 0;
    const TypeTreeNode& stored = node.Node();
    if (!IsWalkedWhenSkipped(stored))
        return static_cast<uint64_t>(stored.byteSize);
    if (stored.isArray)
        return 4;
    StoredNodeWalk* walk = WalkOf(node);
    if (walk != nullptr && walk->minimumSize != kUnknownSize)
        return walk->minimumSize;
    uint64_t sum = 0;
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid() && sum < kMinimumSizeCap; child = NextStoredSibling(child))
        sum += MinimumStoredSize(child);
    if (walk != nullptr)
        walk->minimumSize = sum;
    return sum;
}

void TypeTreeReadTransfer::ReadBytesAt(uint64_t position, void* buffer, size_t size)
{
    if (size == 0)
        return;
    if (m_Reader.GetCache() == nullptr || m_Reader.IsOutOfBounds())
    {
        std::memset(buffer, 0, size);
        return;
    }
    if (position < m_Reader.GetRangeStart() || position > m_Reader.GetRangeEnd() || size > m_Reader.GetRangeEnd() - position)
    {
        // Reports the corrupted file and stops the reader.
        m_Reader.CheckBounds(position, size);
        std::memset(buffer, 0, size);
        return;
    }
    if (position + size > m_FurthestRead)
        m_FurthestRead = position + size;
    // Fields are mostly read where the last one ended, in the block the reader holds.
    if (m_Reader.ReadHeld(position, buffer, size))
        return;
    const uint64_t current = m_Reader.GetPosition();
    if (position > current)
        m_Reader.Skip(static_cast<size_t>(position - current));
    else if (position < current)
        m_Reader.SetPosition(position);
    // The stored value usually lies in the block the reader holds.
    const int64_t offset = static_cast<int64_t>(position) - m_Reader.GetBlockPosition();
    const uint8_t* begin = m_Reader.GetBlockBegin();
    if (begin != nullptr && offset >= 0 && static_cast<uint64_t>(offset) <= static_cast<uint64_t>(m_Reader.GetBlockEnd() - begin) &&
        size <= static_cast<uint64_t>(m_Reader.GetBlockEnd() - begin) - static_cast<uint64_t>(offset))
    {
        std::memcpy(buffer, begin + offset, size);
        m_Reader.Skip(size);
        return;
    }
    m_Reader.ReadLarge(buffer, size);
}

int32_t TypeTreeReadTransfer::ReadStoredCount(uint64_t position, bool swap)
{
    int32_t count = 0;
    ReadBytesAt(position, &count, sizeof(count));
    return swap ? SwapTransferBytes(count) : count;
}

int32_t TypeTreeReadTransfer::BoundCount(int32_t count, const TypeTreeCursor& element, uint64_t firstPosition)
{
    if (count == 0)
        return 0;
    const uint64_t rangeEnd = m_Reader.GetRangeEnd();
    const uint64_t left = rangeEnd > firstPosition ? rangeEnd - firstPosition : 0;
    uint64_t elementBytes = MinimumStoredSize(element);
    if (elementBytes == 0)
        elementBytes = 1;
    if (count > 0 && static_cast<uint64_t>(count) <= left / elementBytes)
        return count;
    // The elements cannot be there: report the corrupted file as reading them would.
    if (m_Reader.GetCache() != nullptr && !m_Reader.IsOutOfBounds())
        m_Reader.CheckBounds(firstPosition, count < 0 ? left + 1 : static_cast<uint64_t>(count) * elementBytes);
    return 0;
}

void TypeTreeReadTransfer::SkipStoredNode(const TypeTreeCursor& node, uint64_t& position, bool swap)
{
    if (!node.IsValid() || m_Reader.IsOutOfBounds())
        return;
    ++m_SkippedNodes;
    const TypeTreeNode& stored = node.Node();
    if (IsWalkedWhenSkipped(stored))
    {
        if (stored.isArray)
        {
            int32_t count = ReadStoredCount(position, swap);
            position += 4;
            const TypeTreeCursor element = StoredArrayElement(node);
            if (count > 0 && element.IsValid())
            {
                if (HasVariableStride(element.Node()))
                {
                    count = BoundCount(count, element, position);
                    for (int32_t i = 0; i < count && !m_Reader.IsOutOfBounds(); ++i)
                    {
                        const uint64_t before = position;
                        SkipStoredNode(element, position, swap);
                        // An element that takes no bytes reads no count either, so every
                        // later one takes none as well.
                        if (position == before || position > m_Reader.GetRangeEnd())
                            break;
                    }
                }
                else
                    position += static_cast<uint64_t>(count) * static_cast<uint64_t>(element.Node().byteSize);
            }
        }
        else
        {
            // Without arrays below, nothing is read and the size depends on the phase alone.
            StoredNodeWalk* walk = WalkOf(node);
            if (walk != nullptr && !walk->containsArray)
            {
                uint64_t& size = walk->skipSize[position & 3u];
                if (size == kUnknownSize)
                {
                    uint64_t end = position;
                    SkipChildren(node, end, swap);
                    size = end - position;
                }
                position += size;
            }
            else
                SkipChildren(node, position, swap);
        }
    }
    else
        position += static_cast<uint64_t>(stored.byteSize);
    if (HasAnyFlag(stored.metaFlags, kMetaFlagAlignBytes))
        position = AlignTo4(position);
}

void TypeTreeReadTransfer::SkipChildren(const TypeTreeCursor& node, uint64_t& position, bool swap)
{
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid() && !m_Reader.IsOutOfBounds(); child = NextStoredSibling(child))
        SkipStoredNode(child, position, swap);
}

uint64_t TypeTreeReadTransfer::ChildPosition(NodeFrame& frame, const TypeTreeCursor& child)
{
    StoredNodeWalk* walk = WalkOf(child);
    if (walk != nullptr && walk->positionSerial == frame.serial)
        return walk->childPosition;
    // Not reached yet: on from the frontier, each child passed recorded on the way. Without
    // tables every lookup walks from the first child.
    const bool swap = ConvertEndianess();
    TypeTreeCursor at = walk != nullptr ? frame.frontier : frame.node.FirstChild();
    uint64_t position = walk != nullptr ? frame.frontierPosition : frame.dataPosition;
    while (at.IsValid() && at != child)
    {
        SkipStoredNode(at, position, swap);
        at = NextStoredSibling(at);
        if (StoredNodeWalk* passed = WalkOf(at))
        {
            passed->positionSerial = frame.serial;
            passed->childPosition = position;
        }
    }
    if (walk != nullptr)
    {
        frame.frontier = at;
        frame.frontierPosition = position;
    }
    return position;
}

bool TypeTreeReadTransfer::FindStoredChild(NodeFrame& frame, const char* name, TypeTreeCursor& match, uint64_t& position)
{
    // Fields usually come in stored order: the next one is found from the last match on.
    for (TypeTreeCursor child = frame.scanCursor; child.IsValid(); child = NextStoredSibling(child))
    {
        if (SameName(child.FieldName(), name))
        {
            match = child;
            position = ChildPosition(frame, child);
            return true;
        }
    }
    const TypeTreeCursor firstChild = frame.node.FirstChild();
    // The tables do not change while objects are read.
    if (frame.renamesCheckedType != frame.typeName || frame.renamesCheckedTable != m_RenameTable)
    {
        frame.renamesCheckedType = frame.typeName;
        frame.renamesCheckedTable = m_RenameTable;
        frame.typeHasRenames =
            FieldRenamesHaveType(m_RenameTable, frame.typeName) || FieldRenamesHaveType(GetGlobalFieldRenames(), frame.typeName);
    }
    const FieldRenameSet* own = frame.typeHasRenames ? FindFieldRenames(m_RenameTable, frame.typeName, name) : nullptr;
    const FieldRenameSet* global = frame.typeHasRenames ? FindFieldRenames(GetGlobalFieldRenames(), frame.typeName, name) : nullptr;
    // The walk above already covered every child under the plain name.
    if (own == nullptr && global == nullptr && frame.scanCursor == firstChild)
        return false;
    for (TypeTreeCursor child = firstChild; child.IsValid(); child = NextStoredSibling(child))
    {
        const char* storedName = child.FieldName();
        if (SameName(storedName, name) || (own != nullptr && own->Contains(storedName)) ||
            (global != nullptr && global->Contains(storedName)))
        {
            match = child;
            position = ChildPosition(frame, child);
            return true;
        }
    }
    return false;
}

uint64_t TypeTreeReadTransfer::LocateElement(const TypeTreeCursor& element, uint64_t firstPosition)
{
    ArrayFrame* frame = m_ArrayFrames.empty() ? nullptr : &m_ArrayFrames.back();
    const int32_t index = frame != nullptr ? frame->elementIndex : 0;
    uint64_t position = firstPosition;
    if (HasVariableStride(element.Node()))
    {
        int32_t reached = 0;
        if (frame != nullptr && frame->cachedPosition >= 0 && index >= frame->cachedIndex)
        {
            position = static_cast<uint64_t>(frame->cachedPosition);
            reached = frame->cachedIndex;
        }
        const bool swap = ConvertEndianess();
        while (reached < index && !m_Reader.IsOutOfBounds())
        {
            const uint64_t before = position;
            SkipStoredNode(element, position, swap);
            ++reached;
            if (position == before || position > m_Reader.GetRangeEnd())
                break;
        }
        if (frame != nullptr)
        {
            frame->cachedIndex = index;
            frame->cachedPosition = static_cast<int64_t>(position);
        }
    }
    else
        position = firstPosition + static_cast<uint64_t>(index) * static_cast<uint64_t>(element.Node().byteSize);
    if (frame != nullptr && frame->elementIndex < INT32_MAX)
        ++frame->elementIndex;
    return position;
}

int TypeTreeReadTransfer::BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, bool acceptAnyType)
{
    if (conversion != nullptr)
        *conversion = nullptr;
    m_DidReadLastField = false;
    if (name == nullptr)
        name = "";
    if (typeName == nullptr)
        typeName = "";
    if (m_NodeFrames.empty())
    {
        if (!m_StoredRoot.IsValid())
            return kNotStored;
        if (!SameName(name, m_StoredRoot.FieldName()))
            MORIX_LOG_ERROR("name != m_OldBaseType.Name()");
        // The root's stored type is not compared.
        return PushFrame(m_StoredRoot, typeName, m_BasePosition) ? kSameVariable : kNotStored;
    }
    NodeFrame& frame = m_NodeFrames.back();
    TypeTreeCursor match;
    uint64_t position = 0;
    if (!FindStoredChild(frame, name, match, position))
        return kNotStored;
    frame.scanCursor = match;
    frame.scanPosition = position;
    uint64_t dataPosition = position;
    int32_t locatedIndex = -1;
    if (frame.node.Node().isArray && match != frame.node.FirstChild())
    {
        locatedIndex = GetArrayElementIndex();
        dataPosition = LocateElement(match, position);
    }
    if (!PushFrame(match, typeName, dataPosition))
        return kNotStored;
    m_NodeFrames.back().locatedIndex = m_ArrayFrames.empty() ? -1 : locatedIndex;
    const TypeTreeNode& stored = match.Node();
    if (acceptAnyType || SameName(typeName, match.TypeName()))
        return HasVariableStride(stored) ? kSameVariable : kSameFixed;
    if (conversion != nullptr)
        *conversion = FindConversion(match.TypeName(), typeName);
    return kDifferentType;
}

// Stored fields the routine left unread are walked once at the end, as a look-up walks
// them, so that their counts are checked against the bytes there are, and the end of the
// stored layout becomes known. The read then ends after the furthest stored value it looked at
// (padding after the last one is not consumed), whatever order the values were read in.
void TypeTreeReadTransfer::FinishStoredRoot(NodeFrame& root, bool endKnown, uint64_t knownEnd)
{
    m_StoredEnd = endKnown ? knownEnd : 0;
    if (m_Reader.GetCache() == nullptr || m_Reader.IsOutOfBounds())
        return;
    // Reads that went straight through the reader (string bodies) left it after their bytes.
    const uint64_t furthest = m_Reader.GetPosition() > m_FurthestRead ? m_Reader.GetPosition() : m_FurthestRead;
    const TypeTreeNode& stored = root.node.Node();
    if (!endKnown && WalkOf(root.node) != nullptr && !stored.isArray && IsWalkedWhenSkipped(stored))
    {
        const bool swap = ConvertEndianess();
        uint64_t position = root.frontierPosition;
        for (TypeTreeCursor child = root.frontier; child.IsValid() && !m_Reader.IsOutOfBounds(); child = NextStoredSibling(child))
            SkipStoredNode(child, position, swap);
        if (!m_Reader.IsOutOfBounds())
            m_StoredEnd = HasAnyFlag(stored.metaFlags, kMetaFlagAlignBytes) ? AlignTo4(position) : position;
    }
    const uint64_t end = furthest > m_FurthestRead ? furthest : m_FurthestRead;
    const uint64_t current = m_Reader.GetPosition();
    if (!m_Reader.IsOutOfBounds() && end > current && end <= m_Reader.GetRangeEnd())
        m_Reader.Skip(static_cast<size_t>(end - current));
}

void TypeTreeReadTransfer::EndTransfer()
{
    if (m_NodeFrames.empty())
        MORIX_LOG_ERROR("Type tree read: a field was ended without being begun");
    else
        PopFrame();
    m_DidReadLastField = true;
}

// A field read to its end tells its parent where the next sibling starts, so that the
// parent does not walk the field's data again to find it.
void TypeTreeReadTransfer::PopFrame()
{
    NodeFrame& frame = m_NodeFrames.back();
    const TypeTreeNode& stored = frame.node.Node();
    bool known = frame.endKnown;
    uint64_t end = frame.endPosition;
    if (!IsWalkedWhenSkipped(stored))
    {
        known = true;
        end = frame.dataPosition + static_cast<uint64_t>(stored.byteSize);
    }
    else if (!stored.isArray && !frame.frontier.IsValid() && WalkOf(frame.node) != nullptr)
    {
        known = true;
        end = frame.frontierPosition;
    }
    if (known && HasAnyFlag(stored.metaFlags, kMetaFlagAlignBytes))
        end = AlignTo4(end);
    if (m_NodeFrames.size() == 1)
    {
        FinishStoredRoot(frame, known, end);
        m_NodeFrames.pop_back();
        return;
    }
    const TypeTreeCursor node = frame.node;
    const int32_t locatedIndex = frame.locatedIndex;
    m_NodeFrames.pop_back();
    if (!known || m_NodeFrames.empty() || m_Reader.IsOutOfBounds())
        return;
    NodeFrame& parent = m_NodeFrames.back();
    if (parent.node.Node().isArray)
    {
        // An element read to its end: the next one starts there.
        if (locatedIndex >= 0 && !m_ArrayFrames.empty())
        {
            ArrayFrame& array = m_ArrayFrames.back();
            if (array.frameDepth == m_NodeFrames.size() && array.cachedIndex == locatedIndex && locatedIndex < INT32_MAX)
            {
                array.cachedIndex = locatedIndex + 1;
                array.cachedPosition = static_cast<int64_t>(end);
            }
        }
        return;
    }
    if (parent.frontier != node || WalkOf(node) == nullptr)
        return;
    parent.frontier = NextStoredSibling(node);
    parent.frontierPosition = end;
    if (StoredNodeWalk* next = WalkOf(parent.frontier))
    {
        next->positionSerial = parent.serial;
        next->childPosition = end;
    }
}

bool TypeTreeReadTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    // A different stored type is still read as an array.
    if (BeginTransfer(name, typeName, nullptr, false) == kNotStored)
        return false;
    ConversionFunction conversion = nullptr;
    const int sizeResult = BeginTransfer("size", "int", &conversion, false);
    if (sizeResult > 0)
        count = ReadCurrentValue<int32_t>();
    else if (sizeResult < 0 && conversion != nullptr)
        conversion(&count, *this);
    ArrayFrame array{0, -1, INT32_MAX, 0, false, 0, 0};
    if (sizeResult != kNotStored)
    {
        EndTransfer();
        // The elements follow the stored "size"; a count they cannot fill is refused.
        const NodeFrame& arrayFrame = m_NodeFrames.back();
        uint64_t first = arrayFrame.scanPosition;
        SkipStoredNode(arrayFrame.scanCursor, first, ConvertEndianess());
        const int32_t storedCount = count;
        count = BoundCount(count, StoredArrayElement(arrayFrame.node), first);
        // The array's end can be told when its count is the plain int a skip reads first.
        const TypeTreeNode& size = arrayFrame.scanCursor.Node();
        array.countKnown = sizeResult > 0 && count == storedCount && arrayFrame.scanCursor == arrayFrame.node.FirstChild() &&
                           arrayFrame.scanPosition == arrayFrame.dataPosition && size.byteSize == 4 && !IsWalkedWhenSkipped(size) &&
                           !HasAnyFlag(size.metaFlags, kMetaFlagAlignBytes);
        array.count = count;
        array.firstPosition = first;
    }
    array.frameDepth = m_NodeFrames.size();
    const size_t before = m_ArrayFrames.size();
    m_ArrayFrames.push_back(array);
    if (m_ArrayFrames.size() == before)
    {
        count = 0;
        EndTransfer();
        return false;
    }
    return true;
}

void TypeTreeReadTransfer::EndArrayTransfer()
{
    if (!m_ArrayFrames.empty())
    {
        // The array's end, where a skip would leave it: after the last element.
        const ArrayFrame array = m_ArrayFrames.back();
        m_ArrayFrames.pop_back();
        if (array.countKnown && m_NodeFrames.size() == array.frameDepth && !m_Reader.IsOutOfBounds())
        {
            NodeFrame& frame = m_NodeFrames.back();
            const TypeTreeCursor element = StoredArrayElement(frame.node);
            if (array.count <= 0 || !element.IsValid())
            {
                frame.endKnown = true;
                frame.endPosition = array.firstPosition;
            }
            else if (!HasVariableStride(element.Node()))
            {
                frame.endKnown = true;
                frame.endPosition =
                    array.firstPosition + static_cast<uint64_t>(array.count) * static_cast<uint64_t>(element.Node().byteSize);
            }
            else if (array.cachedIndex == array.count && array.cachedPosition >= 0)
            {
                frame.endKnown = true;
                frame.endPosition = static_cast<uint64_t>(array.cachedPosition);
            }
        }
    }
    EndTransfer();
}

void TypeTreeReadTransfer::SetArrayElementIndex(int32_t index)
{
    if (!m_ArrayFrames.empty())
        m_ArrayFrames.back().elementIndex = index < 0 ? 0 : index;
}

int32_t TypeTreeReadTransfer::GetArrayElementIndex() const { return m_ArrayFrames.empty() ? 0 : m_ArrayFrames.back().elementIndex; }

void TypeTreeReadTransfer::MoveToFixedElement(uint64_t firstPosition, int32_t elementSize, int32_t index)
{
    if (m_NodeFrames.empty())
        return;
    NodeFrame& frame = m_NodeFrames.back();
    const uint64_t stride = elementSize > 0 ? static_cast<uint64_t>(elementSize) : 0;
    frame.dataPosition = firstPosition + static_cast<uint64_t>(index) * stride;
    frame.scanPosition = frame.dataPosition;
    frame.scanCursor = frame.node.FirstChild();
    StartFrameWalk(frame);
    SetArrayElementIndex(index + 1);
}

void TypeTreeReadTransfer::SetVersion(int version)
{
    if (!m_NodeFrames.empty())
        m_NodeFrames.back().expectedVersion = version;
}

bool TypeTreeReadTransfer::IsCurrentVersion() const
{
    const NodeFrame* frame = Top();
    return frame != nullptr && frame->node.Node().version == frame->expectedVersion;
}

bool TypeTreeReadTransfer::IsStoredVersion(int version) const
{
    const NodeFrame* frame = Top();
    return frame != nullptr && frame->node.Node().version == version;
}

bool TypeTreeReadTransfer::IsStoredVersionAtMost(int version) const
{
    const NodeFrame* frame = Top();
    return frame != nullptr && frame->node.Node().version <= version;
}

void TypeTreeReadTransfer::SetCurrentTypeName(const char* typeName)
{
    if (m_NodeFrames.empty())
        return;
    NodeFrame& frame = m_NodeFrames.back();
    frame.typeName = typeName != nullptr ? typeName : "";
    // A new name is asked about the renames again, wherever its characters lie.
    frame.renamesCheckedType = nullptr;
}

const char* TypeTreeReadTransfer::GetCurrentTypeName() const
{
    const NodeFrame* frame = Top();
    return frame != nullptr ? frame->typeName : "";
}

const char* TypeTreeReadTransfer::GetReferenceFieldName() const
{
    const NodeFrame* frame = Top();
    if (frame == nullptr)
        return nullptr;
    const TypeTreeCursor node = frame->node;
    // An element is the "data" after an array node's "size"; the array node is the first child
    // of the field that holds it.
    const int32_t position = node.GetPosition();
    const TypeTree* tree = node.GetTree();
    if (tree != nullptr && position >= 3)
    {
        const TypeTreeNode* nodes = tree->Nodes();
        const TypeTreeNode& array = nodes[position - 2];
        if (array.isArray && array.level + 1 == nodes[position].level && nodes[position - 1].level == nodes[position].level &&
            nodes[position - 3].level + 1 == array.level)
            return TypeTreeCursor(tree, position - 3).FieldName();
    }
    return node.FieldName();
}

TypeTreeCursor TypeTreeReadTransfer::GetCurrentStoredNode() const
{
    const NodeFrame* frame = Top();
    return frame != nullptr ? frame->node : TypeTreeCursor();
}

uint64_t TypeTreeReadTransfer::GetCurrentDataPosition() const
{
    const NodeFrame* frame = Top();
    return frame != nullptr ? frame->dataPosition : m_BasePosition;
}

void TypeTreeReadTransfer::ReadCurrentBytes(void* buffer, size_t size)
{
    if (m_NodeFrames.empty())
    {
        std::memset(buffer, 0, size);
        return;
    }
    ReadBytesAt(m_NodeFrames.back().dataPosition, buffer, size);
}

void TypeTreeReadTransfer::TransferString(String& data, const char* name, TransferMetaFlags metaFlags)
{
    TransferWithTypeString(data, name, "string", metaFlags);
}

void TypeTreeReadTransfer::TransferStringBody(String& data) { TypeTreeReadString(*this, data); }

void TypeTreeReadTransfer::TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags)
{
    size = 0;
    if (BeginTransfer(name, "TypelessData", nullptr, true) == kNotStored)
        return;
    ConversionFunction conversion = nullptr;
    int32_t count = 0;
    const int sizeResult = BeginTransfer("size", "int", &conversion, false);
    if (sizeResult > 0)
        count = ReadCurrentValue<int32_t>();
    else if (sizeResult < 0 && conversion != nullptr)
        conversion(&count, *this);
    uint64_t bytesPosition = GetCurrentDataPosition();
    if (sizeResult != kNotStored)
    {
        EndTransfer();
        const NodeFrame& frame = m_NodeFrames.back();
        bytesPosition = frame.scanPosition;
        SkipStoredNode(frame.scanCursor, bytesPosition, ConvertEndianess());
        count = BoundCount(count, TypeTreeCursor(), bytesPosition);
    }
    else
        count = 0;
    m_TypelessPosition = bytesPosition;
    EndTransfer();
    size = count;
}

void TypeTreeReadTransfer::TransferTypelessData(uint32_t size, void* buffer)
{
    if (size == 0 || buffer == nullptr)
        return;
    ReadBytesAt(m_TypelessPosition, buffer, size);
}

void TypeTreeReadTransfer::TransferStreamingInfo(int32_t, const char* name, StreamingInfo& info, void*, uint32_t)
{
    if (BeginTransfer(name, "StreamingInfo", nullptr, true) == kNotStored)
        return;
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}

uint64_t ReadObjectWithTypeTree(Object& object, CacheReaderBase& cache, uint64_t position, uint64_t size, const TypeTreeCursor& storedRoot,
                                TransferOptionFlags flags, bool* outOfBounds, ResourceImage* const* resourceImages, uint64_t* storedBytes)
{
    TypeTreeReadTransfer transfer(storedRoot, position, size, flags, object.GetMemoryLabel());
    BlockCacheReader& reader = transfer.GetCacheReader();
    if (resourceImages != nullptr)
        reader.SetResourceImages(resourceImages[0], resourceImages[1], resourceImages[2]);
    reader.InitRead(cache, position, size);
    object.VirtualTransfer(transfer);
    const uint64_t end = reader.EndReading();
    if (outOfBounds != nullptr)
        *outOfBounds = reader.IsOutOfBounds();
    if (storedBytes != nullptr)
        *storedBytes = transfer.GetStoredEnd() > position ? transfer.GetStoredEnd() - position : 0;
    return end >= position ? end - position : 0;
}

bool StoredLayoutEqualsCurrent(Object& object, const TypeTreeCursor& storedRoot, TransferOptionFlags buildFlags)
{
    if (!storedRoot.IsValid())
        return false;
    TypeTree current(kMemTypeTree);
    GenerateTypeTree(object, current, buildFlags);
    return TypeTreeEqual(current.Root(), storedRoot);
}
} // namespace morix
