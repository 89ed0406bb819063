#include "Runtime/Serialization/ObjectStore/ResourceImageRange.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/BlockCacheReader.h"

namespace morix
{
const uint8_t* FetchResourceImageRange(BlockCacheReader& reader, int slot, uint64_t offset, uint64_t size)
{
    const uint8_t* data = reader.FetchResourceImageData(slot, offset);
    if (data == nullptr)
        return nullptr;
    // The reader accepts a position up to the image's end, so asking for the range's end
    // checks the size against the image as well.
    const uint64_t end = offset + size;
    if (end < offset || reader.FetchResourceImageData(slot, end) == nullptr)
    {
        MORIX_LOG_ERROR("Resource image range of %llu bytes at offset %llu does not fit its image", static_cast<unsigned long long>(size),
                        static_cast<unsigned long long>(offset));
        return nullptr;
    }
    return data;
}
} // namespace morix
