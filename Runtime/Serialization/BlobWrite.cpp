#include "Runtime/Serialization/BlobWrite.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
// Every field's store rounds its cursor up: alignments are powers of two but for odd callers,
// and a division there took half the time of a whole blob's write.
uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    if (alignment <= 1)
        return value;
    if ((alignment & (alignment - 1)) == 0)
        return (value + alignment - 1) & ~(alignment - 1);
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

bool BlobPlatformUses64BitOffsets(int32_t targetPlatform)
{
    return targetPlatform == kBlobTargetRunningPlayer || targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25;
}

BlobWrite::BlobWrite(dynamic_array<uint8_t>& output, TransferOptionFlags flags, int32_t targetPlatform)
    : TransferBase(flags, nullptr)
    , m_Output(output)
    , m_TargetPlatform(targetPlatform)
    , m_Use64BitOffsets(BlobPlatformUses64BitOffsets(targetPlatform))
    , m_SwapBytes((flags & kTransferOptionSwapEndianess) != 0)
    , m_Contexts(kMemTempAlloc)
    , m_OffsetPositions(kMemTempAlloc)
{
    // The open structures of any blob the engine builds fit: one allocation, not one a level.
    m_Contexts.reserve(16);
}

void BlobWrite::Push(size_t size, const void* source, size_t alignment, bool zeroFill)
{
    const size_t before = m_Output.size();
    const uint64_t position = RoundUp(before, alignment);
    m_Contexts.push_back(Context{position, 0, source, size});
    if (zeroFill)
        m_Output.resize(static_cast<size_t>(position + size));
    else
    {
        m_Output.resize_uninitialized(static_cast<size_t>(position + size));
        if (m_Output.size() == position + size)
            std::memset(m_Output.data() + before, 0, static_cast<size_t>(position - before));
    }
    if (m_Output.size() != position + size)
    {
        // The storage could not grow (reported by the memory system): the structure is empty,
        // so every store into it is refused rather than written past the blob.
        m_Contexts.back().size = 0;
        m_Contexts.back().start = m_Output.size();
    }
    m_PushNext = false;
}

void BlobWrite::Pop()
{
    if (m_Contexts.empty())
    {
        MORIX_LOG_ERROR("BlobWrite::Pop without an open structure");
        return;
    }
    m_Contexts.pop_back();
}

uint64_t BlobWrite::RoundUpToOddAlignment(uint64_t value, uint64_t alignment) { return RoundUp(value, alignment); }

bool BlobWrite::RefuseStore(size_t size)
{
    if (m_Contexts.empty())
    {
        MORIX_LOG_ERROR("BlobWrite: a value of %zu bytes was transferred outside any structure", size);
        return false;
    }
    Context& top = m_Contexts.back();
    // A routine that writes more than its structure holds would overwrite the blocks appended
    // after it.
    MORIX_LOG_ERROR("BlobWrite: a value of %zu bytes at %llu runs past its structure of %llu bytes at %llu", size,
                    static_cast<unsigned long long>(top.cursor), static_cast<unsigned long long>(top.size),
                    static_cast<unsigned long long>(top.start));
    top.cursor += size;
    return false;
}

void BlobWrite::WriteOffsetValue(uint64_t position, int64_t value)
{
    const size_t width = m_Use64BitOffsets ? 8 : 4;
    if (position > m_Output.size() || width > m_Output.size() - position)
    {
        MORIX_LOG_ERROR("BlobWrite: an offset at %llu lies outside the blob of %zu bytes", static_cast<unsigned long long>(position),
                        m_Output.size());
        return;
    }
    uint8_t* where = m_Output.data() + position;
    if (m_Use64BitOffsets)
    {
        const int64_t stored = m_SwapBytes ? SwapTransferBytes(value) : value;
        std::memcpy(where, &stored, 8);
    }
    else
    {
        const int32_t narrow = static_cast<int32_t>(value);
        const int32_t stored = m_SwapBytes ? SwapTransferBytes(narrow) : narrow;
        std::memcpy(where, &stored, 4);
    }
}

