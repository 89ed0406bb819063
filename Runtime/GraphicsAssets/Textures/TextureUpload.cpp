/*
 * Turns one CPU-side image into a single UploadTexture2D call. Crunched input is first swapped for
 * its decoded texels, so the later steps treat both kinds alike. Then mips are dropped from the
 * top: each dropped level adds to a byte offset and halves the size, and what follows the offset
 * goes to the device as one block. Decoded memory lives until the device call has returned.
 */
#include "Runtime/GraphicsAssets/Textures/TextureUpload.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/CrunchDecoding.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
const uint8_t kTextureFallbackTexel[4] = {0xFF, 0x80, 0x80, 0xFF};

bool UploadTexture2DData(const Texture2DUploadRequest& request)
{
    GfxDevice* device = request.device;
    if (device == nullptr)
        return false;
    const uint8_t* data = request.data;
    uint64_t size = request.size;
    TextureFormat format = request.format;
    uint32_t uploadFlags = request.uploadFlags;
    void* decrunched = nullptr;
    if (IsCrunchedTextureFormat(format))
    {
        if (data == nullptr)
            return false;
        decrunched = DecrunchTextureData(data, size, format, request.mipCount, request.width, request.height, 1, kMemTempAlloc);
        if (decrunched == nullptr)
        {
            MORIX_LOG_ERROR_OBJECT(request.instanceID, "Failed to decompress Crunch texture data (size %dx%d format %d mips %d)",
                                   request.width, request.height, static_cast<int>(request.format), request.mipCount);
            return false;
        }
        data = static_cast<const uint8_t*>(decrunched);
        // The decoded copy dies with this call.
        uploadFlags &= ~static_cast<uint32_t>(kUploadTextureDataStaysValid);
    }

    int32_t width = request.width;
    int32_t height = request.height;
    const int32_t mipCount = std::max(1, request.mipCount);
    // At most mipCount - 1, so one level is left to upload.
    const int32_t skipLimit = std::max(0, std::min(request.mipSkip, mipCount - 1));
    int32_t skip = 0;
    // Looks for the largest skip that leaves both sides at 8 pixels or more. For 64 x 32 with a
    // limit of 3, n = 3 gives 8 x 4 and fails, n = 2 gives 16 x 8 and is taken, or 1 with
    // keepOneMoreMip. When no n passes, nothing is skipped.
    for (int32_t n = skipLimit; n >= 1; --n)
    {
        if ((width >> n) > 7 && (height >> n) > 7)
        {
            skip = request.keepOneMoreMip ? n - 1 : n;
            break;
        }
    }
    uint64_t skippedBytes = 0;
    auto skipOneMip = [&]() {
        // The level's bytes must be counted before its size is halved, or the offset would miss
        // the start of the next mip.
        skippedBytes += GetImageByteSize(width, height, format);
        width = std::max(1, width >> 1);
        height = std::max(1, height >> 1);
    };
    for (int32_t i = 0; i < skip; ++i)
        skipOneMip();
    const int32_t maximum = GraphicsCapabilitiesInstance().maxTextureSize;
    // The device limit outranks the 8-pixel floor above, so this loop may go down to the last mip.
    while ((width > maximum || height > maximum) && skip < mipCount - 1)
    {
        skipOneMip();
        ++skip;
    }

    GfxTextureUpload upload;
    upload.dimension = kTexDim2D;
    upload.uploadFlags = uploadFlags;
    upload.usageMode = request.usageMode;
    if (width > maximum || height > maximum)
    {
        upload.data = kTextureFallbackTexel;
        upload.dataSize = sizeof(kTextureFallbackTexel);
        upload.width = upload.height = 1;
        upload.mipCount = 1;
        // The format changes along with the data, because the upload's format is derived from it
        // below.
        format = kTexFormatARGB32;
    }
    else
    {
        // Never past the bytes the caller has, whatever the sizes say.
        skippedBytes = std::min(skippedBytes, size);
        upload.data = data != nullptr ? data + skippedBytes : nullptr;
        upload.dataSize = size - skippedBytes;
        upload.width = width;
        upload.height = height;
        upload.mipCount = mipCount - skip;
    }
    // There is a single image, so its size is the whole block.
    upload.imageSize = upload.dataSize;
    upload.format = GetGraphicsFormat(format, request.colorSpace == 1 ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    device->UploadTexture2D(request.textureId, upload);

    if (decrunched != nullptr)
        MORIX_FREE(kMemTempAlloc, decrunched);
    return true;
}
} // namespace morix
