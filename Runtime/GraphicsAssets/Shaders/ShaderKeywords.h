#pragma once
// The process's shader keyword registry: every keyword name gets a fixed index from 0 to 255
// for the life of the process. The 33 built-in keywords (BuiltinShaderKeywords.inc) take 0 to
// 32 at start-up; names that content brings in get the next indices in the order they are
// first asked for. Indices are dense and never reused or renumbered. The 257th distinct name
// is not registered: it gets 255 (so a set that receives it gains the last keyword) and an
// error listing the registered keywords is logged once.
//
// The registry lives from its start-up entry (order -1, before the property names) to its
// clean-up; asked without it, GetOrCreateShaderKeyword answers 255 and names are empty.
//
// Threads: any thread. Look-ups of known names take the registry's lock shared; a new name is
// copied outside the lock and its index decided under the exclusive hold, after a second look.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
constexpr int kMaxShaderKeywords = 256;
// What a name that does not fit gets: the index of the last keyword.
constexpr int kOverflowShaderKeyword = kMaxShaderKeywords - 1;

enum BuiltinShaderKeyword : int32_t
{
#define MORIX_BUILTIN_SHADER_KEYWORD(identifier, name) kShaderKeyword##identifier,
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaderKeywords.inc"
#undef MORIX_BUILTIN_SHADER_KEYWORD
    kBuiltinShaderKeywordCount
};

// The index of the name (case-sensitive), registering it when new.
int GetOrCreateShaderKeyword(const char* name);
int GetOrCreateShaderKeyword(const char* name, size_t length);
inline int GetOrCreateShaderKeyword(const String& name) { return GetOrCreateShaderKeyword(name.c_str(), name.length()); }
// The keyword's name; empty when no keyword has that index.
String GetShaderKeywordName(int index);
// The number of keywords registered.
int GetShaderKeywordCount();

// A sorted copy of the names (bytes compared as unsigned, a prefix first) joined with single
// spaces.
void JoinSortedKeywordNames(const dynamic_array<String>& names, String& output);
// The strings in list order joined with single spaces.
void JoinWithSpaces(const dynamic_array<String>& strings, String& output);
// Sorts the list ascending by byte-wise comparison.
void SortKeywordNames(dynamic_array<String>& names);

// The registry's start-up and clean-up (the start-up entry calls them; tests may too).
void InitShaderKeywords();
void CleanupShaderKeywords();
} // namespace morix
