/*
 * Allocates, fills and frees a texel image, whose record and buffer are two separate allocations
 * under the GI label. Create and Read both size the buffer through TexelBytes, so neither asks for
 * more than 32 bits of bytes. Read replaces a buffer the record already holds, and Destroy frees
 * the one it holds last.
 */
#include "Runtime/GI/Enlighten/GITexelImage.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "PlatformLayers/Enlighten/GeoCore.h"

namespace morix
{
namespace
{
// width x height texels as a byte count, false when negative or too large.
bool TexelBytes(int32_t width, int32_t height, uint64_t& bytes)
{
    if (width < 0 || height < 0)
        return false;
    // The product cannot wrap: two int32 maxima times 4 stay below 2^64. 32768 x 32767 gives
    // 4294836224 and passes; 32768 x 32768 gives 2^32 and is refused.
    bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    return bytes <= UINT32_MAX;
}
} // namespace

GITexelImage* GITexelImage::Create(int32_t width, int32_t height)
{
    uint64_t bytes = 0;
    if (!TexelBytes(width, height, bytes))
        return nullptr;
    void* memory = MORIX_MALLOC_ALIGNED(kMemGI, sizeof(GITexelImage), 16);
    if (memory == nullptr)
        return nullptr;
    GITexelImage* image = new (memory) GITexelImage;
    if (bytes > 0)
    {
        image->data = static_cast<uint32_t*>(MORIX_MALLOC_ALIGNED(kMemGI, bytes, 16));
        if (image->data == nullptr)
        {
            Destroy(image);
            return nullptr;
        }
    }
    image->width = width;
    image->height = height;
    return image;
}

void GITexelImage::Destroy(GITexelImage* image)
{
    if (image == nullptr)
        return;
    // The struct's destructor frees nothing, so the buffer goes first, while the record still
    // points to it.
    MORIX_FREE(kMemGI, image->data);
    image->~GITexelImage();
    MORIX_FREE(kMemGI, image);
}

bool GITexelImage::Read(Geo::IGeoInputStream& stream, uint64_t bytesLeft)
{
    if (stream.Read(&width, 4, 1) != 1 || stream.Read(&height, 4, 1) != 1)
        return false;
    // Both negative would multiply to a positive count: refused, as any negative one is.
    if (width < 0 && height < 0)
        return false;
    if (static_cast<int64_t>(width) * static_cast<int64_t>(height) < 1)
        return true;
    uint64_t bytes = 0;
    // The 8 is the header just read, which bytesLeft still counts: 4 x 2 texels need 32 + 8 = 40.
    if (!TexelBytes(width, height, bytes) || bytes + 8 > bytesLeft)
        return false;
    MORIX_FREE(kMemGI, data);
    data = static_cast<uint32_t*>(MORIX_MALLOC_ALIGNED(kMemGI, bytes, 16));
    if (data == nullptr)
        return false;
    const size_t count = static_cast<size_t>(bytes / 4);
    return stream.Read(data, 4, count) == count;
}
} // namespace morix
