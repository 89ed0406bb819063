// The device side of Texture2D: uploads with padding and decoding, unloading, reloading, image
// extraction and the Texture2D part of the streamed upload.
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsAssets/Textures/TextureUpload.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"

namespace morix
{
namespace
{
// Load mode bit: the texels are uploaded by whoever loaded the texture.
constexpr int32_t kAwakeModeSkipTextureUpload = 0x20;

// The lower bound of 1 means callers can use the result directly as an allocation or upload count.
int32_t FullTextureMipChain(int32_t width, int32_t height) { return std::max(1, CalculateMipCount(width, height, 1)); }

bool IsGLDeviceKind(const GfxDevice& device)
{
    const GfxDeviceRenderer kind = device.GetRenderer();
    return kind == GfxDeviceRenderer::OpenGLES20 || kind == GfxDeviceRenderer::OpenGLES3x || kind == GfxDeviceRenderer::OpenGLCore;
}

// One odd side is enough: 256x256 gives false, 256x100 gives true. UploadImages passes the answer
// to the sampler settings.
bool IsNonPowerOfTwoSize(int32_t width, int32_t height)
{
    return !IsPowerOfTwo(static_cast<uint32_t>(width)) || !IsPowerOfTwo(static_cast<uint32_t>(height));
}

// A new 0xCD-filled image of the padded size for the upload.
TextureImageData* MakePaddedUploadImage(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    TextureImageData* image = TextureImageData::Create(kMemTexture);
    if (image == nullptr)
        return nullptr;
    if (!image->Allocate(kMemTexture, width, height, format, CalculateImageSizeWithMips(width, height, format, mipCount), 1, mipCount,
                         true, true))
    {
        // The object exists even though its pixels could not be allocated, so its reference is
        // dropped here and callers have only null to test for.
        image->Release();
        return nullptr;
    }
    // The caller owns the returned reference and must release it or pass it on.
    return image;
}
} // namespace

// While a secondary texture is in use, the texel size follows the stored size rather than the
// padded one. A 100x50 texture reports 0.01 and 0.02 whatever size was uploaded under the main id.
void Texture2D::GetTexelSize(float& x, float& y) const
{
    if (m_SecondaryInUse && m_Width > 0 && m_Height > 0)
    {
        x = 1.0f / static_cast<float>(m_Width);
        y = 1.0f / static_cast<float>(m_Height);
        return;
    }
    Texture::GetTexelSize(x, y);
}

// The capability acts as three levels: 0 refuses every such size, 1 accepts it only without
// mipmaps, and 2 accepts it with mipmaps too. At level 1 a device may also refuse compressed
// formats. NeedsPadding relies on this answer, so a change here alters which textures get resized.
bool Texture2D::SupportsNPOT() const
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    if (caps.npotSupport == 0)
        return false;
    // The live image decides the format when there is one; otherwise the recorded format is used,
    // with ARGB32 standing in when none is set.
    const TextureFormat format = m_ImageData != nullptr ? m_ImageData->GetFormat() : (m_TextureFormat > 0 ? m_TextureFormat : kTexFormatARGB32);
    if (caps.npotSupport == 1 && caps.requiresPowerOfTwoCompressedTextures && IsCompressedTextureFormat(format))
        return false;
    return HasMipMap() ? caps.npotSupport == 2 : true;
}

// The two refusals come first, so a texture that was made unreadable or wraps an external native
// texture reports false even if m_ImageData is still set.
bool Texture2D::IsImageDataAvailable() const
{
    if (m_MadeUnreadable || (m_CreationFlags & kTexture2DCreateExternalNative) != 0)
        return false;
    if (m_ImageData != nullptr || m_IsReadable)
        return true;
    return IsLoadableFromFile();
}

void Texture2D::ApplySettings()
{
    const TextureFormat format = m_ImageData != nullptr ? m_ImageData->GetFormat() : (m_TextureFormat > 0 ? m_TextureFormat : kTexFormatARGB32);
    // This narrows the filter in the member itself, so the restriction persists after the call.
    // UploadImages restricts a local copy instead.
    m_TextureSettings.RestrictFilterForTextureFormat(format);
    const int32_t colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), !m_PowerOfTwo);
    // The secondary texture gets identical settings, so both ids sample alike after a change.
    if (m_SecondaryInUse)
        m_TextureSettings.Apply(m_SecondaryTexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), !m_PowerOfTwo);
}

