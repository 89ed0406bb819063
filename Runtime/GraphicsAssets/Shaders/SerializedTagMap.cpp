/*
 * Converts a tag map between ids in memory and text in the stream. Transfer goes through a
 * temporary list of text pairs: a binary write fills it from the ids beforehand, a read turns it
 * back into ids afterwards, and the sorted text map in between removes repeated names and fixes
 * the order.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedTagMap.h"

#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
namespace
{
struct TagMapTextLess
{
    bool operator()(const String& a, const String& b) const { return String::Less(a, b); }
};
using TagMapTexts = std::map<String, String, TagMapTextLess, LabelledAllocator<std::pair<const String, String>, kMemTempAlloc>>;
using TagMapTextPair = TransferPair<String, String>;
} // namespace

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    dynamic_array<TagMapTextPair> pairs(kMemTempAlloc);
    if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        // In id order, so that of two ids with one text the lower one is kept.
        TagMapTexts texts;
        for (const TagIDMap::value_type& entry : tags)
            texts.emplace(ShaderTagIDToName(entry.first), ShaderTagIDToName(entry.second));
        pairs.reserve(texts.size());
        for (const TagMapTexts::value_type& entry : texts)
            pairs.push_back(TagMapTextPair{entry.first, entry.second});
    }
    TransferUnalignedMap(transfer, pairs, "tags");
    if constexpr (kIsShaderRecordReadKind<TransferFunction>)
    {
        // Without a stored field the record's tags stay as they were.
        if (!DidReadShaderField(transfer))
            return;
        TagMapTexts texts;
        // emplace ignores a name already present, so the first of two equal names keeps its value.
        for (TagMapTextPair& pair : pairs)
            texts.emplace(std::move(pair.first), std::move(pair.second));
        // Assignment lets later entries win: "LightMode" sorts before "lightmode" and both give
        // one id, so the value of "lightmode" remains.
        for (const TagMapTexts::value_type& entry : texts)
            tags[ShaderTagToID(entry.first)] = ShaderTagToID(entry.second);
    }
}

MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedTagMap);
} // namespace morix
