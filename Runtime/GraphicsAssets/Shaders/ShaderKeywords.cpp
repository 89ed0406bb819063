/*
 * Maps keyword names to small fixed indices and back through one registry shared by all threads. A
 * sorted map answers name look-ups, and an array answers index look-ups by pointing at the map's
 * keys. Both grow together under the exclusive lock. Start-up must create the registry before
 * names can be registered, and it registers the built-in names first so that they take the lowest
 * indices. The remaining functions sort and join lists of names.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string_view>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"

namespace morix
{
namespace
{
// The view borrows the string's characters, so it must not outlive the string or a change to it.
std::string_view KeywordNameView(const String& text) { return std::string_view(text.c_str(), text.length()); }

// Byte-wise, case-sensitive, a prefix first (string_view compares as unsigned chars); looks
// names up without copying them.
struct KeywordLess
{
    using is_transparent = void;
    // The three overloads must give the same order, or a look-up by view would miss names that
    // were inserted as strings.
    bool operator()(const String& a, const String& b) const { return String::Less(a, b); }
    bool operator()(const String& a, std::string_view b) const { return KeywordNameView(a) < b; }
    bool operator()(std::string_view a, const String& b) const { return a < KeywordNameView(b); }
};

using KeywordMap = std::map<String, int32_t, KeywordLess, LabelledAllocator<std::pair<const String, int32_t>, kMemShader>>;

struct KeywordRegistry
{
    // An entry is never erased while the registry lives, which keeps the pointers in names valid.
    KeywordMap map;
    ReadWriteSpinLock lock;
    // The name of each index, pointing into the map's nodes, which never move.
    const String* names[kMaxShaderKeywords] = {};
    // Slots below count are filled and the rest are null; count is also the next index to hand
    // out.
    int count = 0;
};

constexpr const char* kBuiltinKeywordNames[] = {
#define MORIX_BUILTIN_SHADER_KEYWORD(identifier, name) name,
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaderKeywords.inc"
#undef MORIX_BUILTIN_SHADER_KEYWORD
};
// The array and the enum come from the same list, and registration in array order makes each
// built-in index equal its enum value.
static_assert(std::size(kBuiltinKeywordNames) == kBuiltinShaderKeywordCount);

// The lock lives inside the registry and does not cover this pointer, so start-up and clean-up
// must not overlap with other calls.
KeywordRegistry* s_KeywordRegistry = nullptr;

// The overflow message lists every registered keyword in registry (name) order; it walks the
// map under the shared hold.
void ReportKeywordOverflow(KeywordRegistry& registry, std::string_view name)
{
    // The name is printed with an explicit length because a view need not end in a terminator.
    String message = FormatString("Maximum number (%i) of shader keywords exceeded, keyword %.*s will be ignored.\nYou will have to "
                                  "delete some shaders or make them use less keywords.\nKeywords used in project now:",
                                  kMaxShaderKeywords, static_cast<int>(name.size()), name.data());
    {
        // The lock is taken here, so the caller must have released its own hold first.
        ReadSpinLockScope scope(registry.lock);
        for (const KeywordMap::value_type& entry : registry.map)
        {
            message.Append(" ", 1);
            message.Append(entry.first);
        }
    }
    LogMessageOnce(message, kLogModeError, 0);
}
} // namespace

int GetOrCreateShaderKeyword(const char* name) { return GetOrCreateShaderKeyword(name, name != nullptr ? std::strlen(name) : 0); }

int GetOrCreateShaderKeyword(const char* name, size_t length)
{
    KeywordRegistry* registry = s_KeywordRegistry;
    if (registry == nullptr)
        return kOverflowShaderKeyword;
    // A null name becomes the empty name, which is looked up and registered like any other.
    const std::string_view key(name != nullptr ? name : "", name != nullptr ? length : 0);
    bool full;
    {
        ReadSpinLockScope scope(registry->lock);
        const KeywordMap::const_iterator found = registry->map.find(key);
        if (found != registry->map.end())
            return found->second;
        // The count never falls while the registry lives, so a full answer is final. A not-full
        // answer may be outdated once the shared lock is released, and is checked again under the
        // exclusive one.
        full = registry->count >= kMaxShaderKeywords;
    }
    if (!full)
    {
        // Copied outside the lock; dropped again when another caller got there first.
        String copy(key.data(), key.size(), kMemShader);
        WriteSpinLockScope scope(registry->lock);
        const KeywordMap::const_iterator found = registry->map.find(key);
        if (found != registry->map.end())
            return found->second;
        if (registry->count < kMaxShaderKeywords)
        {
            // The map entry, the name slot and the count change under one hold, so readers never
            // see an index without its name.
            const int index = registry->count;
            const KeywordMap::iterator inserted = registry->map.emplace(std::move(copy), index).first;
            registry->names[index] = &inserted->first;
            registry->count = index + 1;
            return index;
        }
    }
    // Reached when the registry was full at the first look or filled up in between: if count was
    // 255 and another thread took index 255, this name ends here.
    ReportKeywordOverflow(*registry, key);
    return kOverflowShaderKeyword;
}

String GetShaderKeywordName(int index)
{
    KeywordRegistry* registry = s_KeywordRegistry;
    if (registry == nullptr || index < 0 || index >= kMaxShaderKeywords)
        return String(kMemString);
    ReadSpinLockScope scope(registry->lock);
    // Slots from count upward hold null, so this check must come before the dereference, under the
    // same lock that guards count.
    if (index >= registry->count)
        return String(kMemString);
    const String& name = *registry->names[index];
    return String(name.c_str(), name.length(), kMemString);
}

int GetShaderKeywordCount()
{
    KeywordRegistry* registry = s_KeywordRegistry;
    if (registry == nullptr)
        return 0;
    ReadSpinLockScope scope(registry->lock);
    return registry->count;
}

void SortKeywordNames(dynamic_array<String>& names)
{
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return String::Less(a, b); });
}

void JoinWithSpaces(const dynamic_array<String>& strings, String& output)
{
    // The output is emptied before the list is read, so it must not be one of the strings in the
    // list.
    output.clear();
    size_t total = 0;
    // One extra byte per string covers the separators: "A" and "BC" reserve 5 for the 4 characters
    // of "A BC".
    for (const String& text : strings)
        total += text.length() + 1;
    output.Reserve(total);
    for (const String& text : strings)
    {
        if (!output.empty())
            output.Append(" ", 1);
        output.Append(text);
    }
}

void JoinSortedKeywordNames(const dynamic_array<String>& names, String& output)
{
    // Sorting works on a copy, so the caller's list keeps its order.
    dynamic_array<String> sorted(names, kMemTempAlloc);
    SortKeywordNames(sorted);
    JoinWithSpaces(sorted, output);
}

void InitShaderKeywords()
{
    if (s_KeywordRegistry != nullptr)
        return;
    // The pointer must be set before the loop, since registration goes through it and would
    // otherwise answer with the overflow index.
    s_KeywordRegistry = MORIX_NEW(KeywordRegistry, kMemShader);
    for (const char* name : kBuiltinKeywordNames)
        GetOrCreateShaderKeyword(name);
}

void CleanupShaderKeywords()
{
    KeywordRegistry* registry = s_KeywordRegistry;
    // Cleared before the delete, so later calls take their no-registry path; another start-up
    // numbers keywords from 0 again.
    s_KeywordRegistry = nullptr;
    if (registry != nullptr)
        MORIX_DELETE(registry, kMemShader);
}
} // namespace morix
