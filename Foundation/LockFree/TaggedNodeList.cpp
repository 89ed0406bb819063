#include "Foundation/LockFree/TaggedNodeList.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
void TaggedNodeList::Reset() { StorePairUnshared(&m_Pair, AtomicPair{0, 0}); }

void TaggedNodeList::Set(LockFreeNode* head, uint64_t tag) { StorePairUnshared(&m_Pair, AtomicPair{PointerToWord(head), tag}); }

uint64_t TaggedNodeList::GetTag() const
{
    const uint64_t tag = __atomic_load_n(&m_Pair.second, __ATOMIC_ACQUIRE);
#if defined(MORIX_THREAD_SANITIZER)
    // Head and tag change together in one 128-bit swap, which the thread sanitizer files
    // under the pair's first word only, so the acquire it sees is that word's. Read after the
    // tag, it takes in the swap that wrote the tag; read before, it may miss it, and the work
    // a completed group published would look unordered against its waiter.
    (void)__atomic_load_n(&m_Pair.first, __ATOMIC_ACQUIRE);
#endif
    return tag;
}

LockFreeNode* TaggedNodeList::GetHead() const { return WordToPointer<LockFreeNode>(__atomic_load_n(&m_Pair.first, __ATOMIC_ACQUIRE)); }

void TaggedNodeList::Load(LockFreeNode*& head, uint64_t& tag)
{
    const AtomicPair value = LoadPairAtomic(&m_Pair);
    head = WordToPointer<LockFreeNode>(value.first);
    tag = value.second;
}

void TaggedNodeList::LoadTorn(LockFreeNode*& head, uint64_t& tag) const
{
    const AtomicPair value = LoadPairTorn(&m_Pair);
    head = WordToPointer<LockFreeNode>(value.first);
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
        last->SetNext(WordToPointer<LockFreeNode>(expected.first));
        if (CompareAndSwapPair(&m_Pair, expected, AtomicPair{PointerToWord(first), expectedTag}))
            return true;
    }
    return false;
}

LockFreeNode* TaggedNodeList::ClaimIfTag(LockFreeNode* head, uint64_t tag)
{
    AtomicPair expected{PointerToWord(head), tag};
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
    return WordToPointer<LockFreeNode>(expected.first);
}
} // namespace morix
