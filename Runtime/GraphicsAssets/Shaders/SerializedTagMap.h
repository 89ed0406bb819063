#pragma once
// SerializedTagMap: the tags of a sub-shader, a pass or a pass state. Files name tags and
// their values by text ("tags", a "map" of "pair" {"first" name, "second" value}); in memory
// the map holds tag ids (ShaderTags.h), name id to value id.
//
// A read first collects the stored pairs into a temporary map ordered by the names' bytes
// (the first of two equal names is kept), then merges them into the record's map in name
// order without emptying it: an id already there takes the new value. Two names that differ
// only in letter case are one tag; the value of the one that sorts later wins. A write turns
// the ids back into text, drops a repeated name text and stores the entries in name order.
//
// Threads: the record belongs to its shader; the tag registry it converts through may be
// called from any thread.

#include <cstddef>
#include <map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
class SerializedTagMap
{
public:
    using TagIDMap = std::map<ShaderTagID, ShaderTagID, std::less<ShaderTagID>,
                              LabelledAllocator<std::pair<const ShaderTagID, ShaderTagID>, kMemShader>>;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    // The count of an empty map.
    static constexpr size_t kMinimumStoredBytes = 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The value id of the tag; 0 when absent.
    ShaderTagID Find(ShaderTagID name) const
    {
        const TagIDMap::const_iterator found = tags.find(name);
        return found != tags.end() ? found->second : kShaderTagInvalid;
    }

    TagIDMap tags;
};
} // namespace morix