// Each flag guards its own delete and is cleared with it, so a repeated call does not delete an id
// twice. The ids themselves are kept, and a later upload uses them again.
void Texture2D::DeleteDeviceTextures(bool force)
{
    (void)force;
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
    {
        // Without a device no delete can be issued, so only the bookkeeping is reset.
        m_Uploaded = m_SecondaryInUse = false;
        return;
    }
    // Unregistering depends on the creation flag and a nonzero id, not on m_Uploaded, and it
    // happens before the id may be deleted below.
    if ((m_CreationFlags & kTexture2DCreateExternalNative) != 0 && m_TexID != 0)
        device->UnregisterNativeTexture(m_TexID);
    if (m_Uploaded)
    {
        device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
    if (m_SecondaryInUse)
    {
        device->DeleteTexture(m_SecondaryTexID);
        m_SecondaryInUse = false;
    }
}

void Texture2D::UnloadFromGfxDevice(bool force)
{
    // UploadToGfxDevice refuses to restore an unreadable texture, so its device copy is given up
    // only when the caller forces it.
    if (m_MadeUnreadable && !force)
        return;
    DeleteDeviceTextures(force);
}

void Texture2D::UploadToGfxDevice()
{
    if (m_MadeUnreadable)
        return;
    // Uploading from the image in memory is the fallback for when ReloadFromFile reports false.
    if (!ReloadFromFile(m_ImageData, m_IsReadable))
        UploadTexture(false);
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    if ((static_cast<int32_t>(mode) & kAwakeModeSkipTextureUpload) != 0)
        return;
    if (UploadStreamedData())
        return;
    // UploadTexture logs an error or a warning when there is no image, so the check keeps a
    // texture without texels quiet here.
    if (m_ImageData != nullptr)
        UploadTexture(false);
}

void Texture2D::AwakeOnLoadingThread() { QueueStreamedUpload(kUploadTextureDataStaysValid, 0); }

// Padding has two independent causes: a side that is not a whole number of blocks, or a
// non-power-of-two texture the device cannot take. With a block edge of 4, a width of 30 leaves a
// remainder of 2 and needs padding even where the device accepts any size.
bool Texture2D::NeedsPadding() const
{
    const TextureFormat format = m_TextureFormat > 0 ? m_TextureFormat : kTexFormatARGB32;
    const int32_t block = GetTextureFormatBlockEdge(format);
    if (m_Width % block != 0 || m_Height % block != 0)
        return true;
    return !m_PowerOfTwo && !SupportsNPOT();
}

// Fills every mip of every image in one or two targets: padded keeps the source format, while the
// optional scaled image holds resampled texels. ExtractImage reads m_ImageData rather than the
// source argument, so source must be that same object, as it is when called through UploadTexture.
void Texture2D::FillPaddedUploadImages(TextureImageData& source, TextureImageData& padded, TextureImageData* scaled, int32_t mipCount) const
{
    const bool compressed = IsCompressedTextureFormat(source.GetFormat());
    for (int32_t image = 0; image < source.GetImageCount(); ++image)
    {
        for (int32_t mip = 0; mip < mipCount; ++mip)
        {
            // The shift reaches zero on the short side of a long texture, so it is held at 1. For
            // 64x4, mip 4 gives 4 and 0, and the height becomes 1.
            const int32_t mipWidth = std::max(1, m_GLWidth >> mip);
            const int32_t mipHeight = std::max(1, m_GLHeight >> mip);
            if (scaled != nullptr)
            {
                ImageBuffer scaledMip = scaled->GetImageView(image, mip);
                ExtractImage(scaledMip, kBlitModeBilinear, true, image);
            }
            if (compressed)
            {
                // Blocks are copied whole from the stored mip of the nearest size.
                const int32_t sourceMip =
                    std::min(MipLevelForSize(source.GetWidth(), source.GetHeight(), mipWidth, mipHeight), source.GetMipCount() - 1);
                // The start address skips whole images first and then the mips before sourceMip.
                // The size passed along is that of the stored mip, which can differ from the
                // target mip.
                padded.CopyBlocksIntoMip(
                    image, mip, source.GetData() + static_cast<uint64_t>(image) * source.GetImageSize() + source.GetMipOffset(sourceMip),
                    std::max(1, source.GetWidth() >> sourceMip), std::max(1, source.GetHeight() >> sourceMip));
            }
            else
            {
                ImageBuffer paddedMip = padded.GetImageView(image, mip);
                // Copy mode keeps the texels at their own scale and makes ExtractImage pad the
                // border: a 100-wide mip in a 128-wide target leaves 28 columns for
                // PadImageBorder.
                ExtractImage(paddedMip, kBlitModeCopy, true, image);
            }
        }
    }
}

// On success the caller owns one reference to each output. On failure it returns false with both
// outputs untouched and nothing left to release.
bool Texture2D::MakePaddedUploadImages(TextureImageData& source, bool keepsPaddedSize, TextureImageData*& primary,
                                       TextureImageData*& storedFormat)
{
    const TextureFormat format = source.GetFormat();
    const bool compressed = IsCompressedTextureFormat(format);
    // The padded size limits the chain, so a larger m_MipCount cannot ask for more levels than
    // that size has.
    const int32_t paddedMips = HasMipMap() ? std::min(m_MipCount, FullTextureMipChain(m_GLWidth, m_GLHeight)) : 1;
    TextureImageData* padded = MakePaddedUploadImage(m_GLWidth, m_GLHeight, format, paddedMips);
    // The scaled image is resampled, which yields single texels rather than blocks, so compressed
    // sources use RGBA32 here.
    TextureImageData* scaled =
        keepsPaddedSize ? nullptr : MakePaddedUploadImage(m_GLWidth, m_GLHeight, compressed ? kTexFormatRGBA32 : format, paddedMips);
    // One allocation may have succeeded while the other failed, so each pointer is tested
    // separately before release.
    if (padded == nullptr || (!keepsPaddedSize && scaled == nullptr))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate memory for %dx%d texture", m_GLWidth, m_GLHeight);
        if (padded != nullptr)
            padded->Release();
        if (scaled != nullptr)
            scaled->Release();
        return false;
    }
    FillPaddedUploadImages(source, *padded, scaled, paddedMips);
    if (keepsPaddedSize)
    {
        primary = padded;
        // The extra reference lets UploadImages release storedFormat in the same way whether it is
        // the source or a newly made image.
        source.AddReference();
        storedFormat = &source;
    }
    else
    {
        primary = scaled;
        storedFormat = padded;
    }
    return true;
}

