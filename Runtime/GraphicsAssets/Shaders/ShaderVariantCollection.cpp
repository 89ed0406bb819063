/*
 * Keeps, per shader, an ordered set of variants (a pass type plus a keyword set), edits and
 * queries it, and hands it to the warm-up. Shaders are keyed by instance id. The calls that take
 * names turn them into a keyword set and forward to the calls that take one. An edit that changes
 * the content clears the warmed-up flag, so the next WarmUp runs again. For serialization the map
 * is flattened into temporary entries that hold keywords as text, and after a read it is rebuilt
 * from them, with order and pass types checked.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderWarmup.h"

namespace morix
{
namespace
{
// The stored forms of the map's entries: keyword sets as their names.
struct StoredVariantInfo
{
    String keywords{kMemTempAlloc};
    int32_t passType = 0;

    static constexpr size_t kMinimumStoredBytes = 8;
    static const char* GetTypeString() { return "VariantInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keywords, "keywords");
        // The keyword text can have any length, so the position is realigned before the integer
        // that follows.
        transfer.Align();
        transfer.Transfer(passType, "passType");
    }
};

struct StoredShaderInfo
{
    dynamic_array<StoredVariantInfo> variants{kMemTempAlloc};

    static const char* GetTypeString() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(variants, "variants", "set");
    }
};

struct StoredShaderEntry
{
    PPtr<Shader> first;
    StoredShaderInfo second;

    // TransferUnalignedMap gives this to ReadCount when it reads the number of entries.
    static constexpr size_t kMinimumStoredBytes = 16;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

bool IsKeywordBlank(char c) { return c == ' ' || c == '\t'; }

// Walks the indices upwards, so the names come out in index order, whatever order they were
// enabled in. An empty set gives an empty text, which KeywordSetFromNames turns back into an empty
// set.
String KeywordSetToNames(const ShaderKeywordSet& keywords)
{
    String text(kMemTempAlloc);
    for (int index = 0; index < ShaderKeywordSet::kWordCount * 64; ++index)
    {
        if (!keywords.IsEnabled(index))
            continue;
        if (!text.empty())
            text.AppendCString(" ");
        text.Append(GetShaderKeywordName(index));
    }
    return text;
}

// Splits at spaces only and resolves each name to its index in the running process, so stored data
// does not depend on keyword numbering. Repeated spaces yield nothing: in "A  B" the token at 0
// ends at 1, the one at 2 is empty and skipped, and the next runs from 3 to 4.
ShaderKeywordSet KeywordSetFromNames(const String& text)
{
    ShaderKeywordSet keywords;
    const char* characters = text.c_str();
    const size_t length = text.length();
    size_t start = 0;
    while (start < length)
    {
        size_t end = start;
        while (end < length && characters[end] != ' ')
            ++end;
        if (end > start)
        {
            const int index = GetOrCreateShaderKeyword(characters + start, end - start);
            keywords.Enable(index);
        }
        start = end + 1;
    }
    return keywords;
}
} // namespace

// A strict order: pass type first, then the keyword words from the highest down. If word 1 is the
// highest that differs, 0 in a and 1 in b, a comes first whatever word 0 holds. Equal variants
// give false both ways, which is how a repeat is recognised.
bool ShaderVariantLess(const ShaderVariant& a, const ShaderVariant& b)
{
    if (a.passType != b.passType)
        return a.passType < b.passType;
    for (int word = ShaderKeywordSet::kWordCount - 1; word >= 0; --word)
    {
        const uint64_t left = a.keywords.GetWord(word);
        const uint64_t right = b.keywords.GetWord(word);
        if (left != right)
            return left < right;
    }
    return false;
}

// Each element is one keyword, trimmed of spaces and tabs at both ends only: " FOG_A\t" has length
// 7 and is cut to the range 1 to 6. Blank elements are ignored, and a null array gives the empty
// set whatever the count.
ShaderKeywordSet KeywordSetFromStringArray(const String* names, size_t count)
{
    ShaderKeywordSet keywords;
    for (size_t element = 0; names != nullptr && element < count; ++element)
    {
        const char* characters = names[element].c_str();
        size_t start = 0;
        size_t end = names[element].length();
        while (start < end && IsKeywordBlank(characters[start]))
            ++start;
        while (end > start && IsKeywordBlank(characters[end - 1]))
            --end;
        if (end == start)
            continue;
        keywords.Enable(GetOrCreateShaderKeyword(characters + start, end - start));
    }
    return keywords;
}

MORIX_IMPLEMENT_TYPE_RECORD(ShaderVariantCollection);

ShaderVariantCollection::ShaderVariantCollection(MemoryLabel label) : NamedObject(label) {}

ShaderVariantCollection::~ShaderVariantCollection() = default;

bool ShaderVariantCollection::AddVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidVariantPassType(passType))
        return false;
    // Creates the shader's list on first use. The insert into a new list succeeds, so a refused
    // duplicate never leaves an empty list behind.
    VariantList& list = m_Shaders.try_emplace(shader->GetInstanceID()).first->second;
    if (!list.insert(ShaderVariant{keywords, passType}).second)
        return false;
    // Reached only when the content changed; a duplicate leaves the warmed-up state as it was.
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidVariantPassType(passType))
        return false;
    // Uses find, so a removal that matches nothing adds no entry. When the last variant goes, the
    // shader's empty list stays in the map.
    const auto entry = m_Shaders.find(shader->GetInstanceID());
    if (entry == m_Shaders.end() || entry->second.erase(ShaderVariant{keywords, passType}) == 0)
        return false;
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords) const
{
    if (shader == nullptr || !IsValidVariantPassType(passType))
        return false;
    const auto entry = m_Shaders.find(shader->GetInstanceID());
    return entry != m_Shaders.end() && entry->second.contains(ShaderVariant{keywords, passType});
}

bool ShaderVariantCollection::AddVariantByNames(const Shader* shader, int32_t passType, const String* names, size_t count)
{
    return AddVariant(shader, passType, KeywordSetFromStringArray(names, count));
}

bool ShaderVariantCollection::RemoveVariantByNames(const Shader* shader, int32_t passType, const String* names, size_t count)
{
    return RemoveVariant(shader, passType, KeywordSetFromStringArray(names, count));
}

// The names go through GetOrCreateShaderKeyword here as well, so a query resolves keywords exactly
// as an add does.
bool ShaderVariantCollection::ContainsVariantByNames(const Shader* shader, int32_t passType, const String* names, size_t count) const
{
    return ContainsVariant(shader, passType, KeywordSetFromStringArray(names, count));
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

int32_t ShaderVariantCollection::GetVariantCount() const
{
    // Sums the variants, not the shaders, so a shader whose list has been emptied adds 0.
    size_t count = 0;
    for (const auto& entry : m_Shaders)
        count += entry.second.size();
    return static_cast<int32_t>(count);
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set before anything else, so that an attempt that fails is not repeated.
    m_WarmedUp = true;
    // An empty collection still counts as warmed up; the next AddVariant that succeeds clears the
    // flag.
    if (m_Shaders.empty())
        return;
    WarmupShaderVariants(*this);
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    dynamic_array<StoredShaderEntry> entries(kMemTempAlloc);
    // Kinds that do not read start from the current map; the reads start with no entries and fill
    // them from the stored data.
    if constexpr (!kIsShaderRecordReadKind<TransferFunction>)
    {
        entries.reserve(m_Shaders.size());
        for (const auto& [id, variants] : m_Shaders)
        {
            StoredShaderEntry& stored = entries.emplace_back();
            stored.first = PPtr<Shader>::FromInstanceID(id);
            stored.second.variants.reserve(variants.size());
            for (const ShaderVariant& variant : variants)
            {
                StoredVariantInfo& info = stored.second.variants.emplace_back();
                info.keywords = KeywordSetToNames(variant.keywords);
                info.passType = variant.passType;
            }
        }
    }
    TransferUnalignedMap(transfer, entries, "m_Shaders");
    // Building the type tree and writing leave the content unchanged, so the map needs no
    // rebuilding.
    if constexpr (kIsTypeTreeBuildKind<TransferFunction> || kIsBinaryWriteKind<TransferFunction>)
        return;
    else
    {
        // A read, or keys the remapper may have rewritten: the map again from the entries.
        if constexpr (kIsShaderRecordReadKind<TransferFunction>)
        {
            // A tolerant read that found no stored m_Shaders keeps the present variants instead of
            // replacing them with an empty map.
            if (!DidReadShaderField(transfer))
                return;
        }
        // The stored variants should arrive strictly in order and of valid pass types; anything
        // else is put in order or dropped, with one warning.
        ShaderMap rebuilt;
        bool normalized = false;
        for (const StoredShaderEntry& stored : entries)
        {
            // When two entries resolve to the same instance id, the first one's variants stand and
            // the later entry is skipped whole.
            const auto [entry, inserted] = rebuilt.try_emplace(stored.first.GetInstanceID());
            if (!inserted)
                continue;
            VariantList& list = entry->second;
            ShaderVariant previous;
            bool havePrevious = false;
            for (const StoredVariantInfo& info : stored.second.variants)
            {
                if (!IsValidVariantPassType(info.passType))
                {
                    normalized = true;
                    continue;
                }
                const ShaderVariant variant{KeywordSetFromNames(info.keywords), info.passType};
                // Compares with the direct predecessor among the valid variants. With equal
                // keywords and pass types 1, 3, 2, the 2 is not after the 3 and sets the flag; a
                // repeat sets it too, since neither sorts before the other. The ordered list then
                // puts the one in place and drops the other.
                if (havePrevious && !ShaderVariantLess(previous, variant))
                    normalized = true;
                // In order, each goes right at the end.
                list.insert(list.end(), variant);
                previous = variant;
                havePrevious = true;
            }
        }
        // m_Shaders is untouched until the new map is complete; the old content is destroyed with
        // rebuilt at the end of this block.
        m_Shaders.swap(rebuilt);
        if (normalized)
            MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                     "Shader variant collection '%s' held variants out of order, repeated or of an invalid pass type; "
                                     "they were sorted and the others dropped",
                                     GetName());
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ShaderVariantCollection);

void RegisterClass_ShaderVariantCollection()
{
    RegisterClass<ShaderVariantCollection>(
        {.className = "ShaderVariantCollection", .classID = ShaderVariantCollection::kClassID, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(ShaderVariantCollection);
} // namespace morix
