#pragma once
// Moves one particle value type through the transfer kinds on its own, as a module's field
// would be moved: the binary write into bytes, the binary read back, the type-tree build under a
// root of the type's own name, and the tolerant read guided by a stored tree.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix::test
{
template<class T>
dynamic_array<uint8_t> WriteValueBytes(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    value.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// True when the read stayed inside the bytes.
template<class T>
bool ReadValueBytes(const dynamic_array<uint8_t>& bytes, T& value)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    value.Transfer(transfer);
    const bool inside = !transfer.GetCacheReader().IsOutOfBounds();
    transfer.GetCacheReader().EndReading();
    return inside;
}

template<class T>
void DescribeValue(T& value, TypeTree& tree)
{
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(value, "Base", T::kTypeName);
}

template<class T>
bool ReadValueWithTree(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, T& value, const char* typeName = T::kTypeName)
{
    MemoryStreamCacheReader cache(bytes);
    TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), kTransferOptionNone, kMemTempAlloc);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    transfer.TransferRoot(value, typeName);
    const bool inside = !transfer.GetCacheReader().IsOutOfBounds();
    transfer.GetCacheReader().EndReading();
    return inside;
}
} // namespace morix::test
