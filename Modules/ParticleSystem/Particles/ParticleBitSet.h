#pragma once
// One bit per particle slot in 32-bit words: bit i lives in word i / 32 at position i % 32.
// The words are (bits + 31) / 32, 4-byte aligned under the owner's label, and the bits above the
// bit count in the last word stay 0, so a copy of the words never carries stale state.
//
// Plain value owned by one particle store; the store's threading rules apply.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
class ParticleBitSet
{
public:
    explicit ParticleBitSet(MemoryLabel label) : m_Label(label) {}
    ~ParticleBitSet() { Free(); }
    ParticleBitSet(const ParticleBitSet&) = delete;
    ParticleBitSet& operator=(const ParticleBitSet&) = delete;

    size_t GetBitCount() const { return m_BitCount; }
    size_t GetWordCount() const { return m_WordCount; }
    const uint32_t* GetWords() const { return m_Words; }
    MemoryLabel GetLabel() const { return m_Label; }

    bool Get(size_t index) const { return index < m_BitCount && ((m_Words[index >> 5] >> (index & 31)) & 1u) != 0; }
    void Set(size_t index, bool on)
    {
        if (index >= m_BitCount)
            return;
        const uint32_t mask = 1u << (index & 31);
        m_Words[index >> 5] = on ? (m_Words[index >> 5] | mask) : (m_Words[index >> 5] & ~mask);
    }

    // n bits: 0 frees the words. Growing keeps every bit and clears the new ones; shrinking keeps
    // the first n. A failed allocation (logged by the memory system) keeps the set as it was.
    void Resize(size_t bits)
    {
        if (bits == 0)
        {
            Free();
            return;
        }
        const size_t words = (bits + 31) / 32;
        uint32_t* grown = static_cast<uint32_t*>(MORIX_MALLOC_ALIGNED(m_Label, words * sizeof(uint32_t), 4));
        if (grown == nullptr)
            return;
        const size_t kept = words < m_WordCount ? words : m_WordCount;
        if (kept != 0)
            std::memcpy(grown, m_Words, kept * sizeof(uint32_t));
        if (words > kept)
            std::memset(grown + kept, 0, (words - kept) * sizeof(uint32_t));
        // The old last word may hold bits past the old count only if something wrote them; clear
        // from the old count to the old word end so that growth shows only clear new bits.
        for (size_t bit = m_BitCount; bit < kept * 32; ++bit)
            grown[bit >> 5] &= ~(1u << (bit & 31));
        if (m_Words != nullptr)
            MORIX_FREE(m_Label, m_Words);
        m_Words = grown;
        m_BitCount = bits;
        m_WordCount = words;
        if ((bits & 31) != 0)
            m_Words[words - 1] &= (1u << (bits & 31)) - 1u;
    }

    // Every bit cleared; the count and the words stay.
    void ClearAll()
    {
        if (m_WordCount != 0)
            std::memset(m_Words, 0, m_WordCount * sizeof(uint32_t));
    }

    void Free()
    {
        if (m_Words != nullptr)
            MORIX_FREE(m_Label, m_Words);
        m_Words = nullptr;
        m_BitCount = 0;
        m_WordCount = 0;
    }

private:
    MemoryLabel m_Label;
    uint32_t* m_Words = nullptr;
    size_t m_BitCount = 0;
    size_t m_WordCount = 0;
};
} // namespace morix