// Uploads primary under the main id and, if that upload was resized, storedFormat under the
// secondary id. Both image references are settled here, so the caller must not release them.
// storedFormatHeld tells whether storedFormat arrives with a reference of its own.
void Texture2D::UploadImages(GfxDevice& device, const TextureImageData& source, TextureImageData& primary, TextureImageData& storedFormat,
                             bool keepsPaddedSize, bool storedFormatHeld)
{
    int32_t mipCount = m_MipCount;
    // OpenGL treats a mipmapped texture as incomplete unless its levels reach 1x1 or a maximum
    // level is set. Where that limit is unavailable, the full chain is requested: seven levels for
    // 64x64.
    if (IsGLDeviceKind(device) && !GraphicsCapabilitiesInstance().hasMipMaxLevel)
        mipCount = HasMipMap() ? FullTextureMipChain(m_GLWidth, m_GLHeight) : 1;

    const int32_t colorSpace = GetActiveTextureColorSpace();
    TextureSettings settings = m_TextureSettings;
    settings.RestrictFilterForTextureFormat(source.GetFormat());

    Texture2DUploadRequest request;
    request.textureId = m_TexID;
    request.data = primary.GetData();
    request.size = primary.GetImageSize();
    request.width = primary.GetWidth();
    request.height = primary.GetHeight();
    request.mipCount = mipCount;
    request.format = primary.GetFormat();
    request.fallbackFormat = m_ForcedFallbackFormat;
    request.uploadFlags = kUploadTextureDataStaysValid | (m_IsReadable ? kUploadTextureKeepsReadableCopy : 0u);
    request.usageMode = m_LightmapFormat;
    request.colorSpace = colorSpace;
    request.mipSkip = GetMasterTextureLimit();
    request.device = &device;
    // True only when the kept padded image is larger than the source on some side, such as 100x100
    // stored in 128x128.
    request.keepOneMoreMip = keepsPaddedSize && (source.GetWidth() < primary.GetWidth() || source.GetHeight() < primary.GetHeight());
    request.downscaleFallback = m_DownscaleFallback;
    request.instanceID = GetInstanceID();
    UploadTexture2DData(request);

    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Insert(m_TexID, this);
    // The flags come from the image actually uploaded, so a 100x100 texture resized to 128x128 is
    // set up as a power of two.
    settings.Apply(m_TexID, GetDimension(), primary.GetMipCount() > 1, colorSpace, GetShadowSamplingMode(),
                   IsNonPowerOfTwoSize(primary.GetWidth(), primary.GetHeight()));
    m_Uploaded = true;
    device.ReleaseTextureUploadData(&primary);

    // The stored-format texels go up under the secondary id when the main upload was resized.
    if ((m_GLWidth == source.GetWidth() && m_GLHeight == source.GetHeight()) || keepsPaddedSize)
    {
        // A reference made for storedFormat goes unused on this path and is dropped; a borrowed
        // one is left alone.
        if (storedFormatHeld)
            storedFormat.Release();
        return;
    }
    // ReleaseTextureUploadData is called for this image at the end, so a borrowed image needs a
    // reference of its own first.
    if (!storedFormatHeld)
        storedFormat.AddReference();
    m_SecondaryInUse = true;
    // The request is reused: mip count, color space, usage mode, fallback format and mip skip
    // carry over, and only fields that differ for the second image are rewritten.
    request.textureId = m_SecondaryTexID;
    request.data = storedFormat.GetData();
    request.size = storedFormat.GetImageSize();
    request.width = storedFormat.GetWidth();
    request.height = storedFormat.GetHeight();
    request.format = storedFormat.GetFormat();
    request.uploadFlags = kUploadTextureDataStaysValid;
    request.keepOneMoreMip = source.GetWidth() < storedFormat.GetWidth() || source.GetHeight() < storedFormat.GetHeight();
    UploadTexture2DData(request);
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Insert(m_SecondaryTexID, this);
    settings.Apply(m_SecondaryTexID, GetDimension(), storedFormat.GetMipCount() > 1, colorSpace, GetShadowSamplingMode(),
                   IsNonPowerOfTwoSize(storedFormat.GetWidth(), storedFormat.GetHeight()));
    device.ReleaseTextureUploadData(&storedFormat);
}

