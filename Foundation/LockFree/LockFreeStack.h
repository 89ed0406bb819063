#pragma once
// A lock-free LIFO of caller-owned nodes. A node is any record that begins with a
// LockFreeNode (its link word). The head pointer and a change counter are swapped together
// in one 128-bit compare-and-swap, so a node popped and pushed back between another
// thread's read and swap cannot fool that swap (ABA).
//
// Nodes must stay allocated while any stack that they have been on is in use: a popping
// thread may still read the link of a node that another thread has just taken. Return
// nodes to pools, not to the allocator. For the same reason, a node that may be read by a
// stale pop has its link written only through SetNext (an atomic store).
//
// Every operation may be called from any thread at any time, except Reset, which needs
// the stack to be idle.

#include <cstdint>

#include "Foundation/LockFree/AtomicPair.h"

namespace morix
{
struct LockFreeNode
{
    LockFreeNode* next;

    LockFreeNode* GetNext() const { return __atomic_load_n(&next, __ATOMIC_RELAXED); }
    void SetNext(LockFreeNode* node) { __atomic_store_n(&next, node, __ATOMIC_RELAXED); }
};

// Links nodes one after another into a chain for PushRange; the nodes stay the caller's
// until the chain is handed over.
struct LockFreeNodeChain
{
    LockFreeNode* first = nullptr;
    LockFreeNode* last = nullptr;

    void Append(LockFreeNode* node)
    {
        node->SetNext(nullptr);
        if (last != nullptr)
            last->SetNext(node);
        else
            first = node;
        last = node;
    }
};

class LockFreeStack
{
public:
    LockFreeStack() { Reset(); }
    LockFreeStack(const LockFreeStack&) = delete;
    LockFreeStack& operator=(const LockFreeStack&) = delete;

    void Push(LockFreeNode* node);
    // Pushes a chain already linked from first to last; last's link receives the old head.
    void PushRange(LockFreeNode* first, LockFreeNode* last);
    // The top node, or null when the stack is empty.
    LockFreeNode* Pop();
    // Detaches the whole stack and returns its top node (null when empty).
    LockFreeNode* PopAll();
    // Takes the top node together with the nodes linked after it up to lastOfRun(top) (top
    // itself for a run of one) in one swap, and returns the top (null when empty) with the
    // run's last node in last. lastOfRun may be handed a node another thread has just taken
    // and be reading it while that thread rewrites it: it must only make atomic reads and
    // answer some node of the pools; the swap then fails and the run is read again.
    template<class LastOfRun>
    LockFreeNode* PopRun(LastOfRun lastOfRun, LockFreeNode*& last);
    void Reset();
    bool IsEmpty() const;

    // Incremented by every successful change.
    uint64_t GetCounter() const;

private:
    AtomicPair m_Head; // {top node, counter}
};

// Reads the link of a node that another thread may have popped and be reusing meanwhile; a
// stale value only makes the following swap fail.
LockFreeNode* ReadLinkOfPossiblyReusedNode(const LockFreeNode* node);

template<class LastOfRun>
LockFreeNode* LockFreeStack::PopRun(LastOfRun lastOfRun, LockFreeNode*& last)
{
    AtomicPair expected = LoadPairTorn(&m_Head);
    for (;;)
    {
        LockFreeNode* top = WordToPointer<LockFreeNode>(expected.first);
        if (top == nullptr)
        {
            last = nullptr;
            return nullptr;
        }
        LockFreeNode* runLast = lastOfRun(top);
        LockFreeNode* next = ReadLinkOfPossiblyReusedNode(runLast);
        if (CompareAndSwapPair(&m_Head, expected, AtomicPair{PointerToWord(next), expected.second + 1}))
        {
            last = runLast;
            return top;
        }
    }
}

static_assert(sizeof(LockFreeStack) == 16 && alignof(LockFreeStack) == 16, "the stack is one 128-bit pair");

// A stack on the heap, zeroed, 16-byte aligned, under the label "Thread".
LockFreeStack* CreateLockFreeStack();
// Frees a block allocated under the label "Thread" (the stack of CreateLockFreeStack).
void FreeThreadLabelBlock(void* block);
} // namespace morix
