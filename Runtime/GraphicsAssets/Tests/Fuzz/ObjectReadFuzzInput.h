#pragma once
// What the object-read fuzz targets of this folder share. Their input opens with a flag byte:
// bit 0 the byte order, bit 1 the tolerant read (the stored tree, in its flat form, follows the
// flag byte); the other bits are each target's own. The object's data comes last.
//
//   fuzz::ObjectReadInput input;
//   if (!input.Split(data, size)) return 0;   // a tree that does not read: nothing to try
//   input.ReadInto(*object);
//   Object::Delete(fuzz::CheckWrittenFormReadsBack(*object, true));   // WrittenFormCheck.h

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Assets/Tests/Fuzz/WrittenFormCheck.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
// Reads the first and last byte of an upload, so a range past the texels shows.
inline void TouchUploadedBytes(const GfxTextureUpload& upload)
{
    if (upload.data == nullptr || upload.dataSize == 0)
        return;
    volatile uint8_t sum = upload.data[0];
    sum = sum + upload.data[upload.dataSize - 1];
    (void)sum;
}

struct ObjectReadInput
{
    bool swapBytes = false;
    bool tolerant = false;
    TypeTree tree;
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);

    // size is at least 1. False when the tolerant form's tree does not read.
    bool Split(const uint8_t* data, size_t size)
    {
        swapBytes = (data[0] & 1) != 0;
        tolerant = (data[0] & 2) != 0;
        const uint8_t* position = data + 1;
        const uint8_t* const end = data + size;
        if (tolerant && !ReadTypeTree(tree, position, end, 17, swapBytes))
            return false;
        bytes.assign(position, end);
        return true;
    }

    // The plain reads never consume past the bytes, beyond the final alignment.
    void ReadInto(Object& object) const
    {
        if (tolerant)
        {
            MemoryStreamCacheReader cache(bytes);
            ReadObjectWithTypeTree(object, cache, 0, bytes.size(), tree.Root(),
                                   swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone);
            return;
        }
        const uint64_t consumed = swapBytes ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, object)
                                            : test::ReadObjectBytes<BinaryReadTransfer>(bytes, object);
        CheckOrAbort(consumed <= bytes.size() + 3);
    }
};

} // namespace morix::fuzz
