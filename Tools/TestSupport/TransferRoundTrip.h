#pragma once
// Moves an object's fields through the transfer kinds as the asset writer and the loaders do:
// the binary write into bytes, the binary read back, the type-tree build, and the tolerant read
// guided by a stored tree; and the image (type tree and bytes) of a stored layout other than
// a class's current one.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix::test
{
inline dynamic_array<uint8_t> WriteObjectBytes(Object& object, TransferOptionFlags flags = kTransferOptionNone)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCacheWriter().InitWrite(cache);
    object.VirtualTransfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// The bytes consumed, through the binary read or its byte-swapping form.
template<class Read = BinaryReadTransfer>
uint64_t ReadObjectBytes(const dynamic_array<uint8_t>& bytes, Object& object, TransferOptionFlags flags = kTransferOptionNone)
{
    MemoryStreamCacheReader cache(bytes);
    Read transfer(flags);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    object.VirtualTransfer(transfer);
    return transfer.GetCacheReader().EndReading();
}

// A stored layout other than the current one, described and written by its own routine under
// a root "Base" of the given type name.
template<class Layout>
struct StoredLayoutImage
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;

    StoredLayoutImage(Layout& layout, const char* typeName)
    {
        TypeTreeBuildTransfer build(tree);
        build.TransferWithTypeString(layout, "Base", typeName);
        MemoryStreamCacheWriter cache(bytes);
        BinaryWriteTransfer write;
        write.GetCacheWriter().InitWrite(cache);
        layout.Transfer(write);
        write.GetCacheWriter().CompleteWriting();
    }
};

inline void BuildObjectTypeTree(Object& object, TypeTree& tree, TransferOptionFlags flags = kTransferOptionNone)
{
    GenerateTypeTree(object, tree, flags);
}

// The bytes consumed by the tolerant read of bytes stored under tree.
inline uint64_t ReadObjectWithStoredTree(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, Object& object,
                                         TransferOptionFlags flags = kTransferOptionNone)
{
    MemoryStreamCacheReader cache(bytes);
    bool outOfBounds = false;
    const uint64_t consumed = ReadObjectWithTypeTree(object, cache, 0, bytes.size(), tree.Root(), flags, &outOfBounds);
    return outOfBounds ? ~uint64_t(0) : consumed;
}
} // namespace morix::test
