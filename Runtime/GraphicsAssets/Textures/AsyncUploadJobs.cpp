/*
 * Prepares the texels of one streamed command after its read, with the command as both input and
 * output. The decode path gets a new buffer and rewrites the command's size and format to describe
 * it, while the fallback path writes through image views already set in the command and changes
 * none of its fields. Neither reports a status: when a precondition or the decoder fails, the
 * command's fields stay as they were. The void-pointer forms at the end only cast the user data
 * back to a command.
 */
#include "Runtime/GraphicsAssets/Textures/AsyncUploadJobs.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/CrunchDecoding.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
void DoDeCruncherJob(AsyncUploadCommand& command)
{
    // Goes in as the byte count of all images and comes back as the decoded size: 3 images of 1000
    // bytes go in as 3000. An image count of 0 is treated as 1.
    uint64_t size = command.imageSize * static_cast<uint64_t>(std::max(command.imageCount, 1));
    TextureFormat format = command.format;
    const TextureDimension dimension = command.GetDimension();
    const int32_t faces = dimension == kTexDim2D ? 1 : 6;
    void* decoded = command.readBuffer != nullptr ? DecrunchTextureData(command.readBuffer, size, format, command.GetMipCount(),
                                                                        command.uploadWidth, command.uploadHeight, faces, kMemTempJobAlloc)
                                                  : nullptr;
    if (decoded == nullptr)
    {
        // The uploads decode crunched data themselves and report it then.
        MORIX_LOG_ERROR("DoDeCruncherJob failed.");
        return;
    }
    // Size and format change only together with the buffer they describe. ReleaseCommand frees
    // this buffer under the same label it was allocated with.
    command.decodedData = static_cast<uint8_t*>(decoded);
    command.imageSize = size;
    command.format = format;
    if (dimension == kTexDimCube)
        command.faceSize = size / 6;
}

void ProcessFallbackImagesJob(AsyncUploadCommand& command)
{
    if (command.uploadWidth == 0 || command.uploadHeight == 0 || command.readBuffer == nullptr)
        return;
    // The view borrows the ring block, so the block must stay reserved until this job has ended.
    TextureDataView source;
    source.data = command.readBuffer;
    source.imageSize = command.imageSize;
    source.width = command.uploadWidth;
    source.height = command.uploadHeight;
    source.imageCount = command.imageCount;
    source.format = command.format;
    source.mipCount = command.GetMipCount();

    const bool keepsPaddedSize = command.GetUsageMode() == kTextureUsageModeKeepPaddedSize;
    const TextureDataView& primary = command.primaryImage;
    const TextureDataView& stored = command.storedFormatImage;
    const bool compressed = IsCompressedTextureFormat(command.format);
    for (int32_t image = 0; image < source.imageCount; ++image)
    {
        for (int32_t mip = 0; mip < source.mipCount; ++mip)
        {
            // Each target is checked against its own image and mip counts, since it may hold fewer
            // than the source.
            if (!keepsPaddedSize && primary.data != nullptr && image < primary.imageCount && mip < primary.mipCount)
            {
                ImageBuffer view;
                primary.GetImageView(view, image, mip);
                TextureDataView::ExtractImage(source, view, kBlitModeBilinear, true, image);
            }
            if (stored.data == nullptr || image >= stored.imageCount || mip >= stored.mipCount)
                continue;
            if (!compressed)
            {
                ImageBuffer view;
                stored.GetImageView(view, image, mip);
                TextureDataView::ExtractImage(source, view, kBlitModeCopy, true, image);
                continue;
            }
            // Crunched streams have no block rows to repack.
            if (IsCrunchedTextureFormat(command.format))
                continue;
            // Clamped because the shorter side runs out first: 256x64 at mip 7 gives 2 and 0, and
            // the 0 becomes 1.
            const int32_t width = std::max(1, stored.width >> mip);
            const int32_t height = std::max(1, stored.height >> mip);
            const int32_t sourceMip = ChooseSourceMipForSize(source.width, source.height, source.mipCount, width, height);
            // The size of all mips before the wanted one is its offset within the image. With 8
            // bytes per 4x4 block, a 16x16 image has its mip 1 at byte 128.
            const uint8_t* from = source.data + static_cast<uint64_t>(image) * source.imageSize +
                                  CalculateImageSizeWithMips(source.width, source.height, source.format, sourceMip);
            uint8_t* to = const_cast<uint8_t*>(stored.data) + static_cast<uint64_t>(image) * stored.imageSize +
                          CalculateImageSizeWithMips(stored.width, stored.height, stored.format, mip);
            CopyBlockRowsPadded(command.format, from, std::max(1, source.width >> sourceMip), std::max(1, source.height >> sourceMip), to,
                                width, height, true);
        }
    }
}

void DoDeCruncherJobFunction(void* command) { DoDeCruncherJob(*static_cast<AsyncUploadCommand*>(command)); }
void ProcessFallbackImagesJobFunction(void* command) { ProcessFallbackImagesJob(*static_cast<AsyncUploadCommand*>(command)); }
} // namespace morix
