#pragma once
// The stored shader records moved on their own: a record's binary write into bytes, its binary
// read (either byte order) back, its type tree, and its tolerant read guided by a stored tree;
// and the hand-written form of the render state's values.

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix::test
{
template<class Record>
std::vector<uint8_t> WriteRecord(Record& record)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    record.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The bytes consumed; outOfBounds tells whether the read ran past the end.
template<class Record, class Read = BinaryReadTransfer>
uint64_t ReadRecord(const std::vector<uint8_t>& stored, Record& record, bool* outOfBounds = nullptr)
{
    const dynamic_array<uint8_t> bytes(stored.data(), stored.data() + stored.size(), kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    Read transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    record.Transfer(transfer);
    if (outOfBounds != nullptr)
        *outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    return transfer.GetCacheReader().EndReading();
}

template<class Record>
void BuildRecordTree(Record& record, TypeTree& tree)
{
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(record, "Base", Record::GetTypeString());
}

// The tolerant read of bytes stored under tree; whether it stayed inside them. (Where it ends
// says little: it is the end of the last field read, in the order the routine asks for them.)
template<class Record>
bool ReadRecordWithTree(const TypeTree& tree, const std::vector<uint8_t>& stored, Record& record,
                        TransferOptionFlags flags = kTransferOptionNone)
{
    const dynamic_array<uint8_t> bytes(stored.data(), stored.data() + stored.size(), kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    bool outOfBounds = false;
    ReadWithTypeTree(record, Record::GetTypeString(), cache, 0, bytes.size(), tree.Root(), flags, kMemTempAlloc, &outOfBounds);
    return !outOfBounds;
}

// A render-state value: the float and its property name, "<noninit>" when unbound.
inline HandWrittenBytes& StateValue(HandWrittenBytes& bytes, float value, const std::string& name = "<noninit>")
{
    return bytes.Float(value).Text(name);
}

// The stored form of a new state with the given name.
inline HandWrittenBytes DefaultStateBytes(const std::string& name = "")
{
    HandWrittenBytes bytes;
    bytes.Text(name);
    for (int target = 0; target < 8; ++target)
        for (float value : {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 15.0f})
            StateValue(bytes, value);
    bytes.UInt8(0).Align();
    // Depth and raster, three stencil operations, masks, reference and fog numbers, fog colour.
    for (int i = 0; i < 7 + 12 + 6 + 4; ++i)
        StateValue(bytes, 0.0f);
    bytes.Text("<noninit>");
    bytes.Int32(-1).Int32(-1);
    bytes.Word(0);
    bytes.Int32(0);
    bytes.UInt8(0).Align();
    return bytes;
}
} // namespace morix::test
