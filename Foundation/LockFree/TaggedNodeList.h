#pragma once
// A node list paired with a 64-bit tag, both changed together in one 128-bit
// compare-and-swap. The job system keeps a group's job chain (later its waiters) and its
// state tag here: adding only succeeds while the tag still holds the expected value, and
// claiming or completing moves the tag on.
//
// Set and Reset are plain stores by the owner while no other thread changes the list;
// every other operation may be called from any thread.

#include <cstdint>

#include "Foundation/LockFree/AtomicPair.h"
#include "Foundation/LockFree/LockFreeStack.h"

namespace morix
{
class TaggedNodeList
{
public:
    TaggedNodeList() { Reset(); }
    TaggedNodeList(const TaggedNodeList&) = delete;
    TaggedNodeList& operator=(const TaggedNodeList&) = delete;

    void Reset();
    void Set(LockFreeNode* head, uint64_t tag);

    uint64_t GetTag() const;
    LockFreeNode* GetHead() const;
    // Head and tag as one 128-bit read, so the two belong together.
    void Load(LockFreeNode*& head, uint64_t& tag);
    // Head, then tag, each read on its own: the pair may be torn, the tag never older than
    // the head. Cheaper than Load (no locked cycle, no write to the line), for callers that act
    // on the pair only through a compare-and-swap of it, or on the tag alone.
    void LoadTorn(LockFreeNode*& head, uint64_t& tag) const;

    // Prepends the chain first..last while the tag equals expectedTag; false as soon as the
    // tag differs, leaving the list unchanged.
    bool AddIfTag(LockFreeNode* first, LockFreeNode* last, uint64_t expectedTag);
    // Swaps {head, tag} for {null, tag + 1}; the head on success, null otherwise.
    LockFreeNode* ClaimIfTag(LockFreeNode* head, uint64_t tag);
    // Replaces the pair with {null, newTag} and returns the old head.
    LockFreeNode* ExchangeForTag(uint64_t newTag);

private:
    AtomicPair m_Pair; // {head node, tag}
};

static_assert(sizeof(TaggedNodeList) == 16 && alignof(TaggedNodeList) == 16, "the list is one 128-bit pair");
} // namespace morix
