/*
 * Serialises profiler events into binary records, packed one after another into blocks. Most write
 * methods open a RecordScope, which locks a shared writer, makes sure the current block has room
 * for the whole reserve, and unlocks when it ends; its Put calls copy the fields and advance
 * m_Cursor. OpenBlock writes a block's header, and CloseBlock completes the size and footer before
 * handing the block to ReleaseBlock. When no block can be had, the record is dropped and the
 * writer carries on without one, trying again at the next record.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerBlockWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Diagnostics/Profiler/ProfilerSampler.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSpinLock.h"

namespace morix
{
namespace
{
// Reserves above this cannot be had from any pool; such records are dropped at once.
constexpr uint64_t kLargestReserve = 0xFFFFFFFFu - kProfilerBlockOverhead;

// Uses memcpy because a footer starts wherever the records end, at any alignment.
void StoreWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

uint32_t TextLength(const char* text) { return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0; }

// Turns a reserve that is too large into 0, which RecordScope takes as "write nothing". The bound
// also keeps OpenBlock's addition of the overhead from wrapping.
uint32_t ClampReserve(uint64_t reserve) { return reserve > kLargestReserve ? 0 : static_cast<uint32_t>(reserve); }
} // namespace

ProfilerBlockWriter::ProfilerBlockWriter() = default;

ProfilerBlockWriter::~ProfilerBlockWriter() = default;

// ---- Blocks

void ProfilerBlockWriter::OpenBlock(uint32_t minimum)
{
    if (m_CurrentBlock != nullptr && m_PayloadStart <= m_Cursor && m_Cursor <= m_Limit)
        CloseBlock();
    m_CurrentBlock = nullptr;
    // Cleared before the acquire, so that a failure leaves the writer plainly without a block.
    m_Cursor = m_Limit = m_PayloadStart = nullptr;
    // The overhead covers header and footer: a reserve of 20 asks for 48 bytes, and 48 - 20 - 8
    // leaves exactly 20 for records.
    ProfilerBlock* block = AcquireBlock(minimum + kProfilerBlockOverhead);
    if (block == nullptr)
        return;
    m_CurrentBlock = block;
    uint8_t* data = block->data;
    // The limit stops short of the footer, so CloseBlock has room for it even when the records
    // fill the block.
    m_Limit = data + block->GetCapacity() - kProfilerBlockFooterSize;
    StoreWord(data, kProfilerBlockHeadMagic);
    StoreWord(data + 4, m_BlockCounter);
    std::memcpy(data + 8, &m_ThreadId, sizeof m_ThreadId);
    // Placeholder; the payload size is known only when CloseBlock fills it in.
    StoreWord(data + 16, 0);
    m_PayloadStart = m_Cursor = data + kProfilerBlockHeaderSize;
}

void ProfilerBlockWriter::CloseBlock()
{
    if (m_CurrentBlock == nullptr || m_Cursor < m_PayloadStart || m_Cursor > m_Limit)
        return;
    ProfilerBlock* block = m_CurrentBlock;
    StoreWord(block->data + 16, static_cast<uint32_t>(m_Cursor - m_PayloadStart));
    // Raised between header and footer: block 4 carries 4 in its header and 5 in its footer, and
    // the next block opens with 5.
    ++m_BlockCounter;
    StoreWord(m_Cursor, m_BlockCounter);
    StoreWord(m_Cursor + 4, kProfilerBlockTailMagic);
    m_Cursor += kProfilerBlockFooterSize;
    block->used = static_cast<uint32_t>(m_Cursor - block->data);
    m_CurrentBlock = nullptr;
    m_Cursor = m_Limit = m_PayloadStart = nullptr;
    // Comes last, when the writer no longer points into the block, because the receiver of the
    // block may pass it on or recycle it.
    ReleaseBlock(block);
}

void ProfilerBlockWriter::CloseBlockIfUsed()
{
    if (HasRecords())
        CloseBlock();
}

void ProfilerBlockWriter::CloseBlockIfUsedLocked()
{
    // Read once, so that the unlock matches the lock.
    const bool shared = IsShared();
    if (shared)
        LockProfilerSpinLock(m_SpinLock);
    CloseBlockIfUsed();
    if (shared)
        UnlockProfilerSpinLock(m_SpinLock);
}

// ---- The write protocol

ProfilerBlockWriter::RecordScope::RecordScope(ProfilerBlockWriter& writer, uint32_t reserve)
    : m_Writer(writer)
    , m_Place(nullptr)
    , m_Locked(writer.IsShared())
{
    // Locks even for a reserve of 0, since the destructor unlocks by m_Locked alone.
    if (m_Locked)
        LockProfilerSpinLock(writer.m_SpinLock);
    if (reserve == 0)
        return;
    if (writer.m_CurrentBlock == nullptr || static_cast<size_t>(writer.m_Limit - writer.m_Cursor) < reserve)
        writer.OpenBlock(reserve);
    // Checked again because OpenBlock may have failed. A null m_Place turns each Put of this
    // record into a no-op, so a record is never begun without its full reserve.
    if (writer.m_CurrentBlock != nullptr && static_cast<size_t>(writer.m_Limit - writer.m_Cursor) >= reserve)
        m_Place = writer.m_Cursor;
}

ProfilerBlockWriter::RecordScope::~RecordScope()
{
    if (m_Locked)
        UnlockProfilerSpinLock(m_Writer.m_SpinLock);
}

// Has no bounds check: the reserve given to the scope must cover the sum of the record's Puts. A
// size of 0 returns early, which lets callers pass a null pointer for an empty text or array.
void ProfilerBlockWriter::RecordScope::Put(const void* bytes, size_t size)
{
    if (m_Place == nullptr || size == 0)
        return;
    std::memcpy(m_Writer.m_Cursor, bytes, size);
    m_Writer.m_Cursor += size;
}

// Copies a value that may span blocks, so its length is not part of the scope's reserve. With 30
// bytes free, a value of 100 puts 30 here, then OpenBlock closes this block and the other 70 go
// into the next, or into several if that is small.
void ProfilerBlockWriter::RecordScope::PutSplit(const void* bytes, uint32_t length)
{
    if (m_Place == nullptr)
        return;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    uint32_t remaining = length;
    while (remaining > 0)
    {
        if (m_Writer.m_CurrentBlock == nullptr || static_cast<size_t>(m_Writer.m_Limit - m_Writer.m_Cursor) < 4)
        {
            m_Writer.OpenBlock(4);
            if (m_Writer.m_CurrentBlock == nullptr)
                return;
        }
        const uint32_t piece = std::min<uint32_t>(remaining, static_cast<uint32_t>(m_Writer.m_Limit - m_Writer.m_Cursor));
        std::memcpy(m_Writer.m_Cursor, from, piece);
        m_Writer.m_Cursor += piece;
        from += piece;
        remaining -= piece;
    }
}

// ---- Records

void ProfilerBlockWriter::WriteSampleRecord(ProfilerRecordKind kind, uint32_t markerId, uint64_t time)
{
    // The fields take 2 + 1 + 4 + 8 = 15 bytes. The reserve is only an upper bound; the cursor
    // moves by what is written, so no gap follows.
    RecordScope record(*this, 20);
    record.Put(kind);
    record.Put<uint8_t>(0);
    record.Put(markerId);
    record.Put(time);
}

void ProfilerBlockWriter::WriteSampleFlaggedRecord(ProfilerRecordKind kind, uint32_t markerId, uint64_t time)
{
    RecordScope record(*this, 20);
    record.Put(kind);
    // This byte is the sole difference from WriteSampleRecord, which puts 0 here.
    record.Put<uint8_t>(1);
    record.Put(markerId);
    record.Put(time);
}

void ProfilerBlockWriter::WriteSampleWithValueRecord(ProfilerRecordKind kind, uint32_t markerId, uint64_t time, uint32_t value)
{
    RecordScope record(*this, 24);
    record.Put(kind);
    record.Put<uint8_t>(0);
    record.Put(markerId);
    record.Put(time);
    record.Put(value);
}

// Writes the sample and the number of metadata values, not the values themselves. The result tells
// the caller whether the sample was placed, and so whether values may follow it.
bool ProfilerBlockWriter::WriteSampleWithMetadataRecord(ProfilerRecordKind kind, uint32_t markerId, uint64_t time, uint8_t count)
{
    RecordScope record(*this, 24);
    record.Put(kind);
    record.Put<uint8_t>(0);
    record.Put(markerId);
    record.Put(time);
    record.Put(count);
    return record.Place() != nullptr;
}

// Metadata values start with a one-byte type instead of a record kind, so a reader can place them
// only by the count in the sample before them.
void ProfilerBlockWriter::WriteMetadataInt32(uint8_t type, int32_t value)
{
    RecordScope record(*this, 8);
    record.Put(type);
    record.Put(value);
}

void ProfilerBlockWriter::WriteMetadataInt64(uint8_t type, int64_t value)
{
    RecordScope record(*this, 12);
    record.Put(type);
    record.Put(value);
}

void ProfilerBlockWriter::WriteMetadataFloat(float value)
{
    RecordScope record(*this, 8);
    record.Put<uint8_t>(kMetaFloat);
    record.Put(value);
}

void ProfilerBlockWriter::WriteMetadataDouble(double value)
{
    RecordScope record(*this, 12);
    record.Put<uint8_t>(kMetaDouble);
    record.Put(value);
}

void ProfilerBlockWriter::WriteMetadataBytes(uint8_t type, const void* bytes, uint32_t length)
{
    // Reserves just the type byte and the 4-byte length, which must stay together; PutSplit finds
    // room for the bytes. If these 5 bytes get no place, PutSplit writes nothing either.
    RecordScope record(*this, 5);
    record.Put(type);
    record.Put(length);
    record.PutSplit(bytes, length);
}

void ProfilerBlockWriter::WriteProfilerState(bool enabled, uint64_t time, uint32_t frameIndex)
{
    RecordScope record(*this, 28);
    record.Put<uint16_t>(kProfilerState);
    record.Put<uint32_t>(enabled ? 1 : 0);
    record.Put(time);
    record.Put(frameIndex);
}

void ProfilerBlockWriter::WriteMarkerInfo(const ProfilerSampler& marker)
{
    uint64_t reserve = 20 + uint64_t(marker.name.length());
    uint32_t descriptorCount = 0;
    // A first pass over the list measures it, because the record must lie whole in one block. A
    // marker "Update" with one descriptor "Size" reserves 20 + 6 + 4 + 8 = 38 bytes.
    for (const ProfilerMetadataDescriptor* descriptor = marker.metadata; descriptor != nullptr; descriptor = descriptor->next)
    {
        reserve += descriptor->name.length() + 8;
        ++descriptorCount;
    }
    // The count is one byte: descriptors past 255 are not described.
    descriptorCount = std::min<uint32_t>(descriptorCount, 255);
    RecordScope record(*this, ClampReserve(reserve));
    record.Put<uint16_t>(kMarkerInfo);
    record.Put(marker.GetId());
    record.Put(marker.GetFlags());
    record.Put(marker.group);
    record.Put(static_cast<uint32_t>(marker.name.length()));
    record.Put(marker.name.c_str(), marker.name.length());
    record.Put(static_cast<uint8_t>(descriptorCount));
    const ProfilerMetadataDescriptor* descriptor = marker.metadata;
    // Bounded by the clamped count rather than the list's end, so the entries match the count byte
    // just written.
    for (uint32_t i = 0; i < descriptorCount; ++i, descriptor = descriptor->next)
    {
        record.Put(descriptor->type);
        record.Put(static_cast<uint32_t>(descriptor->name.length()));
        record.Put(descriptor->name.c_str(), descriptor->name.length());
    }
}

// Texts are stored as length and characters with no terminator. A null group becomes length 0, and
// with the name "Main" the record takes 22 + 0 + 4 = 26 of the 28 bytes reserved.
void ProfilerBlockWriter::WriteThreadInfo(uint64_t threadId, uint32_t flags, const char* group, const char* name)
{
    const uint32_t groupLength = TextLength(group);
    const uint32_t nameLength = TextLength(name);
    RecordScope record(*this, ClampReserve(24 + uint64_t(groupLength) + nameLength));
    record.Put<uint16_t>(kThreadInfo);
    record.Put(threadId);
    record.Put(flags);
    record.Put(groupLength);
    record.Put(group, groupLength);
    record.Put(nameLength);
    record.Put(name, nameLength);
}

void ProfilerBlockWriter::WriteValueList(uint32_t value, const uint64_t* values, uint8_t count)
{
    // Cannot overflow: with the largest count, 255, the reserve is 2,052 bytes.
    RecordScope record(*this, 12 + 8u * count);
    record.Put<uint16_t>(kValueList);
    record.Put(value);
    record.Put(count);
    record.Put(values, sizeof(uint64_t) * count);
}

void ProfilerBlockWriter::WriteWordArray(const uint32_t* words, uint32_t count)
{
    // Computed in 64 bits: a count of 0x40000000 would wrap to a tiny reserve in 32 bits, but here
    // it exceeds the bound and the record is dropped.
    RecordScope record(*this, ClampReserve(8 + 4 * uint64_t(count)));
    record.Put<uint16_t>(kWordArray);
    record.Put(count);
    record.Put(words, sizeof(uint32_t) * size_t(count));
}

// Elements are 64, 44 and 28 bytes, yet their sizes are stored in 32-bit words: three elements of
// the second array are 132 bytes and are written as 33. Only the last array's size is in bytes.
void ProfilerBlockWriter::WriteFourArrays(const void* first, uint32_t firstCount, const void* second, uint32_t secondCount,
                                          const void* third, uint32_t thirdCount, const void* bytes, uint32_t byteCount)
{
    const uint64_t firstBytes = 64 * uint64_t(firstCount);
    const uint64_t secondBytes = 44 * uint64_t(secondCount);
    const uint64_t thirdBytes = 28 * uint64_t(thirdCount);
    const uint64_t reserve = 20 + firstBytes + secondBytes + thirdBytes + byteCount;
    // The word counts are 32-bit: larger arrays cannot be described.
    const bool fits = firstBytes / 4 <= 0xFFFFFFFFu && secondBytes / 4 <= 0xFFFFFFFFu && thirdBytes / 4 <= 0xFFFFFFFFu;
    RecordScope record(*this, fits ? ClampReserve(reserve) : 0);
    record.Put<uint16_t>(kFourArrays);
    record.Put(static_cast<uint32_t>(firstBytes / 4));
    record.Put(first, firstBytes);
    record.Put(static_cast<uint32_t>(secondBytes / 4));
    record.Put(second, secondBytes);
    record.Put(static_cast<uint32_t>(thirdBytes / 4));
    record.Put(third, thirdBytes);
    record.Put(byteCount);
    record.Put(bytes, byteCount);
}

// Unlike WriteFourArrays, stores the first array's size in bytes: two elements of 52 are written
// as 104.
void ProfilerBlockWriter::WriteTwoArrays(const void* first, uint32_t firstCount, const void* bytes, uint32_t byteCount)
{
    const uint64_t firstBytes = 52 * uint64_t(firstCount);
    RecordScope record(*this, firstBytes <= 0xFFFFFFFFu ? ClampReserve(12 + firstBytes + byteCount) : 0);
    record.Put<uint16_t>(kTwoArrays);
    record.Put(static_cast<uint32_t>(firstBytes));
    record.Put(first, firstBytes);
    record.Put(byteCount);
    record.Put(bytes, byteCount);
}

// The byte array lies between the other two, in parameter order, and all three sizes are in bytes.
// Three elements of the last array are written as 12.
void ProfilerBlockWriter::WriteThreeArrays(const void* first, uint32_t firstCount, const void* bytes, uint32_t byteCount, const void* third,
                                           uint32_t thirdCount)
{
    const uint64_t firstBytes = 12 * uint64_t(firstCount);
    const uint64_t thirdBytes = 4 * uint64_t(thirdCount);
    const bool fits = firstBytes <= 0xFFFFFFFFu && thirdBytes <= 0xFFFFFFFFu;
    RecordScope record(*this, fits ? ClampReserve(16 + firstBytes + byteCount + thirdBytes) : 0);
    record.Put<uint16_t>(kThreeArrays);
    record.Put(static_cast<uint32_t>(firstBytes));
    record.Put(first, firstBytes);
    record.Put(byteCount);
    record.Put(bytes, byteCount);
    record.Put(static_cast<uint32_t>(thirdBytes));
    record.Put(third, thirdBytes);
}

// Writes the same fields as WriteFrameBoundary, but without closing the block around them.
void ProfilerBlockWriter::WriteFrameRecord(uint32_t frameIndex, uint64_t time)
{
    RecordScope record(*this, 20);
    record.Put<uint16_t>(kFrame);
    record.Put(frameIndex);
    record.Put(time);
}

void ProfilerBlockWriter::WriteGCAllocRecord(uint32_t size)
{
    RecordScope record(*this, 8);
    record.Put<uint16_t>(kGCAlloc);
    record.Put(size);
}

void ProfilerBlockWriter::WriteSampleIdRecord(uint32_t sampleId)
{
    RecordScope record(*this, 8);
    record.Put<uint16_t>(kSampleId);
    record.Put(sampleId);
}

void ProfilerBlockWriter::WriteGpuSampleRecord(uint32_t sampleId, uint32_t gpuTime, uint8_t tag)
{
    RecordScope record(*this, 16);
    record.Put<uint16_t>(kGpuSample);
    record.Put(sampleId);
    record.Put(gpuTime);
    record.Put(tag);
}

// Gives the frame record a block of its own by closing before and after it. The caller must hold
// the lock if the writer is shared.
void ProfilerBlockWriter::WriteFrameBoundaryUnlocked(uint64_t time, uint32_t frameIndex)
{
    CloseBlockIfUsed();
    // An open block without records survives the call above and is reused if it has the room.
    if (m_CurrentBlock == nullptr || static_cast<size_t>(m_Limit - m_Cursor) < 20)
        OpenBlock(20);
    if (m_CurrentBlock == nullptr)
        return;
    // Written by hand, since a RecordScope would take the lock that WriteFrameBoundary already
    // holds.
    const uint16_t kind = kFrame;
    std::memcpy(m_Cursor, &kind, sizeof kind);
    std::memcpy(m_Cursor + 2, &frameIndex, sizeof frameIndex);
    std::memcpy(m_Cursor + 6, &time, sizeof time);
    // 2 + 4 + 8 bytes; the closed block is then 20 + 14 + 8 = 42 bytes long.
    m_Cursor += 14;
    CloseBlock();
}

void ProfilerBlockWriter::WriteFrameBoundary(uint64_t time, uint32_t frameIndex)
{
    const bool shared = IsShared();
    if (shared)
        LockProfilerSpinLock(m_SpinLock);
    // One lock spans both closes and the write, so no other thread's record can slip into the
    // frame's block.
    WriteFrameBoundaryUnlocked(time, frameIndex);
    if (shared)
        UnlockProfilerSpinLock(m_SpinLock);
}
} // namespace morix
