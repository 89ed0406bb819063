/*
 * Turns JPEG or PNG bytes into the texels of a Texture2D and hands them to the graphics side.
 * DecodeIntoTexture is the shared core: the first byte picks a reader, LoadWithReader sizes the
 * texture and decodes, and the fallback picture steps in when no reader succeeds. When
 * compressing, the scratch buffer carries the RGBA32 pixels from the decode to
 * CompressScratchIntoTexture. LoadImage decodes and uploads in one call, while the download path
 * splits the work: CreateTextureFromImageBytes decodes, and FinishDownloadedTexture must follow
 * with the instance ID, the upload and the awake.
 */
#include "Modules/ImageConversion/TextureImageLoading.h"

#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/DXTCompression.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/MipMaps.h"
#include "Runtime/ImageCodecs/FallbackImage.h"
#include "Runtime/ImageCodecs/JpegImageReader.h"
#include "Runtime/ImageCodecs/PngImageReader.h"

namespace morix
{
namespace
{
constexpr uint8_t kJpegFirstByte = 0xFF;
constexpr uint8_t kPngFirstByte = 0x89;
// The awake mode of a texture made from downloaded bytes.
constexpr AwakeFromLoadMode kAwakeModeDownloadedTexture = static_cast<AwakeFromLoadMode>(2);
// Largest side the scratch's 32-bit size arithmetic accepts.
constexpr uint64_t kScratchSideLimit = 4294967293ull;

// Room for the RGBA32 image (and its chain when mipmaps are wanted) in the scratch; false when
// the size does not fit 32 bits.
bool SizeScratch(dynamic_array<uint8_t>& scratch, uint32_t width, uint32_t height, bool mipmaps)
{
    if (width >= kScratchSideLimit || height >= kScratchSideLimit)
        return false;
    // Widened before the multiplication: 65536 x 65536 is 4294967296, which would wrap to 0 in 32
    // bits and pass the check below.
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (pixels > std::numeric_limits<uint32_t>::max())
        return false;
    uint64_t bytes = 0;
    const int32_t levels = mipmaps ? CalculateMipCount(static_cast<int32_t>(width), static_cast<int32_t>(height), 1) : 1;
    // The levels lie one after another in the scratch, so their sizes add up: a 4 x 4 image with
    // mipmaps needs 64 + 16 + 4 = 84 bytes. Checking the sum after each level stops at the first
    // one that passes 32 bits.
    for (int32_t level = 0; level < levels; ++level)
    {
        bytes += CalculateMipLevelSize(static_cast<int32_t>(width), static_cast<int32_t>(height), kTexFormatRGBA32, level);
        if (bytes > std::numeric_limits<uint32_t>::max())
            return false;
    }
    scratch.resize_uninitialized(static_cast<size_t>(bytes));
    // A buffer that did not reach the requested size counts as failure, so the decoder is not
    // given too little room.
    return scratch.size() == bytes;
}

template<class Reader>
bool LoadWithReader(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format,
                    dynamic_array<uint8_t>& scratch)
{
    Reader reader;
    ImageReader::ReadFromMemory(reader, data, size);
    bool loaded = false;
    if (!reader.IsFailed())
    {
        const uint32_t width = reader.GetWidth();
        const uint32_t height = reader.GetHeight();
        // When compressing, the texture is set up as DXT5 and the format argument goes unused,
        // since the pixels are decoded as RGBA32 into the scratch instead.
        const TextureFormat target = compress ? kTexFormatDXT5 : format;
        // Read before InitTexture, which sets the texture up anew: a texture that was created with
        // mipmaps, or has them now, keeps them after the load.
        const bool mipmaps = (texture.GetCreationFlags() & kTexture2DCreateMipmaps) != 0 || texture.HasMipMap();
        const TextureImageData* existing = texture.GetImageData();
        // Existing texels are reused when size and format both match. A 256 x 256 ARGB32 texture
        // that receives a 256 x 256 JPEG as RGB24 is still set up anew.
        const bool keep = existing != nullptr && existing->GetData() != nullptr && static_cast<uint32_t>(existing->GetWidth()) == width &&
                          static_cast<uint32_t>(existing->GetHeight()) == height && existing->GetFormat() == target;
        bool ready = keep;
        if (!keep)
            ready =
                texture.InitTexture(static_cast<int32_t>(width), static_cast<int32_t>(height), target,
                                    kTexture2DCreateUninitialized | (mipmaps ? kTexture2DCreateMipmaps : kTexture2DCreateNone), 1, -1, 0);
        if (ready)
        {
            if (compress)
            {
                // If the scratch cannot be sized, loaded stays false although the texture is
                // already DXT5; the fallback picture then sets it up again as RGB24.
                if (SizeScratch(scratch, width, height, mipmaps))
                {
                    // Rows are packed at width * 4 bytes with no padding, because the compressor
                    // and the mip offsets read the scratch as one tight chain.
                    reader.Decode(scratch.data(), static_cast<int32_t>(width * 4), true, kTexFormatRGBA32);
                    loaded = !reader.IsFailed();
                }
            }
            else
            {
                ImageBuffer level;
                if (texture.GetWritableImage(level, 0, 0))
                {
                    // Decodes straight into the texture's level 0, with the image buffer's own row
                    // stride rather than one computed from the width.
                    reader.Decode(level.GetData(), level.GetRowBytes(), true, format);
                    loaded = !reader.IsFailed();
                }
            }
        }
    }
    // Pixels of a failed decode must not reach the compression step, which returns early on an
    // empty scratch.
    if (!loaded)
        scratch.ReleaseStorage();
    return loaded;
}

// The picture of bytes that were no image; false when the texture cannot take it.
bool InitFallbackImage(Texture2D& texture)
{
    // The fallback is RGB24 without mipmaps even when compression was asked for, so
    // DecodeIntoTexture skips the DXT step for it.
    if (!texture.InitTexture(kFallbackImageWidth, kFallbackImageHeight, kTexFormatRGB24, kTexture2DCreateNone, 1, -1, 0))
        return false;
    const TextureImageData* image = texture.GetImageData();
    if (image == nullptr || image->GetData() == nullptr || image->GetDataSize() < kFallbackImageBytes)
        return false;
    std::memcpy(image->GetData(), GetFallbackImagePixels(), kFallbackImageBytes);
    return true;
}

// Mip 0 and, with mipmaps, every further level of the RGBA32 scratch into the DXT texels.
void CompressScratchIntoTexture(Texture2D& texture, dynamic_array<uint8_t>& scratch, bool highQuality)
{
    const TextureImageData* image = texture.GetImageData();
    if (image == nullptr || image->GetData() == nullptr || scratch.empty())
        return;
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    const TextureFormat format = image->GetFormat();
    const bool alpha = format != kTexFormatDXT1;
    // Level 0 is compressed before the chain is built, so a texture without mipmaps is finished
    // here.
    CompressImageDXT(width, height, scratch.data(), image->GetData(), alpha, highQuality);
    if (!texture.HasMipMap())
        return;
    const int32_t levels = texture.CountMipLevels();
    const uint64_t chainBytes = CalculateImageSizeWithMips(width, height, kTexFormatRGBA32, levels);
    if (scratch.size() < chainBytes)
        return;
    // Fills levels 1 and up in place, behind level 0 in the same scratch; the size check above
    // makes sure they fit.
    CreateMipMaps(scratch.data(), width, height, 1, kTexFormatRGBA32);
    for (int32_t level = 1; level < levels; ++level)
    {
        // Halving stops at 1: an 8 x 2 image has a level 2 of 2 x 1, as 2 >> 2 would give 0.
        const int32_t levelWidth = std::max(width >> level, 1);
        const int32_t levelHeight = std::max(height >> level, 1);
        // The size of the first level levels is the offset of the next one. For 8 x 8 into DXT5,
        // level 1 starts at 256 in the scratch and 64 in the texture, level 2 at 320 and 80.
        const uint64_t source = CalculateImageSizeWithMips(width, height, kTexFormatRGBA32, level);
        const uint64_t destination = CalculateImageSizeWithMips(width, height, format, level);
        // Stops before a level that would be written past the end of the texture's data.
        if (destination + CalculateMipLevelSize(width, height, format, level) > image->GetDataSize())
            return;
        CompressImageDXT(levelWidth, levelHeight, scratch.data() + source, image->GetData() + destination, alpha, highQuality);
    }
}

// Steps shared by LoadImage and the download path: decode or fall back, compress, readability.
// False only when the fallback picture could not be set.
bool DecodeIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, ImageLoadCompression compress, bool nonReadable)
{
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    const bool compressing = compress != kImageLoadUncompressed;
    bool decoded = false;
    if (data != nullptr && size != 0)
    {
        if (data[0] == kJpegFirstByte)
            decoded = LoadJPG(texture, data, size, compressing, kTexFormatRGB24, scratch);
        if (!decoded && data[0] == kPngFirstByte)
            decoded = LoadPNG(texture, data, size, compressing, kTexFormatARGB32, scratch);
    }
    if (!decoded && !InitFallbackImage(texture))
        return false;
    // Asks the texture and not the compressing flag: after a fallback the flag may still be set
    // while the texture is RGB24.
    if (IsDXTTextureFormat(texture.GetTextureFormat()))
        CompressScratchIntoTexture(texture, scratch, compress == kImageLoadCompressHighQuality);
    scratch.ReleaseStorage();
    if (nonReadable)
    {
        // Marked after the last write to the texels here; the upload is left to the caller and
        // comes later.
        texture.SetIsReadable(false);
        texture.SetMadeUnreadable(true);
    }
    return true;
}

void UploadLoadedTexture(Texture2D& texture)
{
    // A DXT texture got its mip levels from CompressScratchIntoTexture, so they are uploaded as
    // they are.
    if (IsDXTTextureFormat(texture.GetTextureFormat()))
        texture.UpdateImageDataKeepMips();
    else
        texture.UpdateImageData();
}
} // namespace

