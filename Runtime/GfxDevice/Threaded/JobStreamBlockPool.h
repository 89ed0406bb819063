#pragma once
// The blocks job client devices record into. A job's stream is chained: it takes a block of
// 128 KiB whenever the current one is full and gives them all back when it is reset after
// the render thread replayed it. Blocks of that size are cached (last freed, first reused) in
// a lock-free stack, their nodes recycled through a second stack; blocks of any other size
// (a command larger than a block) come from "TempJobAlloc" and go back to it at once.
//
// The pool is made and destroyed by the runtime's start-up registry (order 0). Without it,
// blocks are allocated and freed directly.
//
// Threads: AllocateBlock and FreeBlock from any thread at any time (jobs allocate while the
// render thread frees); Create, Destroy, Trim and AttachStream while no stream of the pool is
// in use.

#include <cstddef>
#include <cstdint>

namespace morix
{
class ChainedCrossThreadStream;
class LockFreeStack;

class JobStreamBlockPool
{
public:
    static constexpr uint32_t kBlockSize = 131072;

    static void Create();
    static void Destroy();
    static JobStreamBlockPool* Get();

    // Resets the stream to chained blocks of the pool's size from AllocateBlock and FreeBlock.
    static void AttachStream(ChainedCrossThreadStream& stream);
    static void* AllocateBlock(uint32_t size);
    static void FreeBlock(void* block, uint32_t size);
    // Frees every cached block and every spare node.
    static void Trim();

    // Tests.
    static size_t GetCachedBlockCount();

private:
    struct Node;

    LockFreeStack* m_Cached = nullptr;
    LockFreeStack* m_Spare = nullptr;
};
} // namespace morix
