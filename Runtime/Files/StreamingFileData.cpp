/*
 * Moves bytes from a producer to a consumer through equal-sized blocks that circulate between a
 * free stack, the producer's hand and a queue of filled blocks. WriteAt fills a block and
 * publishes it, ReadAt copies out of the queue, and ReleaseBefore returns passed blocks to the
 * stack. m_FilledLock guards the queue with its base and length, m_FreeLock the stack with the
 * block counts, and the two are never held together. The semaphores only prompt another look: a
 * woken thread tests the state again under the lock.
 */
#include "Runtime/Files/StreamingFileData.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr size_t kReservedBlockSlots = 4;

uint64_t MinStreamLength(uint64_t a, uint64_t b) { return a < b ? a : b; }
} // namespace

StreamingFileData::StreamingFileData(MemoryLabel label)
    : MemoryFileData(label)
    , m_BlockLabel(label)
    , m_BlocksAllocated(0)
    , m_BlockSize(kDefaultBlockSize)
    , m_BlockLimit(kDefaultBlockLimit)
    , m_WriteOffset(0)
    , m_WriteBlock(nullptr)
    , m_BasePosition(0)
    , m_Available(0)
    , m_FilledBlocks(label)
    , m_FreeBlocks(label)
    , m_UnboundedAllocation(true)
    , m_WritingFinished(false)
    , m_FreeSemaphoreClosed(false)
    , m_FreeWaitsOff(false)
    , m_DataSemaphoreClosed(false)
    , m_DataWaitsOff(false)
{
    m_FilledBlocks.reserve(kReservedBlockSlots);
    m_FreeBlocks.reserve(kReservedBlockSlots);
}

StreamingFileData::~StreamingFileData()
{
    // Waits are switched off before the signal, so that a woken thread finds them off and does not
    // wait again. The closed flags keep a later SetBlocking(true) from turning them back on.
    m_FreeSemaphoreClosed.store(true);
    m_FreeWaitsOff.store(true);
    m_FreeSemaphore.Signal();
    m_DataSemaphoreClosed.store(true);
    m_DataWaitsOff.store(true);
    m_DataSemaphore.Signal();

    // A block sits in one of these three places at a time, so each is freed once.
    if (m_WriteBlock != nullptr)
        MORIX_FREE(m_BlockLabel, m_WriteBlock);
    for (uint8_t* block : m_FilledBlocks)
        MORIX_FREE(m_BlockLabel, block);
    for (uint8_t* block : m_FreeBlocks)
        MORIX_FREE(m_BlockLabel, block);
}

bool StreamingFileData::Lock(void** bytes)
{
    if (bytes != nullptr)
        *bytes = nullptr;
    return false;
}

void StreamingFileData::Unlock(void*) {}

// The length grows only by publishing blocks, so a requested size has no effect.
void StreamingFileData::SetSize(uint64_t) {}

MemoryFileData* StreamingFileData::Clone() { return nullptr; }

uint64_t StreamingFileData::GetSize()
{
    MutexLock lock(m_FilledLock);
    // Released bytes stay counted in the base: with 65,536 released and 40,960 still held the size
    // is 106,496. Bytes in the block being written are not included.
    return m_BasePosition + m_Available;
}

// Tries reuse first, then a new block, then waiting. With unbounded allocation off and the default
// limits, four blocks (131,072 bytes) can be out; a fifth request waits until ReleaseBefore
// returns one.
uint8_t* StreamingFileData::AcquireBlock()
{
    m_FreeLock.Lock();
    for (;;)
    {
        if (!m_FreeBlocks.empty())
        {
            uint8_t* block = m_FreeBlocks.back();
            m_FreeBlocks.pop_back();
            m_FreeLock.Unlock();
            return block;
        }
        if (m_UnboundedAllocation.load() || m_BlocksAllocated < m_BlockLimit)
        {
            // The count is raised under the lock and the allocation made outside it, so the
            // consumer is not held up meanwhile. The count never goes down, as blocks are reused
            // and not freed before destruction.
            ++m_BlocksAllocated;
            const uint64_t size = m_BlockSize;
            m_FreeLock.Unlock();
            return static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(m_BlockLabel, static_cast<size_t>(size), 16));
        }
        if (m_FreeWaitsOff.load())
        {
            m_FreeLock.Unlock();
            return nullptr;
        }
        // A failed wait is logged by the semaphore and taken as a wake-up: the loop looks again.
        m_FreeLock.Unlock();
        if (!m_FreeWaitsOff.load())
            m_FreeSemaphore.WaitForSignal();
        m_FreeLock.Lock();
    }
}

