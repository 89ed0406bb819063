#pragma once
// ShaderKeywordSet: a set of shader keyword indices (ShaderKeywords.h), four 64-bit words;
// index k is bit (k mod 64) of word (k / 64). A plain value, copied freely; the empty set is
// all zero. Materials, sub-programs and the global shader state carry one.
//
// Threads: a set belongs to its holder; the conversions to and from names call the keyword
// registry, which any thread may.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
class ShaderKeywordSet
{
public:
    static constexpr int kWordCount = 4;

    constexpr ShaderKeywordSet() = default;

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
    int Count() const;
    uint64_t GetWord(int word) const { return m_Words[word]; }
    void SetWord(int word, uint64_t bits) { m_Words[word] = bits; }

    bool operator==(const ShaderKeywordSet& other) const = default;

    // Clears the set, then enables every keyword the text names (names separated by single
    // spaces; runs of spaces and spaces at either end are skipped), creating keywords as
    // needed. Texts shorter than 1999 characters are split on the stack.
    void SetFromString(const char* text);
    void SetFromString(const String& text) { SetFromString(text.c_str()); }
    // The names of the set's keywords, sorted byte-wise; the list is emptied first.
    void GetNames(dynamic_array<String>& names) const;
    // Those names joined with single spaces.
    void ToString(String& output) const;

private:
    static constexpr bool IsValidIndex(int index) { return index >= 0 && index < kWordCount * 64; }

    uint64_t m_Words[kWordCount] = {};
};
} // namespace morix