void Texture2D::UploadTexture(bool ignored)
{
    (void)ignored;
    if (m_ImageData == nullptr)
    {
        if ((m_CreationFlags & kTexture2DCreateExternalNative) != 0)
            MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "You are trying to upload data for texture created with external texture pointer");
        else
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "No texture data available to upload");
        return;
    }
    TextureImageData& source = *m_ImageData;
    if (source.GetWidth() == 0 || source.GetHeight() == 0)
        return;
    // No image reference has been taken up to this point, so the early returns need no cleanup.
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;

    // The two upload images: the texture's own texels unless it must be padded. The main upload
    // holds a reference for the device; the stored-format image takes one only if it goes up.
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    TextureImageData* primary = nullptr;
    TextureImageData* storedFormat = nullptr;
    bool storedFormatHeld = true;
    const bool usageKeepsPaddedSize = m_LightmapFormat == kTextureUsageModeKeepPaddedSize;
    if (!NeedsPadding())
    {
        // Both pointers name the same image, but only the main upload's reference is taken, which
        // is why storedFormatHeld becomes false.
        source.AddReference();
        primary = storedFormat = &source;
        storedFormatHeld = false;
        m_TexelSizeX = 1.0f / static_cast<float>(m_Width);
        m_TexelSizeY = 1.0f / static_cast<float>(m_Height);
    }
    else if (!MakePaddedUploadImages(source, usageKeepsPaddedSize, primary, storedFormat))
        return;

    if (usageKeepsPaddedSize)
    {
        // With this usage mode the padded size becomes the official one: 100 texels stored in 128
        // give a texel size of 1/128, not 1/100.
        m_GLWidth = primary->GetWidth();
        m_GLHeight = primary->GetHeight();
        m_TexelSizeX = 1.0f / static_cast<float>(m_GLWidth);
        m_TexelSizeY = 1.0f / static_cast<float>(m_GLHeight);
    }
    UploadImages(*device, source, *primary, *storedFormat, usageKeepsPaddedSize, storedFormatHeld);

    device->SetTextureName(m_TexID, GetName());
    // This must stay last, because source refers to the object m_ImageData points to and the
    // upload above reads from it.
    if (!m_IsReadable)
        DropImageData();
}

