#pragma once
// The heap that serves every request before the allocator set exists, and that keeps
// serving the blocks handed out then. Backed by the C heap under one lock; it records
// its live blocks in a table of its own so that Contains answers for any pointer without
// touching the memory around it. Any thread.

#include "Runtime/Foundation/Memory/AllocatorBase.h"
#include "Runtime/Foundation/Threads/Mutex.h"

namespace morix
{
class FallbackHeapAllocator final : public AllocatorBase
{
public:
    explicit FallbackHeapAllocator(const char* name = "ALLOC_FALLBACK");
    ~FallbackHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* block) const override;
    bool CheckConsistency() override;

private:
    struct Slot
    {
        uintptr_t address; // 0 empty, 1 removed
        size_t size;
    };

    Slot* FindSlot(uintptr_t address) const;
    bool InsertLocked(uintptr_t address, size_t size);
    bool RemoveLocked(uintptr_t address, size_t* sizeOut);
    bool GrowTableLocked();

    mutable Mutex m_Mutex;
    Slot* m_Table = nullptr;
    size_t m_TableCapacity = 0; // a power of two
    size_t m_TableUsed = 0;     // live and removed slots
    size_t m_LiveCount = 0;
};
} // namespace morix
