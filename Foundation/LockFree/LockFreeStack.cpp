#include "Foundation/LockFree/LockFreeStack.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
void LockFreeStack::Push(LockFreeNode* node) { PushRange(node, node); }

void LockFreeStack::PushRange(LockFreeNode* first, LockFreeNode* last)
{
    if (first == nullptr || last == nullptr)
    {
        MORIX_LOG_ERROR("A null node was pushed onto a lock-free stack");
        return;
    }
    AtomicPair expected = LoadPairTorn(&m_Head);
    for (;;)
    {
        last->SetNext(WordToPointer<LockFreeNode>(expected.first));
        if (CompareAndSwapPair(&m_Head, expected, AtomicPair{PointerToWord(first), expected.second + 1}))
            return;
    }
}

// Pop reads the link of a node that another thread may already have popped and be using
// for something else (a bucket block handed out, a job node being filled); a stale value
// only makes the following compare-and-swap fail. The race is by design, and the thread
// sanitizer cannot see that the counter makes it harmless, so this one read is kept out of
// its view. The word is aligned, so the load is whole on this processor.
__attribute__((no_sanitize("thread"))) LockFreeNode* ReadLinkOfPossiblyReusedNode(const LockFreeNode* node)
{
    return *static_cast<LockFreeNode* const volatile*>(&node->next);
}

LockFreeNode* LockFreeStack::Pop()
{
    AtomicPair expected = LoadPairTorn(&m_Head);
    for (;;)
    {
        LockFreeNode* top = WordToPointer<LockFreeNode>(expected.first);
        if (top == nullptr)
            return nullptr;
        // The node may have been taken by another thread meanwhile; its link is then stale
        // and the counter makes the swap below fail.
        LockFreeNode* next = ReadLinkOfPossiblyReusedNode(top);
        if (CompareAndSwapPair(&m_Head, expected, AtomicPair{PointerToWord(next), expected.second + 1}))
            return top;
    }
}

LockFreeNode* LockFreeStack::PopAll()
{
    AtomicPair expected = LoadPairTorn(&m_Head);
    for (;;)
    {
        LockFreeNode* top = WordToPointer<LockFreeNode>(expected.first);
        if (top == nullptr)
            return nullptr;
        if (CompareAndSwapPair(&m_Head, expected, AtomicPair{0, expected.second + 1}))
            return top;
    }
}

void LockFreeStack::Reset() { StorePairUnshared(&m_Head, AtomicPair{0, 0}); }

bool LockFreeStack::IsEmpty() const { return __atomic_load_n(&m_Head.first, __ATOMIC_ACQUIRE) == 0; }

uint64_t LockFreeStack::GetCounter() const { return __atomic_load_n(&m_Head.second, __ATOMIC_RELAXED); }

LockFreeStack* CreateLockFreeStack()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeStack), alignof(LockFreeStack));
    if (memory == nullptr)
        return nullptr;
    return new (memory) LockFreeStack();
}

void FreeThreadLabelBlock(void* block) { MORIX_FREE(kMemThread, block); }
} // namespace morix
