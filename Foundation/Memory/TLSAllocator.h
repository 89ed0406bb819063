#pragma once
// The one front of "TempAlloc" in the memory system: forwards every request to the
// calling thread's own StackAllocator, found through a thread-local key. Threads bind
// theirs with ThreadInitialize and release it with ThreadCleanup.
//
// Any thread. The table of registered stack allocators is guarded by a mutex and is
// touched only at thread start and end, in statistics and at destruction; requests touch
// only the calling thread's stack.

#include <cstdint>

#include "Foundation/Memory/AllocatorBase.h"

namespace morix
{
class StackAllocator;

class TLSAllocator final : public AllocatorBase
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name = "ALLOC_TEMP_THREAD");
    // Destroys every registered stack allocator; threads must no longer use them.
    ~TLSAllocator() override;

    // The allocator must be a StackAllocator made under the label "Manager"; from now on
    // this allocator owns it.
    void ThreadInitialize(AllocatorBase* perThreadAllocator) override;
    void ThreadCleanup() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* block) const override;
    bool IsActiveOnThread() const override;
    void FrameUpdate(bool cleanup) override;

    uint64_t GetUsedBytes() const override;
    uint64_t GetReservedBytes() const override;
    uint64_t GetOverheadBytes() const override;
    uint64_t GetPeakUsedBytes() const override { return 0; }
    uint32_t GetAllocationCount() const override { return 0; }

    // The calling thread's stack allocator, or null.
    static StackAllocator* GetCurrentThreadAllocator();
    int GetRegisteredCount() const;

private:
    StackAllocator* m_Slots[kMaxThreads] = {};
};
} // namespace morix
