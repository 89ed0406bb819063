// The stored form of a material and of its saved properties. Maps are written sorted by name
// and read keeping the first of repeated names; override tags and disabled passes are stored
// by name and live as tag ids in the material's shared data.
#include "Runtime/GraphicsAssets/Materials/Material.h"

#include <algorithm>
#include <map>
#include <type_traits>

#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/GraphicsAssets/Materials/MaterialShaderAccess.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
namespace
{
// True for both JSON kinds, writer and reader, so Material::Transfer can leave them out at compile
// time with one test.
template<class TransferFunction>
inline constexpr bool kIsJsonKind = std::is_same_v<TransferFunction, JsonWriteTransfer> || std::is_same_v<TransferFunction, JsonReadTransfer>;

// The key of sheets stored at version 2 or lower: a record holding the name.
struct LegacyPropertyNameKey
{
    LegacyPropertyNameKey() : name(kMemString) {}

    String name;

    // The type name given for a key record, where newer sheets store a plain string as the key.
    static const char* GetTypeString() { return "FastPropertyName"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};

// The two overloads give InsertReadEntries one way to reach the name, whichever key form was read.
const char* KeyText(const String& key) { return key.c_str(); }
const char* KeyText(const LegacyPropertyNameKey& key) { return key.name.c_str(); }

// Replaces the whole map with the entries read: names become ids, and whatever the map held before
// is gone. With "_Glow" read as 1 and then again as 2, the second emplace does nothing and the map
// keeps 1.
template<class Key, class Value>
void InsertReadEntries(MorixPropertySheet::Map<Value>& map, dynamic_array<TransferPair<Key, Value>>& entries)
{
    map.clear();
    for (TransferPair<Key, Value>& entry : entries)
    {
        FastPropertyName name;
        name.SetName(KeyText(entry.first));
        // A repeated name keeps its first entry.
        map.emplace(name.GetId(), entry.second);
    }
}

// Moves one map in the form each transfer kind needs. Only the binary write looks at sorted, which
// must then be non-null; only the type-tree read looks at legacyKeys. A kind that matches no
// branch leaves both the stream and the map alone.
template<class TransferFunction, class Value>
void TransferSavedMap(TransferFunction& transfer, MorixPropertySheet::Map<Value>& map, const MorixPropertySheet::SortedList<Value>* sorted,
                      const char* fieldName, bool legacyKeys)
{
    using Entry = TransferPair<String, Value>;
    if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        // Ids are turned back into names here, since the stored form is keyed by text. The order
        // of sorted is kept as it comes, so the caller must have sorted it.
        dynamic_array<Entry> entries(kMemTempAlloc);
        entries.reserve(sorted->size());
        for (const auto& [id, value] : *sorted)
            entries.push_back(Entry{String(FastPropertyName::FromId(id).GetName()), value});
        TransferUnalignedMap(transfer, entries, fieldName);
    }
    else if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        // Building a type tree needs the layout of an entry and no values, so an empty list is
        // passed.
        dynamic_array<Entry> entries(kMemTempAlloc);
        TransferUnalignedMap(transfer, entries, fieldName);
    }
    else if constexpr (kIsBinaryReadKind<TransferFunction>)
    {
        // A binary read has no test for a missing field: the map is replaced even when the list
        // read is empty.
        dynamic_array<Entry> entries(kMemTempAlloc);
        TransferUnalignedMap(transfer, entries, fieldName);
        InsertReadEntries(map, entries);
    }
    else if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        if (legacyKeys)
        {
            // Older sheets wrap each key in a record with a "name" field, so the pair type has to
            // match that shape for the stored tree to be read.
            dynamic_array<TransferPair<LegacyPropertyNameKey, Value>> entries(kMemTempAlloc);
            transfer.TransferWithTypeString(entries, fieldName, "map");
            // When the stored tree lacks the field, the map keeps its present entries; inserting
            // the empty list would clear them.
            if (transfer.DidReadLastField())
                InsertReadEntries(map, entries);
        }
        else
        {
            dynamic_array<Entry> entries(kMemTempAlloc);
            transfer.TransferWithTypeString(entries, fieldName, "map");
            if (transfer.DidReadLastField())
                InsertReadEntries(map, entries);
        }
    }
}
} // namespace

template<class TransferFunction>
void MorixTexEnv::Transfer(TransferFunction& transfer)
{
    // The order of these three calls is the stored layout in the binary kinds, so changing it
    // changes the format.
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

template<class TransferFunction>
void MorixPropertySheet::Transfer(TransferFunction& transfer)
{
    // Version 3 is the first with plain string keys; a type-tree read of version 1 or 2 takes the
    // legacy path below.
    transfer.SetVersion(kVersion);
    bool legacyKeys = false;
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        legacyKeys = transfer.IsStoredVersionAtMost(2);
    // Filled only for a binary write. Other kinds pass the empty lists along, and TransferSavedMap
    // does not look at them there.
    SortedList<MorixTexEnv> texEnvs;
    SortedList<float> floats;
    SortedList<ColorRGBA> colors;
    if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        CollectSortedTexEnvs(texEnvs);
        CollectSortedFloats(floats);
        CollectSortedColors(colors);
    }
    // Texture environments, floats, colours: the binary kinds rely on this same order in writing
    // and reading.
    TransferSavedMap(transfer, m_TexEnvs, &texEnvs, "m_TexEnvs", legacyKeys);
    TransferSavedMap(transfer, m_Floats, &floats, "m_Floats", legacyKeys);
    TransferSavedMap(transfer, m_Colors, &colors, "m_Colors", legacyKeys);
}

