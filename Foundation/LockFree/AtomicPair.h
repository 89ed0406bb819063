#pragma once
// The atomic primitives that the threads and the lock-free containers share.
//
// An AtomicPair is two 64-bit words, 16-byte aligned, that the stack, the queue and the
// tagged list change together in one 128-bit compare-and-swap (cmpxchg16b; the build
// passes -mcx16, and the __sync builtins inline it). Pairs are read in one of two ways:
// - LoadPairTorn: two single-word atomic loads. The halves may come from different
//   moments; that is harmless before a compare-and-swap, which then simply fails.
// - LoadPairAtomic: one 128-bit read (a compare-and-swap of 0 for 0), for callers that act
//   on the pair itself. It needs writable memory.
// Every compare-and-swap is a full barrier. Any thread.

#include <cstdint>

#if defined(__SANITIZE_THREAD__)
#define MORIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORIX_THREAD_SANITIZER 1
#endif
#endif

namespace morix
{
struct alignas(16) AtomicPair
{
    uint64_t first;
    uint64_t second;
};

static_assert(sizeof(AtomicPair) == 16, "a pair is one 128-bit word");

namespace atomic_pair_detail
{
using Wide = unsigned __int128;

inline Wide Pack(uint64_t first, uint64_t second) { return (static_cast<Wide>(second) << 64) | first; }

inline Wide* AsWide(AtomicPair* pair) { return reinterpret_cast<Wide*>(pair); }
} // namespace atomic_pair_detail

// The containers keep node pointers in the pair's first word.
template<class Node>
inline uint64_t PointerToWord(Node* node)
{
    return reinterpret_cast<uintptr_t>(node);
}

template<class Node>
inline Node* WordToPointer(uint64_t word)
{
    return reinterpret_cast<Node*>(static_cast<uintptr_t>(word));
}

// Stores desired when the pair equals expected and returns true; otherwise returns false
// with the pair's current value in expected.
inline bool CompareAndSwapPair(AtomicPair* pair, AtomicPair& expected, AtomicPair desired)
{
    using namespace atomic_pair_detail;
    const Wide expectedWide = Pack(expected.first, expected.second);
    const Wide previous = __sync_val_compare_and_swap(AsWide(pair), expectedWide, Pack(desired.first, desired.second));
    if (previous == expectedWide)
        return true;
    expected.first = static_cast<uint64_t>(previous);
    expected.second = static_cast<uint64_t>(previous >> 64);
    return false;
}

// The first word carries the pointer of the containers; it is read with acquire ordering
// so that the node it names is seen as its publisher wrote it.
inline AtomicPair LoadPairTorn(const AtomicPair* pair)
{
    AtomicPair value;
    value.first = __atomic_load_n(&pair->first, __ATOMIC_ACQUIRE);
    value.second = __atomic_load_n(&pair->second, __ATOMIC_RELAXED);
    return value;
}

inline AtomicPair LoadPairAtomic(AtomicPair* pair)
{
    using namespace atomic_pair_detail;
    const Wide value = __sync_val_compare_and_swap(AsWide(pair), Wide(0), Wide(0));
    return AtomicPair{static_cast<uint64_t>(value), static_cast<uint64_t>(value >> 64)};
}

// Owner-side store of both words, for a pair that no compare-and-swap races with. Each
// word is stored atomically so that concurrent single-word readers see no data race.
inline void StorePairUnshared(AtomicPair* pair, AtomicPair value)
{
    __atomic_store_n(&pair->first, value.first, __ATOMIC_RELAXED);
    __atomic_store_n(&pair->second, value.second, __ATOMIC_RELEASE);
}

// A full memory fence. ThreadSanitizer does not model fences (GCC warns about them); under
// it the fence is left out, and the synchronising calls around it carry the ordering.
inline void FullMemoryFence()
{
#if !defined(MORIX_THREAD_SANITIZER)
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
#endif
}
} // namespace morix
