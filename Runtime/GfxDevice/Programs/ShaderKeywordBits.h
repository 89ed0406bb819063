#pragma once
// ShaderKeywordBits: the bits of a set of shader keyword indices, four 64-bit words; index k is
// bit (k mod 64) of word (k / 64). What a device sees of a keyword set (a program's create
// info carries one); the keyword names belong to the shader assets' ShaderKeywordSet, which
// adds the conversions to and from names on top of these bits.
//
// Threads: a plain value, copied freely; it belongs to its holder.

#include <bit>
#include <cstdint>

namespace morix
{
class ShaderKeywordBits
{
public:
    static constexpr int kWordCount = 4;

    constexpr ShaderKeywordBits() = default;

    void Enable(int index)
    {
        if (IsValidIndex(index))
            m_Words[index >> 6] |= uint64_t(1) << (index & 63);
    }
    void Disable(int index)
    {
        if (IsValidIndex(index))
            m_Words[index >> 6] &= ~(uint64_t(1) << (index & 63));
    }
    bool IsEnabled(int index) const { return IsValidIndex(index) && (m_Words[index >> 6] >> (index & 63) & 1) != 0; }
    void Reset()
    {
        for (uint64_t& word : m_Words)
            word = 0;
    }
    bool IsEmpty() const { return (m_Words[0] | m_Words[1] | m_Words[2] | m_Words[3]) == 0; }
    int Count() const
    {
        int count = 0;
        for (uint64_t word : m_Words)
            count += std::popcount(word);
        return count;
    }
    uint64_t GetWord(int word) const { return m_Words[word]; }
    void SetWord(int word, uint64_t bits) { m_Words[word] = bits; }

    bool operator==(const ShaderKeywordBits& other) const = default;

protected:
    static constexpr bool IsValidIndex(int index) { return index >= 0 && index < kWordCount * 64; }

    uint64_t m_Words[kWordCount] = {};
};
} // namespace morix
