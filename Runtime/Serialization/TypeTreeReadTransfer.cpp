#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <climits>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Strings/StringTypeTreeRead.h"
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
    if (IsInCommonStringTable(a) && IsInCommonStringTable(b))
        return false;
    return std::strcmp(a, b) == 0;
}

// A node whose data has no fixed stride: its elements are located by skipping.
bool HasVariableStride(const TypeTreeNode& node) { return node.byteSize < 0 || HasAnyFlag(node.metaFlags, kAlignFlags); }

// A node whose size is found by walking its children (or its array count). Any negative
// size counts, so a damaged size never moves a position backwards.
bool IsWalkedWhenSkipped(const TypeTreeNode& node) { return node.byteSize < 0 || HasAnyFlag(node.metaFlags, kMetaFlagAnyChildAligns); }

TypeTreeCursor ArrayElementNode(const TypeTreeCursor& arrayNode)
{
    const TypeTreeCursor size = arrayNode.FirstChild();
    return size.IsValid() ? size.NextSibling() : TypeTreeCursor();
}

// The fewest bytes one node's data can take: a lower bound used to refuse counts that
// cannot fit in the bytes left.
uint64_t MinimumStoredSize(const TypeTreeCursor& node)
{
    if (!node.IsValid())
        return 0;
    const TypeTreeNode& stored = node.Node();
    if (!IsWalkedWhenSkipped(stored))
        return static_cast<uint64_t>(stored.byteSize);
    if (stored.isArray)
        return 4;
    uint64_t sum = 0;
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid() && sum < (uint64_t(1) << 32); child = child.NextSibling())
        sum += MinimumStoredSize(child);
    return sum;
}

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
{
    m_NodeFrames.reserve(64);
    m_ArrayFrames.reserve(64);
}

TypeTreeReadTransfer::~TypeTreeReadTransfer() = default;

bool TypeTreeReadTransfer::PushFrame(const TypeTreeCursor& node, const char* typeName, uint64_t position)
{
    const size_t before = m_NodeFrames.size();
    m_NodeFrames.push_back(NodeFrame{node, typeName != nullptr ? typeName : "", position, 1, node.FirstChild(), position});
    return m_NodeFrames.size() != before;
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
    const TypeTreeNode& stored = node.Node();
    if (IsWalkedWhenSkipped(stored))
    {
        if (stored.isArray)
        {
            int32_t count = ReadStoredCount(position, swap);
            position += 4;
            const TypeTreeCursor element = ArrayElementNode(node);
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
            for (TypeTreeCursor child = node.FirstChild(); child.IsValid() && !m_Reader.IsOutOfBounds(); child = child.NextSibling())
                SkipStoredNode(child, position, swap);
        }
    }
    else
        position += static_cast<uint64_t>(stored.byteSize);
    if (HasAnyFlag(stored.metaFlags, kMetaFlagAlignBytes))
        position = AlignTo4(position);
}

bool TypeTreeReadTransfer::FindStoredChild(NodeFrame& frame, const char* name, TypeTreeCursor& match, uint64_t& position)
{
    const bool swap = ConvertEndianess();
    // Fields usually come in stored order: the next one is found from the last match on.
    if (frame.scanCursor.IsValid())
    {
        uint64_t scan = frame.scanPosition;
        for (TypeTreeCursor child = frame.scanCursor; child.IsValid(); child = child.NextSibling())
        {
            if (SameName(child.FieldName(), name))
            {
                match = child;
                position = scan;
                return true;
            }
            SkipStoredNode(child, scan, swap);
        }
    }
    const TypeTreeCursor firstChild = frame.node.FirstChild();
    const FieldRenameSet* own = FindFieldRenames(m_RenameTable, frame.typeName, name);
    const FieldRenameSet* global = FindFieldRenames(GetGlobalFieldRenames(), frame.typeName, name);
    // The walk above already covered every child under the plain name.
    if (own == nullptr && global == nullptr && frame.scanCursor == firstChild && frame.scanPosition == frame.dataPosition)
        return false;
    uint64_t scan = frame.dataPosition;
    for (TypeTreeCursor child = firstChild; child.IsValid(); child = child.NextSibling())
    {
        const char* storedName = child.FieldName();
        if (SameName(storedName, name) || (own != nullptr && own->Contains(storedName)) ||
            (global != nullptr && global->Contains(storedName)))
        {
            match = child;
            position = scan;
            return true;
        }
        SkipStoredNode(child, scan, swap);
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
    if (frame.node.Node().isArray && match != frame.node.FirstChild())
        dataPosition = LocateElement(match, position);
    if (!PushFrame(match, typeName, dataPosition))
        return kNotStored;
    const TypeTreeNode& stored = match.Node();
    if (acceptAnyType || SameName(typeName, match.TypeName()))
        return HasVariableStride(stored) ? kSameVariable : kSameFixed;
    if (conversion != nullptr)
        *conversion = FindConversion(match.TypeName(), typeName);
    return kDifferentType;
}

void TypeTreeReadTransfer::EndTransfer()
{
    if (m_NodeFrames.empty())
        MORIX_LOG_ERROR("Type tree read: a field was ended without being begun");
    else
        m_NodeFrames.pop_back();
    m_DidReadLastField = true;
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
    if (sizeResult != kNotStored)
    {
        EndTransfer();
        // The elements follow the stored "size"; a count they cannot fill is refused.
        const NodeFrame& arrayFrame = m_NodeFrames.back();
        uint64_t first = arrayFrame.scanPosition;
        SkipStoredNode(arrayFrame.scanCursor, first, ConvertEndianess());
        count = BoundCount(count, ArrayElementNode(arrayFrame.node), first);
    }
    const size_t before = m_ArrayFrames.size();
    m_ArrayFrames.push_back(ArrayFrame{0, -1, INT32_MAX});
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
        m_ArrayFrames.pop_back();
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
    if (!m_NodeFrames.empty())
        m_NodeFrames.back().typeName = typeName != nullptr ? typeName : "";
}

const char* TypeTreeReadTransfer::GetCurrentTypeName() const
{
    const NodeFrame* frame = Top();
    return frame != nullptr ? frame->typeName : "";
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
                                TransferOptionFlags flags, bool* outOfBounds, ResourceImage* const* resourceImages)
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
