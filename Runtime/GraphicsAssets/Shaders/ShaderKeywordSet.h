#pragma once
// ShaderKeywordSet: a set of shader keyword indices (ShaderKeywords.h), the device layer's
// ShaderKeywordBits with the conversions to and from keyword names. A plain value, copied
// freely; the empty set is all zero. Materials, sub-programs and the global shader state
// carry one.
//
// Threads: a set belongs to its holder; the conversions to and from names call the keyword
// registry, which any thread may.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxDevice/Programs/ShaderKeywordBits.h"

namespace morix
{
class ShaderKeywordSet : public ShaderKeywordBits
{
public:
    constexpr ShaderKeywordSet() = default;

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
};
} // namespace morix
