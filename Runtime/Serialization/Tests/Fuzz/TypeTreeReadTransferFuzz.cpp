// The tolerant read over a hostile stored tree and hostile object bytes. The first byte
// picks the byte order (bit 0) and whether the tree is the flat form (bit 1, else the
// recursive form of version 11); then comes the stored tree, and the rest is the object's
// data. The read of every field kind (numbers, strings, arrays of values, strings and
// structs, typeless blocks, streaming info) must stay inside the tree and the data, never
// hang, and leave no container larger than the data could hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/TestSupport/LayoutImages.h"

namespace
{
using namespace morix;

void CheckBounded(const test::LayoutRows& rows, size_t dataSize)
{
    if (rows.text.length() > dataSize || rows.ints.size() > dataSize || rows.bytes.size() > dataSize ||
        rows.blob.GetData().size() > dataSize || rows.names.size() > dataSize || rows.streaming.path.length() > dataSize)
        std::abort();
    for (const String& name : rows.names)
        if (name.length() > dataSize)
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    morix::RegisterTypeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const int32_t formatVersion = (data[0] & 2) != 0 ? 17 : 11;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (!ReadTypeTree(tree, position, end, formatVersion, swapBytes))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    const TransferOptionFlags flags = swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone;

    test::LayoutRows rows;
    bool outOfBounds = false;
    const uint64_t consumed = ReadWithTypeTree(rows, "LayoutRows", cache, 0, bytes.size(), tree.Root(), flags, kMemTempAlloc, &outOfBounds);
    if (consumed > bytes.size())
        std::abort();
    CheckBounded(rows, bytes.size());
    return 0;
}
