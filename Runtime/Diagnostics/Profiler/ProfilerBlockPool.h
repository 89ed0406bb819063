#pragma once
// The pool of the profiler's blocks: blocks of the block size (larger ones on request, up to
// 8,388,608 bytes) recycled through a lock-free stack. Up to the free-bytes cap of free blocks
// are kept; more are freed. The pressure callback hears when the bytes of all blocks that
// exist cross the soft limit upwards (true), and when they fall back to halfway between the
// cap and the soft limit (false).
//
// A block's descriptor is allocated apart from its bytes and lives as long as the pool: a
// thread popping the free stack may still read the link of a descriptor another thread has
// just taken, so freeing a block frees its bytes and keeps its descriptor for the next block.
//
// Threads: Acquire and Release from any thread; the settings before the pool is shared. The
// callback runs on the thread whose Acquire or Release crossed the line.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Diagnostics/Profiler/ProfilerBlock.h"

namespace morix
{
class ProfilerBlockPool
{
public:
    static constexpr uint32_t kLargestBlock = 8388608;

    using PressureCallback = void (*)(bool overLimit, void* userData);

    // Makes initialBlockCount blocks of blockSize bytes at once.
    ProfilerBlockPool(uint32_t blockSize, uint32_t initialBlockCount, MemoryLabel label);
    ~ProfilerBlockPool();
    ProfilerBlockPool(const ProfilerBlockPool&) = delete;
    ProfilerBlockPool& operator=(const ProfilerBlockPool&) = delete;

    // A block of at least size bytes (used 0, one reference), or null for a size above
    // kLargestBlock (or when memory runs out).
    ProfilerBlock* Acquire(uint32_t size);
    void Release(ProfilerBlock* block);

    void SetFreeBytesCap(int32_t cap) { m_FreeBytesCap = cap; }
    void SetSoftLimit(int32_t limit) { m_SoftLimit = limit; }
    void SetPressureCallback(PressureCallback callback, void* userData)
    {
        m_PressureCallback = callback;
        m_UserData = userData;
    }

    uint32_t GetBlockSize() const { return m_BlockSize; }
    int32_t GetFreeBytes() const { return m_FreeBytes.load(std::memory_order_acquire); }
    int32_t GetTotalBytes() const { return m_TotalBytes.load(std::memory_order_acquire); }
    int32_t GetInitialBytes() const { return m_InitialBytes; }
    int32_t GetFreeBytesCap() const { return m_FreeBytesCap; }
    int32_t GetSoftLimit() const { return m_SoftLimit; }

private:
    ProfilerBlock* MakeBlock(uint32_t capacity);
    void FreeBlock(ProfilerBlock* block);

    LockFreeStack m_FreeBlocks;
    LockFreeStack m_SpareDescriptors;
    std::atomic<int32_t> m_FreeBytes{0};
    std::atomic<int32_t> m_TotalBytes{0};
    int32_t m_InitialBytes = 0;
    int32_t m_FreeBytesCap = 0;
    int32_t m_SoftLimit = 0;
    uint32_t m_BlockSize;
    PressureCallback m_PressureCallback = nullptr;
    void* m_UserData = nullptr;
    MemoryLabel m_Label;
};
} // namespace morix
