#pragma once
// The interface every allocator of the memory system implements. The memory system
// always passes a power-of-two alignment of at least 16. The byte counters are kept by
// each allocator as it sees fit; they are atomic so that lock-free allocators can update
// them without a lock, and readers get a recent value.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace morix
{
class AllocatorBase
{
public:
    explicit AllocatorBase(const char* name);
    virtual ~AllocatorBase();

    AllocatorBase(const AllocatorBase&) = delete;
    AllocatorBase& operator=(const AllocatorBase&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // A block whose first size bytes are zero. This default clears an ordinary block; an
    // allocator that can take fresh pages from the system, which come zeroed, hands those
    // out untouched, so a large table that starts empty costs no page faults until used.
    virtual void* AllocateZeroed(size_t size, size_t alignment);
    virtual void* Reallocate(void* block, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* block) = 0;
    // True when the block was this allocator's and has been freed.
    virtual bool TryDeallocate(void* block);
    virtual bool Contains(const void* pointer) const = 0;
    virtual size_t GetBlockSize(const void* block) const = 0;

    virtual bool IsActiveOnThread() const { return true; }
    virtual bool CheckConsistency() { return true; }

    virtual uint64_t GetUsedBytes() const { return m_UsedBytes.load(std::memory_order_relaxed); }
    virtual uint64_t GetReservedBytes() const { return m_ReservedBytes.load(std::memory_order_relaxed); }
    virtual uint64_t GetPeakUsedBytes() const { return m_PeakUsedBytes.load(std::memory_order_relaxed); }
    virtual uint64_t GetOverheadBytes() const { return m_OverheadBytes.load(std::memory_order_relaxed); }
    virtual uint32_t GetAllocationCount() const { return m_AllocationCount.load(std::memory_order_relaxed); }

    // Binds a per-thread allocator to the calling thread (the temporary-memory front).
    virtual void ThreadInitialize(AllocatorBase* perThreadAllocator) { (void)perThreadAllocator; }
    virtual void ThreadCleanup() {}
    // Once per frame; the flag is true once, at shutdown.
    virtual void FrameUpdate(bool cleanup) { (void)cleanup; }

    const char* GetName() const { return m_Name; }
    int32_t GetIdentifier() const { return m_Identifier; }

protected:
    // Book-keeping helpers for allocators that count a block of the given usable size.
    void RegisterAllocation(size_t usableSize);
    void RegisterDeallocation(size_t usableSize);
    // The same for an allocator whose counters have one writer at a time (the one thread
    // that uses it, or whoever holds its lock): plain stores, no locked instructions.
    void RegisterAllocationExclusive(size_t usableSize)
    {
        AddExclusive(m_AllocationCount, 1u);
        AddExclusive(m_UsedBytes, usableSize);
        RaisePeakExclusive(m_UsedBytes.load(std::memory_order_relaxed));
    }
    void RegisterDeallocationExclusive(size_t usableSize)
    {
        SubtractExclusive(m_AllocationCount, 1u);
        SubtractExclusive(m_UsedBytes, usableSize);
    }
    void RaisePeakExclusive(uint64_t used)
    {
        if (used > m_PeakUsedBytes.load(std::memory_order_relaxed))
            m_PeakUsedBytes.store(used, std::memory_order_relaxed);
    }
    template<class T>
    static void AddExclusive(std::atomic<T>& counter, T delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
    template<class T>
    static void SubtractExclusive(std::atomic<T>& counter, T delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) - delta, std::memory_order_relaxed);
    }

    const char* m_Name;
    int32_t m_Identifier;
    std::atomic<uint32_t> m_AllocationCount{0};
    std::atomic<uint64_t> m_UsedBytes{0};
    std::atomic<uint64_t> m_ReservedBytes{0};
    std::atomic<uint64_t> m_PeakUsedBytes{0};
    std::atomic<uint64_t> m_OverheadBytes{0};
};
} // namespace morix
