#pragma once
// A bounded pipe between one producer and one consumer, seen as a MemoryFileData: the
// producer appends (WriteAt, the position ignored), the consumer reads by position, waiting
// until the bytes are there, and gives back what it has passed (ReleaseBefore) so that the
// memory is used again.
//
// Bytes travel in blocks of a fixed size (32,768 bytes unless SetBlockSize came first). A
// block becomes readable only once it is full or FinishWriting publishes it: bytes in the
// block being written cannot be read before that. Given-back blocks go to a free stack; the
// producer takes its next block from there, makes a new one while the count is below the
// limit (or allocation is unbounded), or else waits for the consumer.
//
// With blocking on (as made), a read asking for more than the producer will ever write
// waits until SetBlocking(false) or destruction; FinishWriting alone does not end the wait.
// A producer therefore ends its input with FinishWriting followed by SetBlocking(false).
//
// Threads: one producer calls WriteAt and FinishWriting; one consumer calls ReadAt and
// ReleaseBefore; either may call GetSize and the setters but SetBlocking(true), which
// re-creates the semaphores and must not run while a thread waits on them.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Runtime/Files/MemoryFileData.h"

namespace morix
{
class StreamingFileData final : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 32768;
    static constexpr uint64_t kDefaultBlockLimit = 4;

    // Blocking, with unbounded allocation; blocks and lists under the label.
    explicit StreamingFileData(MemoryLabel label);
    // Wakes any waiter for good, then frees every block.
    ~StreamingFileData() override;

    // The bytes are never contiguous: false and no pointer.
    bool Lock(void** bytes) override;
    void Unlock(void* bytes) override;
    // The consumer's read: 0 for bytes already given back. Waits (blocking on) until the
    // bytes are published; without waits it answers what is there.
    uint64_t ReadAt(uint64_t position, uint64_t size, void* destination) override;
    // The producer's append at the end, whatever the position. Fewer bytes than asked only
    // when no block could be had (waits off); 0 after FinishWriting.
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    // Every byte published so far, given-back ones included.
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    // Publishes the block being written and refuses later writes.
    void FinishWriting();
    // Gives back every published block that lies wholly before the position.
    void ReleaseBefore(uint64_t position);
    // Off wakes every waiter and no later call waits; on makes the semaphores anew (unless
    // destruction closed them) and lets calls wait again.
    void SetBlocking(bool on);
    // Only while no block has been made.
    void SetBlockSize(uint64_t size);
    // The limit becomes the larger of the two.
    void RaiseBlockLimit(uint64_t limit);
    void SetUnboundedAllocation(bool unbounded);

    uint64_t GetBlockSize();
    uint64_t GetBlockLimit();
    uint64_t GetBlocksAllocated();
    // Stream position of the first byte still held.
    uint64_t GetBasePosition();
    bool IsWritingFinished() const { return m_WritingFinished.load(std::memory_order_acquire); }

private:
    // A block for the producer; null when none can be had and waits are off.
    uint8_t* AcquireBlock();
    // Appends the block to the published ones and wakes the consumer.
    void PublishBlock(uint8_t* block, uint64_t bytes);

    MemoryLabel m_BlockLabel;
    uint64_t m_BlocksAllocated;
    uint64_t m_BlockSize;
    uint64_t m_BlockLimit;
    // The producer's own.
    uint64_t m_WriteOffset;
    uint8_t* m_WriteBlock;
    uint64_t m_BasePosition;
    uint64_t m_Available;
    dynamic_array<uint8_t*> m_FilledBlocks;
    Mutex m_FilledLock;
    dynamic_array<uint8_t*> m_FreeBlocks;
    Mutex m_FreeLock;
    std::atomic<bool> m_UnboundedAllocation;
    std::atomic<bool> m_WritingFinished;
    std::atomic<bool> m_FreeSemaphoreClosed;
    std::atomic<bool> m_FreeWaitsOff;
    Semaphore m_FreeSemaphore;
    std::atomic<bool> m_DataSemaphoreClosed;
    std::atomic<bool> m_DataWaitsOff;
    Semaphore m_DataSemaphore;
};
} // namespace morix
