/*
 * Implements the acknowledgement window as one class over one to four 32-bit words, either
 * allocated here or lying inside a received packet. Both factories end in the same object, which
 * differs only in whether its destructor frees the words. The words are held in host order, so
 * bytes from the wire are converted on the way in and WriteBigEndian converts them on the way out.
 */
#include "Modules/MNET/Protocol/AckBitWindow.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix::mnet
{
namespace
{
uint32_t ReadBigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

// The words are reached through byte copies: a borrowed window lies wherever the acknowledgement
// section of a received packet starts, which need not be 4-aligned.
class WordWindow final : public AckBitWindow
{
public:
    WordWindow(uint8_t* words, uint8_t count, bool owns) : m_Owns(owns), m_Words(words), m_Count(count) {}
    ~WordWindow() override
    {
        if (m_Owns && m_Words != nullptr)
            MORIX_FREE(kMemMnet, m_Words);
        m_Words = nullptr;
    }
    WordWindow(const WordWindow&) = delete;
    WordWindow& operator=(const WordWindow&) = delete;

    uint32_t BitCount() const override { return uint32_t(m_Count) * 32; }
    int Test(uint16_t bit) const override
    {
        if (bit >= BitCount())
            return 0;
        // With 2 words, bit 40 is in word 2 - 1 - 1 = 0 at position 8. A bit past the window reads
        // as 0.
        return int(Word(m_Count - 1u - bit / 32u) >> (bit % 32) & 1u);
    }
    void Set(uint16_t bit) override
    {
        if (bit < BitCount())
        {
            const uint32_t i = m_Count - 1u - bit / 32u;
            SetWord(i, Word(i) | 1u << (bit % 32));
        }
    }
    bool HasGapInOldest(uint16_t n) const override
    {
        // Past the window every bit would go: a gap is any zero at all.
        const uint32_t bits = n < BitCount() ? n : BitCount();
        // The oldest bits are the high ones, starting at word 0. For n = 40, word 0 must be all
        // ones and then the top 8 bits of word 1 must equal 0xFF. When n covers the whole window r
        // is 0, so the word past the end is not read.
        const uint32_t q = bits / 32, r = bits % 32;
        for (uint32_t i = 0; i < q; ++i)
            if (Word(i) != 0xFFFFFFFFu)
                return true;
        return r > 0 && (Word(q) >> (32 - r)) != ((1u << r) - 1);
    }
    void Shift(uint16_t n) override
    {
        const uint32_t last = m_Count - 1u;
        // Handled apart because last - q below would wrap for such an n. Nothing old survives,
        // only the new bit 0.
        if (n >= BitCount())
        {
            std::memset(m_Words, 0, 4u * m_Count);
            SetWord(last, 1);
            return;
        }
        // With 4 words and n = 40, q is 1 and r is 8: words 0 and 1 are built from words 1 to 3,
        // word 2 is word 3 shifted by 8, and word 3 is cleared before bit 0 is set.
        const uint32_t q = n / 32, r = n % 32;
        // Going upwards, each step reads only words not yet overwritten. The r == 0 case is
        // separate because shifting a 32-bit word by 32 is undefined.
        for (uint32_t i = 0; i < last - q; ++i)
            SetWord(i, r == 0 ? Word(i + q) : (Word(i + q) << r) | (Word(i + q + 1) >> (32 - r)));
        SetWord(last - q, Word(last) << r);
        for (uint32_t i = last - q + 1; i <= last; ++i)
            SetWord(i, 0);
        SetWord(last, Word(last) | 1u);
    }
    void WriteBigEndian(uint8_t* destination) const override
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const uint32_t w = Word(i);
            destination[4 * i] = uint8_t(w >> 24);
            destination[4 * i + 1] = uint8_t(w >> 16);
            destination[4 * i + 2] = uint8_t(w >> 8);
            destination[4 * i + 3] = uint8_t(w);
        }
    }
    void SetAll() override { std::memset(m_Words, 0xFF, 4u * m_Count); }
    void Print() const override
    {
        auto word = [&](uint32_t i) { return i < m_Count ? Word(i) : 0u; };
        LogPrintf("acks: {%x} {%x} {%x} {%x}\n", word(3), word(2), word(1), word(0));
    }

private:
    uint32_t Word(uint32_t i) const
    {
        uint32_t w;
        std::memcpy(&w, m_Words + 4 * i, 4);
        return w;
    }
    void SetWord(uint32_t i, uint32_t w) { std::memcpy(m_Words + 4 * i, &w, 4); }

    uint8_t m_Owns;
    uint8_t* m_Words;
    uint8_t m_Count;
};

bool ValidType(uint32_t acksType) { return acksType >= 1 && acksType <= 4; }
} // namespace

AckBitWindow* CreateAckBitWindow(uint32_t acksType)
{
    if (!ValidType(acksType))
        return nullptr;
    auto* words = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(uint32_t) * acksType, 16));
    if (words == nullptr)
        return nullptr;
    // Starting with ones means HasGapInOldest finds no gap for ids from before the first message.
    std::memset(words, 0xFF, sizeof(uint32_t) * acksType);
    void* block = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(WordWindow), alignof(WordWindow));
    if (block == nullptr)
    {
        MORIX_FREE(kMemMnet, words);
        return nullptr;
    }
    return new (block) WordWindow(words, uint8_t(acksType), true);
}

AckBitWindow* AckBitWindowOverWire(uint32_t acksType, uint8_t* bytes)
{
    if (!ValidType(acksType) || bytes == nullptr)
        return nullptr;
    // The words are converted where they lie; a packet's bytes need not be 4-aligned there.
    for (uint32_t i = 0; i < acksType; ++i)
    {
        // The conversion changes the packet itself, so it must be done once only: a second window
        // over the same bytes would swap them back.
        const uint32_t host = ReadBigEndian(bytes + 4 * i);
        std::memcpy(bytes + 4 * i, &host, 4);
    }
    void* block = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(WordWindow), alignof(WordWindow));
    if (block == nullptr)
        return nullptr;
    return new (block) WordWindow(bytes, uint8_t(acksType), false);
}

AckBitWindow* AckBitWindowOverWire(uint32_t acksType, uint8_t* bytes, size_t available)
{
    // The type is checked first, which keeps the product at 16 or less.
    if (!ValidType(acksType) || available < 4u * acksType)
        return nullptr;
    return AckBitWindowOverWire(acksType, bytes);
}

void DestroyAckBitWindow(AckBitWindow* window)
{
    if (window == nullptr)
        return;
    // The object was built by placement new, so its destructor is called by hand; it frees the
    // words if owned, then the block goes.
    window->~AckBitWindow();
    MORIX_FREE(kMemMnet, window);
}
} // namespace morix::mnet
