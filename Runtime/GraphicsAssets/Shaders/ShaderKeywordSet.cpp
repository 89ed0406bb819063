/*
 * Converts between space-separated keyword text and a set of keyword bits, going through the
 * shared registry for both directions. Reading text may register new keywords, while writing names
 * only looks them up.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

namespace morix
{
namespace
{
// Texts shorter than this are split on the stack.
constexpr size_t kKeywordSetStackSplitLength = 1999;
} // namespace

void ShaderKeywordSet::SetFromString(const char* text)
{
    Reset();
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text);
    char stackBuffer[kKeywordSetStackSplitLength];
    // A text of 1998 characters fills the stack buffer exactly with its terminator; 1999 takes the
    // heap.
    char* buffer = length < kKeywordSetStackSplitLength ? stackBuffer : static_cast<char*>(MORIX_MALLOC(kMemTempAlloc, length + 1));
    if (buffer == nullptr)
        return;
    std::memcpy(buffer, text, length + 1);
    size_t start = 0;
    // The loop includes the terminator so that the last word is closed too. For "A  B", the second
    // space finds i equal to start and adds nothing.
    for (size_t i = 0; i <= length; ++i)
    {
        if (buffer[i] != ' ' && buffer[i] != '\0')
            continue;
        if (i > start)
            Enable(GetOrCreateShaderKeyword(buffer + start, i - start));
        start = i + 1;
    }
    if (buffer != stackBuffer)
        MORIX_FREE(kMemTempAlloc, buffer);
}

void ShaderKeywordSet::GetNames(dynamic_array<String>& names) const
{
    names.clear();
    names.reserve(static_cast<size_t>(Count()));
    for (int index = 0; index < kWordCount * 64; ++index)
    {
        if (IsEnabled(index))
            names.push_back(GetShaderKeywordName(index));
    }
    // Bits are visited in index order, which follows registration, so sorting is what makes the
    // result independent of it.
    SortKeywordNames(names);
}

void ShaderKeywordSet::ToString(String& output) const
{
    dynamic_array<String> names(kMemTempAlloc);
    GetNames(names);
    JoinWithSpaces(names, output);
}
} // namespace morix