// Copies or resamples one image of the texture into destination, unpacking crunched data and
// decoding blocks as needed. The texture itself is unchanged, and false means that some step could
// not supply texels.
bool Texture2D::ExtractImage(ImageBuffer& destination, BlitMode blitMode, bool pickMipBySize, int32_t imageIndex) const
{
    if (m_ImageData == nullptr || m_ImageData->GetData() == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    const TextureImageData* source = m_ImageData;
    // Set only for crunched sources; this temporary is owned here and has to be released on every
    // exit after its creation.
    TextureImageData* decrunched = nullptr;
    if (IsCrunchedTextureFormat(source->GetFormat()))
    {
        decrunched = TextureImageData::Create(kMemTempAlloc);
        if (decrunched == nullptr || !decrunched->Decrunch(*source))
        {
            if (decrunched != nullptr)
                decrunched->Release();
            return false;
        }
        source = decrunched;
    }

    int32_t mip = 0;
    if (pickMipBySize)
        mip = std::min(MipLevelForSize(source->GetWidth(), source->GetHeight(), destination.GetWidth(), destination.GetHeight()),
                       source->GetMipCount() - 1);
    // A source reporting no mips would make the clamp above yield -1, so the index is brought back
    // to 0.
    mip = std::max(mip, 0);
    const int32_t mipWidth = std::max(1, source->GetWidth() >> mip);
    const int32_t mipHeight = std::max(1, source->GetHeight() >> mip);
    const TextureFormat format = source->GetFormat();
    bool extracted = true;
    if (!IsCompressedTextureFormat(format))
    {
        ImageBuffer view;
        extracted = source->GetImage(view, imageIndex, mip);
        if (extracted)
            BlitImage(view, destination, static_cast<BlitMode>(blitMode));
    }
    else
    {
        // Decoded in whole blocks, then clipped to the mip.
        const bool halfOutput = format == kTexFormatBC6H && GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAHalf];
        // BC6H stores high dynamic range color, so half floats preserve values above 1 that 8-bit
        // channels would clip.
        const TextureFormat decodeFormat = halfOutput ? kTexFormatRGBAHalf : kTexFormatRGBA32;
        // Rounds up to whole 4-texel blocks: 30 becomes 32, 32 stays 32, and a 1-texel mip still
        // needs 4.
        const int32_t blockWidth = (mipWidth + 3) / 4 * 4;
        const int32_t blockHeight = (mipHeight + 3) / 4 * 4;
        ImageBuffer decoded;
        decoded.Allocate(blockWidth, blockHeight, decodeFormat);
        const uint8_t* blocks = source->GetData() + static_cast<uint64_t>(imageIndex) * source->GetImageSize() + source->GetMipOffset(mip);
        // The null test runs first, so a failed allocation never reaches the decoder.
        extracted = decoded.GetData() != nullptr &&
                    DecompressTextureImage(format, decodeFormat, mipWidth, mipHeight, blocks, blockWidth, blockHeight, decoded.GetData());
        // The clip hides the extra texels from rounding up: a 30-wide mip decoded at 32 passes on
        // only 30 columns.
        if (extracted)
            BlitImage(ImageBuffer::ClipView(decoded, 0, 0, mipWidth, mipHeight), destination, static_cast<BlitMode>(blitMode));
        decoded.Free();
    }
    // Only copy mode can leave part of a larger destination uncovered by the mip. The covered size
    // is limited to the destination, since the mip may be the larger of the two.
    if (extracted && blitMode == kBlitModeCopy)
        destination.PadImageBorder(std::min(mipWidth, destination.GetWidth()), std::min(mipHeight, destination.GetHeight()));
    if (decrunched != nullptr)
        decrunched->Release();
    return extracted;
}