// One routine serves every kind, with the branch chosen at compile time. The main branch fixes the
// stored order of fields; around it, a write first gathers names from the shared data, and a read
// afterwards rebuilds the shared data from the names.
template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    // A material moves through the binary, type-tree and remapping kinds only.
    if constexpr (kIsJsonKind<TransferFunction>)
    {
        (void)transfer;
        return;
    }
    else if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        // Remapping visits only the base object, the shader and the saved textures, the parts that
        // are handled as references here. Entries are changed in place, so the ids that order the
        // map stay as they are.
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Shader, "m_Shader");
        for (auto& entry : EditSavedProperties().m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
    }
    else
    {
        if constexpr (kIsBinaryWriteKind<TransferFunction>)
        {
            // A material whose properties were never built still writes every property its
            // shader declares.
            if (m_SharedData == nullptr || !m_SharedData->HasFlag(kPropertiesValid))
            {
                // AddMissingFromStore adds only absent names, so saved values win over the
                // shader's defaults. Without a runtime form there are no defaults, and only what
                // is already saved gets written.
                Shader* shader = m_Shader.Get();
                if (const ShaderPropertyStore* defaults = MaterialShaderHasRuntime(shader) ? MaterialShaderDefaults(shader) : nullptr)
                    EditSavedProperties().AddMissingFromStore(*defaults);
            }
        }
        NamedObject::Transfer(transfer);
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_Shader, "m_Shader");
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
        transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
        // Alignment is part of the layout: writing and reading both pass through this call between
        // the same two fields.
        transfer.Align();
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

        using TagEntry = TransferPair<String, String>;
        // Both lists hold names, not ids. A write fills them before the transfer, a read has them
        // filled by it, and in other cases they stay empty.
        dynamic_array<TagEntry> tags(kMemTempAlloc);
        dynamic_array<String> passes(kMemTempAlloc);
        if constexpr (kIsBinaryWriteKind<TransferFunction>)
        {
            // A material without shared data writes two empty lists.
            if (m_SharedData != nullptr)
            {
                // Named, a later pair of the same tag name replaces the value; written in name order.
                std::map<String, String, std::less<String>, LabelledAllocator<std::pair<const String, String>, kMemTempAlloc>> named;
                for (const SharedMaterialData::TagPair& pair : m_SharedData->stringTagMap)
                    named[ShaderTagIDToName(pair.tag)] = ShaderTagIDToName(pair.value);
                for (auto& [tag, value] : named)
                    tags.push_back(TagEntry{tag, value});
                // Disabled passes keep the order they have in the shared data; unlike the tags
                // they are not sorted by name.
                for (int32_t id : m_SharedData->disabledShaderPasses)
                    passes.push_back(ShaderTagIDToName(id));
            }
        }
        TransferUnalignedMap(transfer, tags, "stringTagMap");
        transfer.Transfer(passes, "disabledShaderPasses");
        transfer.Align();

        if constexpr (TransferFunction::IsReading())
        {
            // Here emplace keeps the first of repeated names, whereas the write side's index
            // assignment keeps the last. If "Queue" is read with "A" and then "B", the result is
            // "A".
            std::map<String, String, std::less<String>, LabelledAllocator<std::pair<const String, String>, kMemTempAlloc>> named;
            for (TagEntry& entry : tags)
                named.emplace(entry.first, entry.second);
            // The order matters: the record must exist, then be held by this material alone, and
            // only then may a reference to it be taken. Render nodes may hold the earlier record,
            // which must not change under them.
            EnsureSharedData();
            UnshareData();
            SharedMaterialData& data = *m_SharedData;
            data.stringTagMap.clear();
            for (auto& [tag, value] : named)
            {
                // The loop runs in name order, but the array must be sorted by tag id, because
                // FindOverrideTag searches it by halves. Ids 12 and then 5 are inserted at 0 and
                // 0, giving 5, 12.
                const int32_t tagId = ShaderTagToID(tag);
                const int32_t valueId = ShaderTagToID(value);
                // Kept even for an empty value (id 0), which tag look-ups read as no override.
                SharedMaterialData::TagPair* begin = data.stringTagMap.data();
                // Both pointers are taken again on each pass, since an insert may move the
                // storage.
                SharedMaterialData::TagPair* end = begin + data.stringTagMap.size();
                // SetOverrideTag is not used here because it drops a pair whose value id is below
                // 1.
                SharedMaterialData::TagPair* at = std::lower_bound(
                    begin, end, tagId, [](const SharedMaterialData::TagPair& pair, int32_t id) { return pair.tag < id; });
                if (at != end && at->tag == tagId)
                    at->value = valueId;
                else
                    data.stringTagMap.insert(data.stringTagMap.begin() + (at - begin), SharedMaterialData::TagPair{tagId, valueId});
            }
            data.disabledShaderPasses.clear();
            // Clearing empties the list, and this call gives up its storage as well before the
            // names read are added.
            data.disabledShaderPasses.ReleaseStorage();
            for (const String& name : passes)
                data.disabledShaderPasses.push_back(ShaderTagToID(name));
        }
        // Reads count as edits (the next checksum looks again); other kinds leave the maps alone.
        transfer.Transfer(TransferFunction::IsReading() ? EditSavedProperties() : m_SavedProperties, "m_SavedProperties");
    }
}

// Records of a sheet are read and written by other callers too (stored data of other classes, tests).
MORIX_INSTANTIATE_TRANSFER_ROUTINE(MorixTexEnv);
MORIX_IMPLEMENT_OBJECT_TRANSFER(Material);
} // namespace morix