void StreamingFileData::PublishBlock(uint8_t* block, uint64_t bytes)
{
    {
        MutexLock lock(m_FilledLock);
        m_FilledBlocks.push_back(block);
        m_Available += bytes;
    }
    if (!m_DataWaitsOff.load())
        m_DataSemaphore.Signal();
}

uint64_t StreamingFileData::WriteAt(uint64_t, uint64_t size, const void* source)
{
    if (m_WritingFinished.load() || size == 0 || source == nullptr)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    while (written < size)
    {
        if (m_WriteBlock == nullptr)
        {
            m_WriteBlock = AcquireBlock();
            m_WriteOffset = 0;
            if (m_WriteBlock == nullptr)
                break;
        }
        // With 32,768-byte blocks a first write of 50,000 bytes publishes one full block and
        // leaves 17,232 bytes in the next, unreadable until it fills or FinishWriting runs.
        const uint64_t count = MinStreamLength(m_BlockSize - m_WriteOffset, size - written);
        // No lock is needed: the block belongs to the producer alone until it is published.
        std::memcpy(m_WriteBlock + m_WriteOffset, bytes + written, static_cast<size_t>(count));
        m_WriteOffset += count;
        written += count;
        if (m_WriteOffset == m_BlockSize)
        {
            uint8_t* full = m_WriteBlock;
            m_WriteBlock = nullptr;
            m_WriteOffset = 0;
            PublishBlock(full, m_BlockSize);
        }
    }
    return written;
}

void StreamingFileData::FinishWriting()
{
    // This is the only place where a partly filled block is published, and later writes are
    // refused, so a short block can only be the last in the queue. ReadAt relies on that when it
    // divides by the block size.
    if (m_WriteOffset > 0)
    {
        MutexLock lock(m_FilledLock);
        m_FilledBlocks.push_back(m_WriteBlock);
        m_Available += m_WriteOffset;
    }
    else if (m_WriteBlock != nullptr)
    {
        // An empty block is not published; it goes back for reuse.
        MutexLock lock(m_FreeLock);
        m_FreeBlocks.push_back(m_WriteBlock);
    }
    m_WriteBlock = nullptr;
    m_WriteOffset = 0;
    // Set after the last block is in the queue, so whoever sees the flag also finds the final
    // size.
    m_WritingFinished.store(true);
    if (!m_DataWaitsOff.load())
        m_DataSemaphore.Signal();
}

uint64_t StreamingFileData::ReadAt(uint64_t position, uint64_t size, void* destination)
{
    if (size == 0 || destination == nullptr)
        return 0;
    {
        MutexLock lock(m_FilledLock);
        // One check is enough for the whole read: the base moves only in ReleaseBefore, which the
        // same consumer thread calls.
        if (position < m_BasePosition)
            return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < size)
    {
        const uint8_t* block = nullptr;
        uint64_t want = 0;
        uint64_t offsetInBlock = 0;
        {
            MutexLock lock(m_FilledLock);
            // With 65,536 bytes released, position 100,000 is relative 34,464: block 1, offset
            // 1,696. If 40,960 bytes are held, at most 6,496 can be copied before the read has to
            // wait or stop.
            const uint64_t relative = position - m_BasePosition + done;
            const uint64_t index = relative / m_BlockSize;
            if (index < m_FilledBlocks.size())
                block = m_FilledBlocks[static_cast<size_t>(index)];
            want = size - done;
            if (relative >= m_Available)
                want = 0;
            else if (want > m_Available - relative)
                want = m_Available - relative;
            offsetInBlock = relative - index * m_BlockSize;
        }
        // Only the consumer gives blocks back, so a published block stays put while it is
        // copied from outside the lock.
        if (want > 0 && block != nullptr)
        {
            const uint64_t count = MinStreamLength(want, m_BlockSize - offsetInBlock);
            std::memcpy(out + done, block + offsetInBlock, static_cast<size_t>(count));
            done += count;
            continue;
        }
        // Tested only once nothing more can be copied, so bytes already published are delivered
        // even with waits off.
        if (m_DataWaitsOff.load())
            return done;
        m_DataSemaphore.WaitForSignal();
    }
    return done;
}