// Describes a streamed read and also updates the texture's own state: texel size, m_SecondaryInUse
// and m_Uploaded change here, not when the data arrives.
void Texture2D::FillAsyncUploadCommand(AsyncUploadCommand& command, int32_t count)
{
    const TextureFormat format = m_TextureFormat > 0 ? m_TextureFormat : kTexFormatARGB32;
    command.format = format;
    command.path = ResolveStreamingPath(m_StreamData.path);
    command.fileOffset = m_StreamData.offset;
    command.uploadWidth = command.dataWidth = m_Width;
    command.uploadHeight = command.dataHeight = m_Height;
    command.count = count;
    const bool hasMips = HasMipMap();
    // The size of crunched data cannot be computed from the dimensions, so the recorded stream
    // size is used.
    if (IsCrunchedTextureFormat(format))
        command.imageSize = m_StreamData.size;
    else
        command.imageSize = hasMips ? CalculateFullMipChainSize(m_Width, m_Height, format) : GetImageByteSize(m_Width, m_Height, format);
    command.imageCount = m_ImageCount;
    command.SetFlag(kAsyncUploadHasMips, hasMips);
    const bool padded = NeedsPadding();
    command.SetFlag(kAsyncUploadPadded, padded);
    if (!padded)
    {
        // The guards avoid dividing by zero; an empty side reports a texel size of 1.
        m_TexelSizeX = m_Width > 0 ? 1.0f / static_cast<float>(m_Width) : 1.0f;
        m_TexelSizeY = m_Height > 0 ? 1.0f / static_cast<float>(m_Height) : 1.0f;
    }
    else
    {
        auto describe = [&](TextureDataView& image, TextureFormat imageFormat) {
            image.format = imageFormat;
            image.width = m_GLWidth;
            image.height = m_GLHeight;
            image.imageSize = hasMips ? CalculateFullMipChainSize(m_GLWidth, m_GLHeight, imageFormat)
                                      : GetImageByteSize(m_GLWidth, m_GLHeight, imageFormat);
            image.imageCount = m_ImageCount;
        };
        // Both images share the padded size and differ only in format, matching the pair
        // MakePaddedUploadImages builds when the padded size is not kept.
        describe(command.primaryImage, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
        describe(command.storedFormatImage, format);
    }
    command.primaryImage.mipCount = command.storedFormatImage.mipCount = GetMipmapCount();
    command.SetSamplerField(kAsyncUploadMipCount, static_cast<uint32_t>(GetMipmapCount()));
    const bool usageKeepsPaddedSize = m_LightmapFormat == kTextureUsageModeKeepPaddedSize;
    if ((m_GLWidth != m_Width || m_GLHeight != m_Height) && !usageKeepsPaddedSize)
    {
        command.SetFlag(kAsyncUploadHasSecondTexture, true);
        // From here GetTexelSize reports the stored size, and DeleteDeviceTextures also deletes
        // the secondary id.
        m_SecondaryInUse = true;
        command.secondTextureId = GetTextureID();
    }
    // Runs after the unpadded case above, so the padded size wins for this usage mode.
    if (usageKeepsPaddedSize && m_GLWidth > 0 && m_GLHeight > 0)
    {
        m_TexelSizeX = 1.0f / static_cast<float>(m_GLWidth);
        m_TexelSizeY = 1.0f / static_cast<float>(m_GLHeight);
    }
    m_Uploaded = true;
}

// Returns false at once when there is no stream path, which lets AwakeFromLoad fall back to the
// image in memory.
bool Texture2D::UploadStreamedData()
{
    if (m_StreamData.path.empty())
        return false;
    // The same condition makes FillAsyncUploadCommand request a second texture: the sizes differ
    // and the padded size is not kept.
    if ((m_GLWidth != m_Width || m_GLHeight != m_Height) && m_LightmapFormat != kTextureUsageModeKeepPaddedSize)
    {
        if (TextureObjectIdMap* map = GetTextureObjectIdMap())
            map->Insert(GetTextureID(), this);
    }
    const bool uploaded = Texture::UploadStreamedTexels();
    DropImageData();
    return uploaded;
}
} // namespace morix
