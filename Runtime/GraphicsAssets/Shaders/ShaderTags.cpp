/*
 * Maps tag texts to integer ids and back through one process-wide registry: an ordered map that
 * ignores ASCII case goes from text to id, and an array indexed by id goes back. InitShaderTags
 * numbers the well-known texts, publishes the registry, then resolves the pass-type texts through
 * the ordinary look-up; later texts are added on demand under the registry's lock. Map and array
 * must grow together, because the array's size is the next id. Start-up and clean-up change the
 * registry pointer without that lock, so neither may overlap another call.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

#include <cstring>
#include <iterator>
#include <map>
#include <string_view>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"

namespace morix
{
namespace
{
constexpr const char* kUnknownTagName = "<unknown tag>";

constexpr unsigned char FoldTagASCII(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

// A to Z fold to a to z before comparing; other bytes compare as they are (unsigned); a
// prefix sorts first. Texts are looked up without copying them.
bool TagFoldedLess(std::string_view a, std::string_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
    {
        // The unsigned casts put bytes above 127 after the letters, whether plain char is signed
        // or not.
        const unsigned char left = FoldTagASCII(static_cast<unsigned char>(a[i]));
        const unsigned char right = FoldTagASCII(static_cast<unsigned char>(b[i]));
        if (left != right)
            return left < right;
    }
    // Reached when the shorter text matches throughout: "Pass" sorts before "PASSTHROUGH" because
    // 4 < 11, and equal lengths mean the same key.
    return a.size() < b.size();
}

std::string_view TagTextView(const String& text) { return std::string_view(text.c_str(), text.length()); }

// is_transparent lets find take a string_view, so a look-up builds no String. The overloads must
// agree on one order, or find would miss stored keys.
struct TagLess
{
    using is_transparent = void;
    bool operator()(const String& a, const String& b) const { return TagFoldedLess(TagTextView(a), TagTextView(b)); }
    bool operator()(const String& a, std::string_view b) const { return TagFoldedLess(TagTextView(a), b); }
    bool operator()(std::string_view a, const String& b) const { return TagFoldedLess(a, TagTextView(b)); }
};

using TagMap = std::map<String, ShaderTagID, TagLess, LabelledAllocator<std::pair<const String, ShaderTagID>, kMemShader>>;

struct TagRegistry
{
    TagMap map;
    // The text of each id, pointing into the map's nodes, which never move.
    dynamic_array<const String*> texts{kMemShader};
    ReadWriteSpinLock lock;
};

constexpr const char* kWellKnownTagTexts[] = {
#define MORIX_SHADER_TAG(identifier, text) text,
#include "Runtime/GraphicsAssets/Shaders/WellKnownShaderTags.inc"
#undef MORIX_SHADER_TAG
};
// The enum and this table expand the same list, so a text's position here is its enum value.
static_assert(std::size(kWellKnownTagTexts) == kWellKnownShaderTagCount);

constexpr const char* kPassTypeTexts[] = {
#define MORIX_SHADER_PASS_TYPE(identifier, text) text,
#include "Runtime/GraphicsAssets/Shaders/ShaderPassTypes.inc"
#undef MORIX_SHADER_PASS_TYPE
};
static_assert(std::size(kPassTypeTexts) == kShaderPassTypeCount);

TagRegistry* s_TagRegistry = nullptr;
// Read-only between start-up and clean-up.
ShaderTagID s_PassTypeTagIDs[kShaderPassTypeCount] = {};
} // namespace

ShaderTagID ShaderTagToID(const char* text) { return ShaderTagToID(text, text != nullptr ? std::strlen(text) : 0); }

ShaderTagID ShaderTagToID(const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return kShaderTagInvalid;
    TagRegistry* registry = s_TagRegistry;
    if (registry == nullptr)
        return kShaderTagInvalid;
    const std::string_view key(text, length);
    {
        ReadSpinLockScope scope(registry->lock);
        const TagMap::const_iterator found = registry->map.find(key);
        if (found != registry->map.end())
            return found->second;
    }
    String copy(text, length, kMemShader);
    WriteSpinLockScope scope(registry->lock);
    // Another thread may have added the text between the two holds. Without this second look
    // emplace would keep that thread's id while texts still grew, and this call would return an id
    // that later look-ups of the same text never give.
    const TagMap::const_iterator found = registry->map.find(key);
    if (found != registry->map.end())
        return found->second;
    const ShaderTagID id = static_cast<ShaderTagID>(registry->texts.size());
    const TagMap::iterator inserted = registry->map.emplace(std::move(copy), id).first;
    // Points at the key inside the node; copy has been moved from and dies on return.
    registry->texts.push_back(&inserted->first);
    return id;
}

String ShaderTagIDToName(ShaderTagID id)
{
    if (id == kShaderTagInvalid)
        return String(kMemString);
    TagRegistry* registry = s_TagRegistry;
    if (registry != nullptr && id > 0)
    {
        ReadSpinLockScope scope(registry->lock);
        if (static_cast<size_t>(id) < registry->texts.size())
        {
            // The reference is used only while the shared lock is held, though the node it names
            // stays put: a push_back may move the texts array itself.
            const String& text = *registry->texts[static_cast<size_t>(id)];
            return String(text.c_str(), text.length(), kMemString);
        }
    }
    return String(kUnknownTagName, kMemString);
}

ShaderTagID GetShaderPassTypeTagID(ShaderPassType passType)
{
    return passType >= 0 && passType < kShaderPassTypeCount ? s_PassTypeTagIDs[passType] : kShaderTagInvalid;
}

int GetShaderTagCount()
{
    TagRegistry* registry = s_TagRegistry;
    if (registry == nullptr)
        return 0;
    ReadSpinLockScope scope(registry->lock);
    return static_cast<int>(registry->texts.size());
}

void InitShaderTags()
{
    if (s_TagRegistry != nullptr)
        return;
    TagRegistry* registry = MORIX_NEW(TagRegistry, kMemShader);
    // "<invalid>" is registered like any text; the empty-text shortcut only skips the look-up.
    for (const char* text : kWellKnownTagTexts)
    {
        const TagMap::iterator inserted =
            registry->map.emplace(String(text, kMemShader), static_cast<ShaderTagID>(registry->texts.size())).first;
        registry->texts.push_back(&inserted->first);
    }
    // Must come before the loop below: ShaderTagToID reads s_TagRegistry and would answer
    // kShaderTagInvalid for each pass type while it is null. Until here no other thread can see
    // the registry, so it is filled without its lock.
    s_TagRegistry = registry;
    for (int passType = 0; passType < kShaderPassTypeCount; ++passType)
        s_PassTypeTagIDs[passType] = ShaderTagToID(kPassTypeTexts[passType]);
}

void CleanupShaderTags()
{
    TagRegistry* registry = s_TagRegistry;
    // With the pointer null, look-ups answer as they do before start-up. The pass-type ids are
    // reset too, since they belong to the registry being destroyed.
    s_TagRegistry = nullptr;
    for (ShaderTagID& id : s_PassTypeTagIDs)
        id = kShaderTagInvalid;
    if (registry != nullptr)
        MORIX_DELETE(registry, kMemShader);
}
} // namespace morix