void BlobWrite::WriteOffsetPtr(bool nonNull, BlobOffsetPtrRecord* record, size_t targetAlignment)
{
    m_PushNext = nonNull;
    if (m_Contexts.empty())
    {
        MORIX_LOG_ERROR("BlobWrite: an offset was transferred outside any structure");
        m_PushNext = false;
        if (record != nullptr)
            *record = BlobOffsetPtrRecord{kNullOffsetPtrRecordValue, kNullOffsetPtrRecordValue, kNullOffsetPtrRecordValue};
        return;
    }
    const uint64_t blobLength = m_Output.size();
    const uint64_t targetPosition = RoundUp(blobLength, targetAlignment);
    Context& top = m_Contexts.back();
    const uint64_t fieldPosition = top.start + top.cursor;
    const size_t width = m_Use64BitOffsets ? 8 : 4;
    const int64_t value = nonNull ? static_cast<int64_t>(targetPosition) - static_cast<int64_t>(fieldPosition) : 0;
    if (top.cursor + width > top.size)
    {
        MORIX_LOG_ERROR("BlobWrite: an offset at %llu runs past its structure of %llu bytes at %llu",
                        static_cast<unsigned long long>(top.cursor), static_cast<unsigned long long>(top.size),
                        static_cast<unsigned long long>(top.start));
        // The target is still placed, so the transfer stays balanced, but nothing points to it.
        top.cursor += width;
        if (record != nullptr)
            *record = BlobOffsetPtrRecord{kNullOffsetPtrRecordValue, kNullOffsetPtrRecordValue, kNullOffsetPtrRecordValue};
        return;
    }
    WriteOffsetValue(fieldPosition, value);
    if (nonNull && m_ReduceCopy)
        m_OffsetPositions.push_back(fieldPosition);
    if (record != nullptr)
    {
        *record = nonNull ? BlobOffsetPtrRecord{fieldPosition, targetPosition, blobLength}
                          : BlobOffsetPtrRecord{kNullOffsetPtrRecordValue, kNullOffsetPtrRecordValue, kNullOffsetPtrRecordValue};
    }
    top.cursor += width;
}

void BlobWrite::ReduceCopy(const BlobOffsetPtrRecord& record, size_t alignment)
{
    if (!m_ReduceCopy || record.fieldPosition == kNullOffsetPtrRecordValue)
        return;
    const uint64_t start = record.targetPosition;
    const uint64_t end = m_Output.size();
    if (start >= end)
        return;
    const uint64_t length = end - start;
    for (uint64_t position : m_OffsetPositions)
    {
        if (position >= start && position < end)
            return;
    }
    const uint64_t step = std::max<uint64_t>(alignment, 1);
    for (uint64_t candidate = 0; candidate + length <= start; candidate += step)
    {
        // Open structures are still being written: their bytes may change after this test.
        bool overlapsOpen = false;
        for (const Context& context : m_Contexts)
        {
            if (candidate < context.start + context.size && context.start < candidate + length)
            {
                overlapsOpen = true;
                break;
            }
        }
        if (overlapsOpen || std::memcmp(m_Output.data() + candidate, m_Output.data() + start, length) != 0)
            continue;
        WriteOffsetValue(record.fieldPosition, static_cast<int64_t>(candidate) - static_cast<int64_t>(record.fieldPosition));
        m_Output.resize(static_cast<size_t>(record.blobLength));
        return;
    }
}

void* CopyBlobToAllocator(dynamic_array<uint8_t>& output, BlobAllocator& allocator, size_t* size)
{
    if (size != nullptr)
        *size = 0;
    void* block = allocator.Allocate(output.size(), 16);
    if (block == nullptr)
    {
        MORIX_LOG_ERROR("BlobWrite: the allocator gave no block for a blob of %zu bytes", output.size());
        output.ReleaseStorage();
        return nullptr;
    }
    if (!output.empty())
        std::memcpy(block, output.data(), output.size());
    if (size != nullptr)
        *size = output.size();
    output.ReleaseStorage();
    return block;
}

void BlobWrite::ReportArrayWithoutStorage(uint32_t count)
{
    MORIX_LOG_ERROR("BlobWrite: an array of %u elements has no element storage; its pointer is written as null", count);
}
} // namespace morix
