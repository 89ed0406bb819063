/*
 * Ends a blob read that got no storage, logging the cause unless the reader is already out of
 * bounds.
 */
#include "Runtime/Serialization/BlobTransfers.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
void ReportBlobReadWithoutStorage(BlockCacheReader& reader, size_t size, size_t alignment, bool hasAllocator)
{
    if (!reader.IsOutOfBounds())
    {
        if (hasAllocator)
            MORIX_LOG_ERROR("Blob read: the allocator gave no storage for %zu bytes at alignment %zu; the read stops here", size, alignment);
        else
            MORIX_LOG_ERROR("Blob read: the transfer carries no blob allocator for %zu bytes; the read stops here", size);
    }
    // From here the reader counts as out of bounds, which keeps later refusals in the same read
    // silent.
    reader.StopReading();
}
} // namespace morix