bool IsDXTTextureFormat(TextureFormat format) { return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5; }

bool LoadJPG(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch)
{
    return LoadWithReader<JpegImageReader>(texture, data, size, compress, format, scratch);
}

bool LoadPNG(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch)
{
    return LoadWithReader<PngImageReader>(texture, data, size, compress, format, scratch);
}

bool LoadImage(Texture2D& texture, const uint8_t* data, size_t size, ImageLoadCompression compress, bool nonReadable)
{
    // Decided before decoding, because the choice sets both the texture's format and whether the
    // pixels go through the scratch.
    if (!GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT5])
        compress = kImageLoadUncompressed;
    // Has to come before the decode, which writes into the existing texels when size and format
    // already match.
    texture.UnshareData();
    if (!DecodeIntoTexture(texture, data, size, compress, nonReadable))
        return false;
    UploadLoadedTexture(texture);
    return true;
}

Texture2D* CreateTextureFromImageBytes(const uint8_t* data, size_t size, bool nonReadable)
{
    // Made by the class's factory alone: the registry is the main thread's, so the instance ID
    // comes with FinishDownloadedTexture.
    Object* made = Texture2D::GetStaticTypeRecord()->factory(kMemBaseObject, CreationMode::kDeferInsert);
    if (made == nullptr)
        return nullptr;
    Object::CacheTypeIndex(made);
    Texture2D* texture = static_cast<Texture2D*>(made);
    texture->Reset();
    texture->SetColorSpaceMode(1);
    // This path does not compress, so it needs no look at the device's capabilities.
    if (!DecodeIntoTexture(*texture, data, size, kImageLoadUncompressed, nonReadable))
    {
        // Until it is returned the texture is known only here, so a failure deletes it here; on
        // success the caller takes it over.
        Object::Delete(texture);
        return nullptr;
    }
    return texture;
}

void FinishDownloadedTexture(Texture2D& texture)
{
    Object::AssignNewInstanceID(&texture);
    UploadLoadedTexture(texture);
    texture.AwakeFromLoad(kAwakeModeDownloadedTexture);
}
} // namespace morix
