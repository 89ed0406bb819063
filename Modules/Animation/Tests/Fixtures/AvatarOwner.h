#pragma once
// Stands in for the avatar asset in tests: reads an avatar constant from a binary or a tolerant
// stream into a scratch allocator, refuses it (keeping no constant) when the validator does,
// and keeps an accepted one as a contiguous blob image in its own LinearBlobAllocator, as the
// asset keeps the constant the avatar builder hands it.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Modules/Animation/Human/AvatarConstant.h"

namespace morix::test
{
class AvatarOwner
{
public:
    // The constant's image in the owner's storage; null when the constant is null or the image
    // could not be made.
    const AvatarConstant* SetAvatarConstant(AvatarConstant* constant)
    {
        m_Storage.ReleaseAll();
        m_Constant = constant != nullptr ? BuildBlob(*constant, m_Storage) : nullptr;
        return m_Constant;
    }

    // Reads, validates and keeps; false (and no constant) when the bytes end early or the
    // constant is refused.
    bool LoadBinary(const uint8_t* bytes, size_t size)
    {
        BlockBlobAllocator scratch(kMemTempAlloc);
        dynamic_array<uint8_t> copy(kMemTempAlloc);
        copy.assign(bytes, bytes + size);
        MemoryStreamCacheReader cache(copy);
        AvatarConstant read;
        BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &scratch);
        transfer.GetCacheReader().InitRead(cache, 0, size);
        read.Transfer(transfer);
        transfer.GetCacheReader().EndReading();
        return Keep(read, transfer.GetCacheReader().IsOutOfBounds());
    }
    bool LoadTolerant(const TypeTree& tree, const uint8_t* bytes, size_t size)
    {
        BlockBlobAllocator scratch(kMemTempAlloc);
        dynamic_array<uint8_t> copy(kMemTempAlloc);
        copy.assign(bytes, bytes + size);
        MemoryStreamCacheReader cache(copy);
        AvatarConstant read;
        TypeTreeReadTransfer transfer(tree.Root(), 0, size, kTransferOptionNone, kMemTempAlloc, &scratch);
        transfer.GetCacheReader().InitRead(cache, 0, size);
        transfer.TransferRoot(read, AvatarConstant::GetTypeString());
        transfer.GetCacheReader().EndReading();
        return Keep(read, transfer.GetCacheReader().IsOutOfBounds());
    }

    const AvatarConstant* Constant() const { return m_Constant; }

private:
    bool Keep(AvatarConstant& read, bool outOfBounds)
    {
        m_Storage.ReleaseAll();
        m_Constant = nullptr;
        if (outOfBounds || !AvatarConstantValidate(&read, "Avatar 'test'"))
            return false;
        return SetAvatarConstant(&read) != nullptr;
    }

    LinearBlobAllocator m_Storage{kMemTempAlloc};
    const AvatarConstant* m_Constant = nullptr;
};
} // namespace morix::test
