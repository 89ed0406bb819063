/*
 * Passes variable-length records from many writers to one reader through a power-of-two buffer,
 * using three offsets that chase each other round it. Reserve advances the reserve offset by
 * compare-and-swap, the writer copies its data in, and Commit advances the commit offset in
 * reservation order. Read consumes records between the read and commit offsets, then moves the
 * read offset, which gives the space back to Reserve. Equal read and commit offsets mean that
 * nothing is readable, so the reserve offset is never allowed to catch up with the read offset
 * from behind.
 */
#include "Foundation/LockFree/LockFreeMessageRing.h"

#include <sched.h>

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kMinimumRingSize = 16;
// Keeps the sum in Reserve within 32 bits: the last offset 0x7FFFFFFC, plus the 4-byte header,
// plus the longest data 0x7FFFFFF8, gives 0xFFFFFFF8.
constexpr uint32_t kMaximumRingSize = 0x80000000u;
constexpr double kCommitWaitSeconds = 0.000001;
constexpr uint32_t kCommitSpins = 256;
constexpr uint32_t kCommitYields = 64;

inline uint32_t ReserveOffsetOf(uint64_t state) { return static_cast<uint32_t>(state); }

// Raises the count and replaces the offset in one word: count 5 at offset 12 moving to offset 4
// becomes count 6 at offset 4. A carry out of the count is shifted away and cannot reach the
// offset.
inline uint64_t NextReserveState(uint64_t state, uint32_t offset) { return (((state >> 32) + 1) << 32) | offset; }
} // namespace

bool LockFreeMessageRing::Init(uint32_t size)
{
    if (m_BufferStart != nullptr)
    {
        MORIX_LOG_ERROR("Message ring initialised twice");
        return false;
    }
    // A power of two has a single bit set, so size & (size - 1) is 0. The masks elsewhere rely on
    // this to wrap offsets.
    if (size < kMinimumRingSize || size > kMaximumRingSize || (size & (size - 1)) != 0)
    {
        MORIX_LOG_ERROR("Message ring size %u is not a power of two between %u and %u", size, kMinimumRingSize, kMaximumRingSize);
        return false;
    }
    void* buffer = MORIX_MALLOC_ALIGNED(kMemThread, size, 16);
    if (buffer == nullptr)
        return false;
    memset(buffer, 0, size);
    m_BufferStart = static_cast<uint8_t*>(buffer);
    m_BufferEnd = m_BufferStart + size;
    m_Size = size;
    m_ReadOffset.store(0, std::memory_order_relaxed);
    m_CommitOffset.store(0, std::memory_order_relaxed);
    m_ReserveState.store(0, std::memory_order_release);
    return true;
}

void LockFreeMessageRing::Release()
{
    // Makes a second call harmless, as when the destructor follows an explicit Release. The fields
    // are reset below, so Init can be called again.
    if (m_BufferStart == nullptr)
        return;
    MORIX_FREE(kMemThread, m_BufferStart);
    m_BufferStart = nullptr;
    m_BufferEnd = nullptr;
    m_Size = 0;
    m_ReadOffset.store(0, std::memory_order_relaxed);
    m_CommitOffset.store(0, std::memory_order_relaxed);
    m_ReserveState.store(0, std::memory_order_relaxed);
}

