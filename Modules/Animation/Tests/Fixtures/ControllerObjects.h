#pragma once
// The AnimatorController object's binary form written by hand, as the tests lay out its tables,
// and the binary read of such bytes into an object.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix::test
{
// The tables after the controller pair: ranges as {state id, layer, start, count} words.
struct StoredTables
{
    std::vector<std::pair<uint32_t, std::string>> names;
    std::vector<int32_t> clips;
    std::vector<std::vector<uint32_t>> ranges;
    std::vector<uint32_t> indices;
    std::vector<int32_t> behaviours;
    bool multiThreaded = false;
};

// The object's bytes as the binary form lays them out; references as {instance ID, 0}.
inline std::vector<uint8_t> ControllerObjectBytes(const std::string& name, const dynamic_array<uint8_t>& pair, const StoredTables& tables)
{
    HandWrittenBytes bytes;
    bytes.Text(name);
    std::vector<uint8_t> out = bytes.Get();
    out.insert(out.end(), pair.begin(), pair.end());
    HandWrittenBytes rest;
    rest.Int32(static_cast<int32_t>(tables.names.size()));
    for (const auto& [id, text] : tables.names)
        rest.Word(id).Text(text);
    rest.Int32(static_cast<int32_t>(tables.clips.size()));
    for (int32_t clip : tables.clips)
        rest.Int32(clip).Int64(0);
    rest.Int32(static_cast<int32_t>(tables.ranges.size()));
    for (const std::vector<uint32_t>& range : tables.ranges)
        for (uint32_t word : range)
            rest.Word(word);
    rest.Int32(static_cast<int32_t>(tables.indices.size()));
    for (uint32_t index : tables.indices)
        rest.Word(index);
    rest.Int32(static_cast<int32_t>(tables.behaviours.size()));
    for (int32_t behaviour : tables.behaviours)
        rest.Int32(behaviour).Int64(0);
    rest.UInt8(tables.multiThreaded ? 1 : 0).Align();
    out.insert(out.end(), rest.Get().begin(), rest.Get().end());
    return out;
}

inline void ReadObject(Object& object, const std::vector<uint8_t>& stored)
{
    const dynamic_array<uint8_t> bytes(stored.data(), stored.data() + stored.size(), kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    object.VirtualTransfer(transfer);
    transfer.GetCacheReader().EndReading();
}

// An empty controller's pair: a size of 0, three empty arrays and empty default values.
inline dynamic_array<uint8_t> EmptyPair()
{
    HandWrittenBytes pair;
    pair.Word(0);
    for (int i = 0; i < 9; ++i)
        pair.Int32(0);
    return dynamic_array<uint8_t>(pair.Get().data(), pair.Get().data() + pair.Size(), kMemTempAlloc);
}
} // namespace morix::test