void StreamingFileData::ReleaseBefore(uint64_t position)
{
    dynamic_array<uint8_t*> released(kMemTempAlloc);
    {
        MutexLock lock(m_FilledLock);
        size_t count = 0;
        // Position 70,000 from base 0 releases the blocks starting at 0 and 32,768 and moves the
        // base to 65,536; the third block ends at 98,304 and stays.
        while (count < m_FilledBlocks.size() && position >= m_BasePosition + m_BlockSize)
        {
            m_BasePosition += m_BlockSize;
            m_Available -= m_BlockSize;
            released.push_back(m_FilledBlocks[count]);
            ++count;
        }
        if (count == 0)
            return;
        // The passed blocks are removed in one erase, which keeps the first queue element at the
        // base position.
        m_FilledBlocks.erase(m_FilledBlocks.begin(), m_FilledBlocks.begin() + static_cast<ptrdiff_t>(count));
    }
    {
        MutexLock lock(m_FreeLock);
        for (uint8_t* block : released)
            m_FreeBlocks.push_back(block);
    }
    // One signal serves several blocks, since the single producer finds the rest on the stack
    // without waiting.
    if (!m_FreeWaitsOff.load())
        m_FreeSemaphore.Signal();
}

void StreamingFileData::SetBlocking(bool on)
{
    if (!on)
    {
        m_FreeWaitsOff.store(true);
        m_FreeSemaphore.Signal();
        m_DataWaitsOff.store(true);
        m_DataSemaphore.Signal();
        return;
    }
    // Both semaphores are made anew before waits are allowed again, so signals left from the
    // earlier phase are dropped.
    m_FreeSemaphore.Destroy();
    m_FreeSemaphore.Create();
    m_DataSemaphore.Destroy();
    m_DataSemaphore.Create();
    if (!m_FreeSemaphoreClosed.load())
        m_FreeWaitsOff.store(false);
    if (!m_DataSemaphoreClosed.load())
        m_DataWaitsOff.store(false);
}

void StreamingFileData::SetBlockSize(uint64_t size)
{
    MutexLock lock(m_FreeLock);
    // Fixed once a block exists, because allocation, filling and lookup all assume one common
    // size; a later call or a zero size is ignored.
    if (m_BlocksAllocated == 0 && size > 0)
        m_BlockSize = size;
}

void StreamingFileData::RaiseBlockLimit(uint64_t limit)
{
    MutexLock lock(m_FreeLock);
    if (limit > m_BlockLimit)
        m_BlockLimit = limit;
}

void StreamingFileData::SetUnboundedAllocation(bool unbounded) { m_UnboundedAllocation.store(unbounded); }

uint64_t StreamingFileData::GetBlockSize()
{
    MutexLock lock(m_FreeLock);
    return m_BlockSize;
}

uint64_t StreamingFileData::GetBlockLimit()
{
    MutexLock lock(m_FreeLock);
    return m_BlockLimit;
}

uint64_t StreamingFileData::GetBlocksAllocated()
{
    MutexLock lock(m_FreeLock);
    return m_BlocksAllocated;
}

uint64_t StreamingFileData::GetBasePosition()
{
    MutexLock lock(m_FilledLock);
    return m_BasePosition;
}
} // namespace morix
