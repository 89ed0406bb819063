/*
 * Moves object state through byte arrays by running VirtualTransfer with a binary transfer set up
 * over a memory stream cache. Copying and comparing are built from the same write and read
 * functions, and both sides use the same flags because the bytes do not describe their own layout.
 */
#include "Runtime/Serialization/MemorySerialization.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

namespace morix
{
namespace
{
const char kTypesDoNotMatch[] = "Source and Destination Types do not match";

// Builds a type tree from each object itself, not from its class, so two objects of one class can
// differ here.
bool SameTypeTree(Object& a, Object& b)
{
    TypeTree treeA(kMemTypeTree);
    TypeTree treeB(kMemTypeTree);
    GenerateTypeTree(a, treeA, kTransferOptionNoComponentLinks);
    GenerateTypeTree(b, treeB, kTransferOptionNoComponentLinks);
    return TypeTreeEqual(treeA.Root(), treeB.Root());
}
} // namespace

bool WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, TransferOptionFlags flags)
{
    data.ReleaseStorage();
    MemoryStreamCacheWriter cache(data);
    BinaryWriteTransfer transfer(flags);
    BlockCacheWriter& writer = transfer.GetCacheWriter();
    writer.InitWrite(cache);
    object.VirtualTransfer(transfer);
    // The position is taken before CompleteWriting, which resizes the array to the written size.
    // Comparing the two afterwards shows whether the array really holds as many bytes as the
    // transfer produced.
    const uint64_t written = writer.GetPosition();
    const bool completed = writer.CompleteWriting();
    if (!completed || written != data.size())
    {
        MORIX_LOG_ERROR("Error while writing serialized data.");
        return false;
    }
    return true;
}

bool ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& data, TransferOptionFlags flags)
{
    MemoryStreamCacheReader cache(data);
    BinaryReadTransfer transfer(flags, object.GetMemoryLabel());
    BlockCacheReader& reader = transfer.GetCacheReader();
    reader.InitRead(cache, 0, data.size());
    object.VirtualTransfer(transfer);
    // Compared at full width: a 32-bit comparison would let a read end past a large array wrap.
    const uint64_t end = reader.EndReading();
    if (end > data.size())
    {
        MORIX_LOG_ERROR("Error while reading serialized data.");
        return false;
    }
    // The reader already reported the violation; the caller still learns of it.
    return !reader.IsOutOfBounds();
}

// Sizes are compared first, so memcmp stays within both arrays; two empty arrays count as equal
// without a call on their data pointers.
bool CompareSerializedData(Object& a, Object& b)
{
    dynamic_array<uint8_t> bytesA(kMemTempAlloc);
    dynamic_array<uint8_t> bytesB(kMemTempAlloc);
    WriteObjectToVector(a, bytesA, kTransferOptionNoComponentLinks);
    WriteObjectToVector(b, bytesB, kTransferOptionNoComponentLinks);
    return bytesA.size() == bytesB.size() && (bytesA.empty() || std::memcmp(bytesA.data(), bytesB.data(), bytesA.size()) == 0);
}

bool CopySerializedData(Object& source, Object& destination)
{
    if (source.GetTypeRecord() != destination.GetTypeRecord())
    {
        MORIX_LOG_ERROR("%s", kTypesDoNotMatch);
        return false;
    }
    // Equal type records settle the layout unless the class has a per-instance layout, so the
    // costlier tree comparison runs just for those. Both refusals come before the destination is
    // touched.
    if (source.HasPerInstanceLayout() && !SameTypeTree(source, destination))
    {
        MORIX_LOG_ERROR("%s", kTypesDoNotMatch);
        return false;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A failed write still goes on to read what was written.
    const bool written = WriteObjectToVector(source, bytes, kTransferOptionNoComponentLinks);
    const bool read = ReadObjectFromVector(destination, bytes, kTransferOptionNoComponentLinks);
    // The consistency check comes before the awake, so AwakeFromLoad works on fields that were
    // already checked. Both also run after a failed write or read, and the result then tells the
    // caller.
    destination.CheckConsistency();
    destination.AwakeFromLoad(kAwakeModeDefault);
    return written && read;
}
} // namespace morix
