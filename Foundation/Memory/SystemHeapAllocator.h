#pragma once
// An allocator that takes every block straight from the system heap, for hunting memory
// problems without the engine's own heaps ("systemallocator"). Each block carries the
// large-block header of the dynamic heaps; live block addresses are tracked in a bitmap
// tree per 4 GB address range, so that ownership questions can still be answered.
// Any thread: counters and trees are guarded by one mutex.

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class SystemHeapAllocator final : public AllocatorBase
{
public:
    static constexpr int kAddressRangeCount = 5;
    // Header bytes a block costs beyond its size, as the counters see it.
    static constexpr uint64_t kBlockOverhead = 23;

    // The system heap calls, replaceable so that tests can make the heap fail.
    struct SystemHeap
    {
        void* (*allocate)(size_t size);
        void* (*reallocate)(void* block, size_t size);
        void (*free)(void* block);
    };
    static SystemHeap DefaultSystemHeap();

    explicit SystemHeapAllocator(const char* name, const SystemHeap& heap = DefaultSystemHeap());
    ~SystemHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* block) const override;

private:
    struct RootNode;
    struct AddressRange
    {
        uint32_t highBits;
        RootNode* root;
    };

    AddressRange* FindRangeLocked(uintptr_t address, bool create);
    AddressRange* SearchRangeLocked(uint32_t high, bool create);
    bool RegisterLocked(uintptr_t address, size_t size);
    void UnregisterLocked(uintptr_t address, size_t size);
    bool IsRegisteredLocked(uintptr_t address) const;
    void* NewNode(size_t bytes);
    void FreeNode(void* node, size_t bytes);

    AddressRange m_Ranges[kAddressRangeCount] = {};
    // Ranges beyond the five, kept in a table of their own so that such blocks are still
    // tracked (and so freed through the address the system heap gave).
    AddressRange* m_ExtraRanges = nullptr;
    int m_ExtraRangeCount = 0;
    int m_ExtraRangeCapacity = 0;
    // The range last found for each value of the address's bits 32-37 (its index in the five,
    // or five plus its index among the extra ones; -1 for none): a sanitizer's heap spreads
    // its blocks over many 4 GB ranges, and every allocation looks its range up.
    static constexpr int kRangeCacheSize = 64;
    int16_t m_RangeCache[kRangeCacheSize];
    SystemHeap m_Heap;
    mutable Mutex m_Mutex;
};
} // namespace morix
