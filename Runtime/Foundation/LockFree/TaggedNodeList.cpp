/*
 * Keeps a list head and a tag in one pair that is swapped as a unit, so an add or claim prepared
 * under an old tag fails. AddIfTag pushes a chain while the tag holds; ClaimIfTag and
 * ExchangeForTag detach the whole chain and leave an empty list under another tag.
 */
#include "Runtime/Foundation/LockFree/TaggedNodeList.h"

#include "Runtime/Foundation/Logging/Log.h"

namespace morix
{
namespace
{
inline uint64_t ToWord(LockFreeNode* node)
{
    return reinterpret_cast<uintptr_t>(node);
}

inline LockFreeNode* ToNode(uint64_t word)
{
    return reinterpret_cast<LockFreeNode*>(static_cast<uintptr_t>(word));
}
} // namespace

void TaggedNodeList::Reset()
{
    StorePairUnshared(&m_Pair, AtomicPair{0, 0});
}

void TaggedNodeList::Set(LockFreeNode* head, uint64_t tag)
{
    StorePairUnshared(&m_Pair, AtomicPair{ToWord(head), tag});
}

// Reads one half only; use Load when head and tag must come from the same moment.
uint64_t TaggedNodeList::GetTag() const
{
    return __atomic_load_n(&m_Pair.second, __ATOMIC_ACQUIRE);
}

LockFreeNode* TaggedNodeList::GetHead() const
{
    return ToNode(__atomic_load_n(&m_Pair.first, __ATOMIC_ACQUIRE));
}

void TaggedNodeList::Load(LockFreeNode*& head, uint64_t& tag)
{
    const AtomicPair value = LoadPairAtomic(&m_Pair);
    head = ToNode(value.first);
    tag = value.second;
}

bool TaggedNodeList::AddIfTag(LockFreeNode* first, LockFreeNode* last, uint64_t expectedTag)
{
    if (first == nullptr || last == nullptr)
    {
        MORIX_LOG_ERROR("A null node was added to a tagged node list");
        return false;
    }
    AtomicPair expected = LoadPairTorn(&m_Pair);
    while (expected.second == expectedTag)
    {
        // Relinked on each try, because a failed swap may mean the head has changed.
        last->SetNext(ToNode(expected.first));
        if (CompareAndSwapPair(&m_Pair, expected, AtomicPair{ToWord(first), expectedTag}))
            return true;
    }
    return false;
}

LockFreeNode* TaggedNodeList::ClaimIfTag(LockFreeNode* head, uint64_t tag)
{
    // A claim with tag 7 leaves tag 8, so a second claim with the same arguments returns null.
    AtomicPair expected{ToWord(head), tag};
    if (CompareAndSwapPair(&m_Pair, expected, AtomicPair{0, tag + 1}))
        return head;
    return nullptr;
}

LockFreeNode* TaggedNodeList::ExchangeForTag(uint64_t newTag)
{
    AtomicPair expected = LoadPairTorn(&m_Pair);
    while (!CompareAndSwapPair(&m_Pair, expected, AtomicPair{0, newTag}))
    {
    }
    return ToNode(expected.first);
}
} // namespace morix