void* LockFreeMessageRing::Reserve(uint32_t length)
{
    if (m_BufferStart == nullptr)
    {
        MORIX_LOG_ERROR("Message ring used before Init");
        return nullptr;
    }
    // Comes before the padding, whose length + 3 would overflow for lengths near the 32-bit limit.
    // The longest record takes all but 4 bytes of the ring, so even that one leaves the offsets
    // distinct.
    if (length > GetMaxRecordLength())
    {
        MORIX_LOG_ERROR("A message of %u bytes can never fit a %u-byte ring", length, m_Size);
        return nullptr;
    }

    const uint32_t padded = PaddedLength(length);
    const uint32_t mask = m_Size - 1;
    uint64_t state = m_ReserveState.load(std::memory_order_acquire);
    for (;;)
    {
        const uint32_t reserve = ReserveOffsetOf(state);
        // Read after the reserve offset: the free space seen then is still free while the
        // reserve state stays unchanged, which the swap below checks.
        const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        const uint32_t end = reserve + kHeaderSize + padded;
        const uint32_t wrappedEnd = end & mask;

        // The new record may neither reach the read offset nor wrap past it.
        if (read - reserve == 1)
            return nullptr;
        if (read == 0 && reserve == m_Size - 1)
            return nullptr;
        // The free space is the single stretch from reserve up to read, and ending exactly on read
        // is refused too, because a full ring would then look empty.
        if (reserve < read && end >= read)
            return nullptr;
        // The free space runs to the buffer end and on from 0 up to read. In a 16-byte ring with
        // read 8 and reserve 12, 4 data bytes end at 20, which wraps to 4 and fits; 8 bytes would
        // wrap to 8 and are refused.
        if (reserve >= read && end != wrappedEnd && wrappedEnd >= read)
            return nullptr;

        // On failure state receives the current value, and the whole check is repeated with a
        // fresh read offset.
        if (m_ReserveState.compare_exchange_weak(state, NextReserveState(state, wrappedEnd), std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
        {
            uint8_t* record = m_BufferStart + reserve;
            // The header never wraps: offsets and the ring size are multiples of 4, so at least 4
            // bytes remain before the end. The reader does not look at it until the commit.
            memcpy(record, &length, kHeaderSize);
            return record;
        }
    }
}

uint32_t LockFreeMessageRing::RecordOffset(const void* record) const
{
    return static_cast<uint32_t>(static_cast<const uint8_t*>(record) - m_BufferStart);
}

bool LockFreeMessageRing::IsRecordInRing(const void* record) const
{
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    // Checks position and alignment only; an aligned address in the middle of a record passes as
    // well.
    return m_BufferStart != nullptr && bytes >= m_BufferStart && bytes < m_BufferEnd && (RecordOffset(record) & 3) == 0;
}

void LockFreeMessageRing::CopyIn(uint32_t ringOffset, const void* data, uint32_t length)
{
    // The piece before the buffer end; the rest continues at offset 0. In a 16-byte ring, 6 bytes
    // at offset 12 become 4 bytes at 12 and 2 at 0. ringOffset must be below m_Size.
    const uint32_t firstPiece = length < m_Size - ringOffset ? length : m_Size - ringOffset;
    memcpy(m_BufferStart + ringOffset, data, firstPiece);
    if (firstPiece < length)
        memcpy(m_BufferStart, static_cast<const uint8_t*>(data) + firstPiece, length - firstPiece);
}

void LockFreeMessageRing::CopyOut(uint32_t ringOffset, void* destination, uint32_t length) const
{
    const uint32_t firstPiece = length < m_Size - ringOffset ? length : m_Size - ringOffset;
    memcpy(destination, m_BufferStart + ringOffset, firstPiece);
    if (firstPiece < length)
        memcpy(static_cast<uint8_t*>(destination) + firstPiece, m_BufferStart, length - firstPiece);
}

void LockFreeMessageRing::CopyIntoRecord(void* record, const void* data, uint32_t offset, uint32_t length)
{
    if (length == 0)
        return;
    if (!IsRecordInRing(record) || data == nullptr)
    {
        MORIX_LOG_ERROR("Message ring copy with an invalid record or data");
        return;
    }
    uint32_t recordLength;
    memcpy(&recordLength, record, kHeaderSize);
    // Written as a subtraction because offset + length could overflow; the first test keeps the
    // subtraction from going below 0. For a 10-byte record, 4 bytes at offset 8 are refused since
    // only 2 remain.
    if (offset > recordLength || length > recordLength - offset)
    {
        MORIX_LOG_ERROR("Message ring copy of %u bytes at %u overruns a %u-byte record", length, offset, recordLength);
        return;
    }
    CopyIn((RecordOffset(record) + kHeaderSize + offset) & (m_Size - 1), data, length);
}

void LockFreeMessageRing::WriteAndCommit(void* record, const void* data, uint32_t offset, uint32_t length)
{
    if (!IsRecordInRing(record))
    {
        MORIX_LOG_ERROR("Message ring commit of a record outside the ring");
        return;
    }
    // A copy refused inside CopyIntoRecord does not stop the commit below; without it, later
    // writers would wait for this record for ever.
    if (data != nullptr && length != 0)
        CopyIntoRecord(record, data, offset, length);
    uint32_t recordLength;
    memcpy(&recordLength, record, kHeaderSize);
    Commit(RecordOffset(record), recordLength);
}

void LockFreeMessageRing::Commit(uint32_t recordOffset, uint32_t length)
{
    // Must give the same end that Reserve computed, so the header has to stay unchanged between
    // the two. In a 16-byte ring, a 5-byte record at 12 pads to 8 and ends at 24, which wraps to
    // 8.
    const uint32_t next = (recordOffset + kHeaderSize + PaddedLength(length)) & (m_Size - 1);
    for (uint32_t attempt = 0;; ++attempt)
    {
        uint32_t commit = m_CommitOffset.load(std::memory_order_acquire);
        if (commit != recordOffset)
        {
            // An earlier reservation is still being written, which takes a copy's time: spin
            // first, then give the processor away, and sleep only when it stays long (a sleep
            // costs tens of microseconds however short it is asked to be).
            if (attempt < kCommitSpins)
                __builtin_ia32_pause();
            else if (attempt < kCommitSpins + kCommitYields)
                sched_yield();
            else
                Thread::SleepSeconds(kCommitWaitSeconds);
            continue;
        }
        // The release half publishes the header and data to the reader, whose acquire load of the
        // commit offset pairs with it.
        if (m_CommitOffset.compare_exchange_strong(commit, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}

bool LockFreeMessageRing::Write(const void* data, uint32_t length)
{
    // Tested before Reserve, since a reserved record would have to be committed. Null data with a
    // length of 0 is allowed and writes an empty record.
    if (data == nullptr && length != 0)
    {
        MORIX_LOG_ERROR("Message ring write of %u bytes without data", length);
        return false;
    }
    void* record = Reserve(length);
    if (record == nullptr)
        return false;
    WriteAndCommit(record, data, 0, length);
    return true;
}

uint32_t LockFreeMessageRing::PeekSize() const
{
    if (m_BufferStart == nullptr)
        return 0;
    // Relaxed is enough, as only the reader thread moves this offset while the ring is in use.
    const uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    if (read == m_CommitOffset.load(std::memory_order_acquire))
        return 0;
    uint32_t length;
    memcpy(&length, m_BufferStart + read, kHeaderSize);
    // Also 0 for a committed empty record, so a result of 0 does not prove that Read would return
    // false.
    return length;
}

bool LockFreeMessageRing::Read(void* destination, uint32_t destinationSize, uint32_t* length)
{
    if (length != nullptr)
        *length = 0;
    if (m_BufferStart == nullptr)
        return false;
    const uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    const uint32_t commit = m_CommitOffset.load(std::memory_order_acquire);
    if (read == commit)
        return false;

    uint32_t recordLength;
    memcpy(&recordLength, m_BufferStart + read, kHeaderSize);
    if (recordLength > GetMaxRecordLength())
    {
        // No writer can make such a header: the ring is damaged, so drop what is committed.
        MORIX_LOG_ERROR("Message ring record header claims %u bytes in a %u-byte ring", recordLength, m_Size);
        // Skips to the commit offset loaded above; records committed since then remain to be read.
        m_ReadOffset.store(commit, std::memory_order_release);
        return false;
    }
    const uint32_t mask = m_Size - 1;
    const uint32_t next = (read + kHeaderSize + PaddedLength(recordLength)) & mask;
    // Covers a null destination for a record that has data. The skipped record's length is not
    // reported: *length stays 0, as in the other failures.
    if (recordLength > destinationSize || (destination == nullptr && recordLength != 0))
    {
        MORIX_LOG_ERROR("A message of %u bytes does not fit the %u-byte buffer and is skipped", recordLength, destinationSize);
        m_ReadOffset.store(next, std::memory_order_release);
        return false;
    }
    // Only the record's own bytes are copied, not its padding, so a destination of exactly
    // the record's length is not overrun.
    if (recordLength != 0)
        CopyOut((read + kHeaderSize) & mask, destination, recordLength);
    if (length != nullptr)
        *length = recordLength;
    // Hands the space back to the writers only after the copy.
    m_ReadOffset.store(next, std::memory_order_release);
    return true;
}
} // namespace morix
