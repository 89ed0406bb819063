#pragma once
// The growing buffers of a buffered socket stream, one per direction, and the wake signals its
// threads sleep on.
//
// A StreamRingBuffer is a chain of blocks, each a ring of a power-of-two size. It has one
// producer and one consumer, which may be two threads: the producer writes into the newest
// block and appends a block (doubling the capacity) when that one fills and the maximum is not
// reached; the consumer reads from the oldest block and frees it once emptied when a newer one
// exists, never the last. Each call moves one contiguous piece: callers loop. The counters are
// atomic, so the two sides need no lock.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Threads/Semaphore.h"

namespace morix
{
struct StreamBufferBlock
{
    uint8_t* data = nullptr;
    bool ownsData = false;
    MemoryLabel memoryLabel = kMemNetwork;
    uint32_t size = 0; // a power of two
    // Bytes read from and written into this block since it was made; offsets are count & (size - 1).
    std::atomic<uint32_t> readCount{0};
    std::atomic<uint32_t> writeCount{0};
    std::atomic<StreamBufferBlock*> next{nullptr};
};

class StreamRingBuffer
{
public:
    static constexpr uint32_t kInitialBlockSize = 1024;

    explicit StreamRingBuffer(uint32_t maxSize, MemoryLabel label = kMemNetwork);
    ~StreamRingBuffer();
    StreamRingBuffer(const StreamRingBuffer&) = delete;
    StreamRingBuffer& operator=(const StreamRingBuffer&) = delete;

    // Producer: the piece that may be written now (at most `wanted` bytes), then the count
    // written into it.
    uint8_t* GetWritePiece(uint32_t wanted, uint32_t* length);
    void CommitWrite(uint32_t count);
    uint32_t Write(const void* data, uint32_t length);

    // Consumer: the piece that may be read now (at most `wanted` bytes), then the count taken.
    const uint8_t* GetReadPiece(uint32_t wanted, uint32_t* length);
    void CommitRead(uint32_t count);
    uint32_t Read(void* buffer, uint32_t length);

    uint32_t GetUsed() const { return m_Used.load(); }
    uint32_t GetCapacity() const { return m_Capacity.load(); }
    uint32_t GetMaxSize() const { return m_MaxSize; }
    uint32_t GetFreeSpace() const;
    // The blocks in the chain (a test's view; not for a running stream).
    int GetBlockCount() const;

private:
    StreamBufferBlock* CreateBlock(uint32_t size);
    void FreeBlock(StreamBufferBlock* block);
    // Consumer: moves past an emptied read block that has a successor.
    void DropEmptiedReadBlock();

    uint32_t m_MaxSize;
    uint32_t m_InitialBlockSize = kInitialBlockSize;
    MemoryLabel m_MemoryLabel;
    std::atomic<uint32_t> m_Capacity{0};
    std::atomic<uint32_t> m_Used{0};
    std::atomic<StreamBufferBlock*> m_ReadBlock{nullptr};
    StreamBufferBlock* m_WriteBlock = nullptr; // the producer's alone
};

// A waiter announces itself before it sleeps, so that a signal posts only when someone waits.
class WakeSignal
{
public:
    // Waits once while the condition holds (it is checked after the announcement, so a signal
    // given after the condition changed is never lost).
    template<typename Condition>
    void WaitWhile(Condition condition)
    {
        Reset();
        if (!m_NeverWait)
            m_NoWaiter.store(false);
        if (condition() && !m_NoWaiter.load())
            m_Semaphore.WaitForSignal();
        m_NoWaiter.store(true);
        m_Semaphore.Signal();
    }
    void Signal()
    {
        if (!m_NoWaiter.load())
            m_Semaphore.Signal();
    }
    // Every waiter returns.
    void Release()
    {
        m_NoWaiter.store(true);
        m_Semaphore.Signal();
    }

private:
    // Back to 0 by taking what is posted: a signaller may post at any time, so the semaphore is
    // never destroyed and made again while the stream lives.
    void Reset()
    {
        while (m_Semaphore.WaitForSignalWithin(0.0))
        {
        }
    }

    bool m_NeverWait = false;
    std::atomic<bool> m_NoWaiter{true};
    Semaphore m_Semaphore;
};
} // namespace morix
