#pragma once
// The diagnostic allocator of "debugallocator": every block gets fresh pages of its own,
// placed so that it ends right before a guard page, and freed blocks are unmapped at once.
// Overruns past a block's end and uses after free then fault immediately.
// Any thread: the counters are guarded by a mutex, the address hint advances atomically.

#include <atomic>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class DebugAllocator final : public AllocatorBase
{
public:
    enum GuardMode : int32_t
    {
        kGuardNone = 0,
        kGuardReadOnly = 1,
        kGuardInaccessible = 2,
    };

    static constexpr uint32_t kTag = 0x0D09F00D;
    static constexpr int kMappingTries = 33;

    explicit DebugAllocator(const char* name);
    ~DebugAllocator() override;

    void SetGuardMode(GuardMode mode) { m_GuardMode = mode; }
    GuardMode GetGuardMode() const { return m_GuardMode; }
    size_t GetPageSize() const { return m_PageSize; }
    // Mapped bytes of a live block, from its header.
    size_t GetMappedSize(const void* block) const;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* block) const override;

private:
    size_t m_PageSize;
    size_t m_MappingGranularity;
    GuardMode m_GuardMode = kGuardInaccessible;
    Mutex m_Mutex;
    std::atomic<uint64_t> m_NextAddressHint{0};
};
} // namespace morix
