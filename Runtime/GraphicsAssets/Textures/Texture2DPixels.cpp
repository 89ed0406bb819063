// Texture2D's pixel access and editing: single pixels, blocks, whole mips, read-back from the
// current render target, resizing, raw loads, run-time DXT compression and Apply.
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/DXTCompression.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

namespace morix
{
namespace
{
// The answer of the single-pixel getters when a check fails. Callers cannot tell it from a texel
// that really is white.
const ColorRGBA kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The index is a PixelOperation value and is not range-checked, so the messages must stay in the
// enumerators' order and a new enumerator needs its entry at the same position.
const char* UndefinedImageMessage(int operation)
{
    static const char* const kMessages[] = {
        "SetPixel called on an undefined image (valid values are 0 - %d",
        "SetPixels called on an undefined image (valid values are 0 - %d",
        "GetPixel called on an undefined image (valid values are 0 - %d",
        "GetPixelBilinear called on an undefined image (valid values are 0 - %d",
        "GetPixels called on an undefined image (valid values are 0 - %d",
    };
    return kMessages[operation];
}

// Halves once per level, rounding down, and stops at 1: an extent of 5 gives 5, 2, 1, 1. The mip
// must be from 0 to 31, because other shifts of a 32-bit value are undefined.
int32_t MipExtent(int32_t extent, int32_t mip) { return std::max(1, extent >> mip); }

// The texel format of a texture: its image data's, else the stored one, else ARGB32.
TextureFormat EffectiveFormat(const TextureImageData* data, TextureFormat stored)
{
    if (data != nullptr)
        return data->GetFormat();
    // The stored format starts as -1, and 0 is treated as unset too.
    return stored > 0 ? stored : kTexFormatARGB32;
}
} // namespace

// The order matters: the size, mip and image checks read m_ImageData, so its presence is tested
// first. The operation does no more than select the wording of the last error.
bool Texture2D::CheckPixelAccess(PixelOperation operation, int32_t imageIndex, bool checkMip, int32_t mip) const
{
    // An image data object can exist without texels, so both are tested. Scripts tend to call
    // these operations once per pixel, and logging the message once keeps such a loop from
    // flooding the log.
    if (m_ImageData == nullptr || m_ImageData->GetData() == nullptr)
    {
        const char* text = m_IsReadable ? "Texture '%s' has no data"
                                        : "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make "
                                          "the texture readable in the Texture Import Settings.";
        LogMessageOnce(FormatString(text, GetName()), kLogModeError, GetInstanceID());
        return false;
    }
    const int32_t width = m_ImageData->GetWidth(), height = m_ImageData->GetHeight();
    if (width == 0 || height == 0)
    {
        LogMessageOnce(FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), width, height), kLogModeError,
                       GetInstanceID());
        return false;
    }
    // The single-pixel operations skip this check because they work on mip 0.
    if (checkMip && (mip < 0 || mip >= GetMipmapCount()))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return false;
    }
    // The message shows the highest valid index, so a cube with 6 images reports 0 - 5.
    const int32_t imageCount = m_ImageData->GetImageCount();
    if (imageIndex < 0 || imageIndex >= imageCount)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), UndefinedImageMessage(static_cast<int>(operation)), imageCount - 1);
        return false;
    }
    return true;
}

void Texture2D::SetPixel(int32_t imageIndex, int32_t x, int32_t y, const ColorRGBA& color)
{
    if (!CheckPixelAccess(PixelOperation::kSetPixel, imageIndex, false, 0))
        return;
    ImageBuffer view;
    // This unshares the texels before giving out the view, so other holders of the old image data
    // do not see the new colour.
    if (!GetWritableImage(view, imageIndex, 0))
    {
        // The view is refused for block formats, whose texels cannot be written one by one, and
        // for other causes; the format tells which message fits.
        if (IsCompressedTextureFormat(m_ImageData->GetFormat()))
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                   "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
        else
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Unable to retrieve image reference");
        return;
    }
    // Each axis passes its own clamp flag for coordinates outside the image, and every wrap mode
    // other than kTexWrapClamp counts as not clamping. The change stays in CPU memory until the
    // texture is applied.
    view.SetPixel(x, y, m_TextureSettings.wrapU == kTexWrapClamp, m_TextureSettings.wrapV == kTexWrapClamp, color);
}

ColorRGBA Texture2D::GetPixel(int32_t imageIndex, int32_t x, int32_t y) const
{
    if (!CheckPixelAccess(PixelOperation::kGetPixel, imageIndex, false, 0))
        return kOpaqueWhite;
    // Images lie one after another, each with its whole mip chain, and mip 0 comes first, so no
    // mip offset is needed. With 84-byte images, face 3 starts at 252. The index is widened so
    // that the product is formed in 64 bits.
    const uint8_t* image = m_ImageData->GetData() + static_cast<uint64_t>(imageIndex) * m_ImageData->GetImageSize();
    return GetImagePixel(image, m_ImageData->GetWidth(), m_ImageData->GetHeight(), m_ImageData->GetFormat(),
                         m_TextureSettings.wrapU == kTexWrapClamp, m_TextureSettings.wrapV == kTexWrapClamp, x, y);
}

// Samples mip 0 whatever the size of the texture on screen; u and v are handed on unchanged
// together with the clamp flag of each axis.
ColorRGBA Texture2D::GetPixelBilinear(int32_t imageIndex, float u, float v) const
{
    if (!CheckPixelAccess(PixelOperation::kGetPixelBilinear, imageIndex, false, 0))
        return kOpaqueWhite;
    const uint8_t* image = m_ImageData->GetData() + static_cast<uint64_t>(imageIndex) * m_ImageData->GetImageSize();
    return GetImagePixelBilinear(image, m_ImageData->GetWidth(), m_ImageData->GetHeight(), m_ImageData->GetFormat(),
                                 m_TextureSettings.wrapU == kTexWrapClamp, m_TextureSettings.wrapV == kTexWrapClamp, u, v);
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t colorCount, const ColorRGBA* colors,
                          int32_t mip, int32_t imageIndex)
{
    // An empty block returns before the checks, so it logs nothing even for a texture that is not
    // readable.
    if (blockWidth == 0 || blockHeight == 0)
        return;
    // Unsharing comes after the checks, so a refused call does not copy the texels. It must also
    // come before the address below is taken, because the private copy lies in a different buffer.
    if (!CheckPixelAccess(PixelOperation::kSetPixels, imageIndex, true, mip) || !UnshareData())
        return;
    // Start of the image plus the offset of the mip inside it. For 4x4 RGBA32 images with a full
    // chain (84 bytes each), mip 2 of image 1 starts at 84 + 64 + 16 = 164.
    uint8_t* image =
        m_ImageData->GetData() + static_cast<uint64_t>(imageIndex) * m_ImageData->GetImageSize() + m_ImageData->GetMipOffset(mip);
    SetImagePixels(image, MipExtent(m_ImageData->GetWidth(), mip), MipExtent(m_ImageData->GetHeight(), mip), m_ImageData->GetFormat(), x, y,
                   blockWidth, blockHeight, colorCount, colors);
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, ColorRGBA* colors,
                          int32_t imageIndex) const
{
    // Nothing to read counts as success, even without texels or with an invalid mip.
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckPixelAccess(PixelOperation::kGetPixels, imageIndex, true, mip))
        return false;
    // A read takes the address without unsharing, so the texels stay shared with pending uploads.
    const uint8_t* image =
        m_ImageData->GetData() + static_cast<uint64_t>(imageIndex) * m_ImageData->GetImageSize() + m_ImageData->GetMipOffset(mip);
    return GetImagePixels(image, MipExtent(m_ImageData->GetWidth(), mip), MipExtent(m_ImageData->GetHeight(), mip),
                          m_ImageData->GetFormat(), x, y, blockWidth, blockHeight, colors);
}

bool Texture2D::GetPixels32Block(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, ColorRGBA32* colors,
                                 int32_t imageIndex) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    // Reports under the same operation as GetPixels, so an invalid image index gives that message.
    if (!CheckPixelAccess(PixelOperation::kGetPixels, imageIndex, true, mip))
        return false;
    const uint8_t* image =
        m_ImageData->GetData() + static_cast<uint64_t>(imageIndex) * m_ImageData->GetImageSize() + m_ImageData->GetMipOffset(mip);
    return GetImagePixels32(image, MipExtent(m_ImageData->GetWidth(), mip), MipExtent(m_ImageData->GetHeight(), mip),
                            m_ImageData->GetFormat(), x, y, blockWidth, blockHeight, colors);
}

void Texture2D::SetPixels32(int32_t mip, const ColorRGBA32* colors, int32_t count)
{
    // Also covers a texture without image data, which makes the call return silently.
    if (!UnshareData())
        return;
    ImageBuffer view;
    // The view covers the mip of image 0, so the other faces of a cube cannot be reached here.
    if (!m_ImageData->GetImage(view, 0, mip))
        return;
    // The product is formed in 64 bits so that large extents cannot overflow into a matching
    // count. A 4x2 mip takes exactly 8 colours; 7 and 9 are both refused.
    if (colors == nullptr || static_cast<int64_t>(count) != static_cast<int64_t>(view.GetWidth()) * view.GetHeight())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    ImageBuffer source;
    // A view needs a writable pointer, hence the const_cast; the colours serve as the source of
    // the blit. Rows are tightly packed at 4 bytes a pixel, and the blit converts to the texture's
    // format.
    source.InitView(view.GetWidth(), view.GetHeight(), view.GetWidth() * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImage(source, view, kBlitModeCopy);
}

void Texture2D::SetPixels32Block(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, const ColorRGBA32* colors, int32_t mip)
{
    if (blockWidth < 1 || blockHeight < 1 || m_ImageData == nullptr || colors == nullptr || !UnshareData())
        return;
    ImageBuffer view;
    if (!m_ImageData->GetImage(view, 0, mip))
        return;
    // A block that sticks out is refused whole, not clipped: in an 8-pixel-wide mip a block of 3
    // fits at x = 5 but not at x = 6. The sums are widened so that a large x cannot overflow and
    // slip past the test.
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + blockWidth > view.GetWidth() ||
        static_cast<int64_t>(y) + blockHeight > view.GetHeight())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    ImageBuffer source;
    source.InitView(blockWidth, blockHeight, blockWidth * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImageAtOffset(source, view, x, y);
}

// Uncompressed texels are converted by one blit. Crunched data is first unpacked into a temporary
// image and then treated like any other block format, whose blocks are decoded either directly
// into the caller's buffer or through a scratch image.
bool Texture2D::GetPixels32(int32_t mip, ColorRGBA32* colors, int32_t count) const
{
    // Missing texels give false without a log entry, unlike the operations that go through
    // CheckPixelAccess.
    if (m_ImageData == nullptr || m_ImageData->GetData() == nullptr || colors == nullptr)
        return false;
    const int32_t width = m_ImageData->GetWidth(), height = m_ImageData->GetHeight();
    if (width == 0 || height == 0)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "GetPixels32 called on a degenerate image (dimensions %dx%d)", width, height);
        return false;
    }
    if (mip < 0 || mip >= m_ImageData->GetMipCount())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return false;
    }
    const TextureFormat format = m_ImageData->GetFormat();
    const int32_t mipWidth = MipExtent(width, mip), mipHeight = MipExtent(height, mip);
    if (!IsCompressedTextureFormat(format))
    {
        // A larger buffer is accepted; the colours past the mip's pixel count are left untouched.
        if (static_cast<int64_t>(count) < static_cast<int64_t>(mipWidth) * mipHeight)
        {
            MORIX_LOG_ERROR("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", count, mipWidth, mipHeight);
            return false;
        }
        ImageBuffer view, destination;
        if (!m_ImageData->GetImage(view, 0, mip))
            return false;
        destination.InitView(mipWidth, mipHeight, mipWidth * 4, kTexFormatRGBA32, colors);
        BlitImage(view, destination, kBlitModeCopy);
        return true;
    }

    const TextureImageData* source = m_ImageData;
    TextureImageData* decrunched = nullptr;
    if (IsCrunchedTextureFormat(format))
    {
        // This function owns the reference to the temporary image. Once unpacking has succeeded
        // there is no early return, so the single release at the end covers the remaining paths.
        decrunched = TextureImageData::Create(kMemTempAlloc);
        if (decrunched == nullptr || !decrunched->Decrunch(*m_ImageData))
        {
            if (decrunched != nullptr)
                decrunched->Release();
            return false;
        }
        source = decrunched;
    }
    // Read from the source, because after unpacking it differs from the crunched format held in
    // the texture.
    const TextureFormat blockFormat = source->GetFormat();
    // A mip smaller than a block still occupies a whole one. With a minimum of 4, mip 2 of an 8x8
    // texture is 2x2 but yields 4x4, so the caller must provide 16 colours, not 4.
    const int32_t minimum = std::max(1, GetFormatMinimumMipSize(blockFormat));
    const int32_t outputWidth = std::max(mipWidth, minimum), outputHeight = std::max(mipHeight, minimum);
    bool result = false;
    if (static_cast<int64_t>(count) < static_cast<int64_t>(outputWidth) * outputHeight)
        MORIX_LOG_ERROR("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", count, outputWidth,
                        outputHeight);
    else if (mip < source->GetMipCount())
    {
        // Offset and level count both come from the source, since the unpacked image has a layout
        // of its own. No image offset is added, so this reads image 0.
        const uint8_t* blocks = source->GetData() + source->GetMipOffset(mip);
        // With sides that are whole multiples of the minimum, the decoder can write straight into
        // the caller's buffer with no extra rows or columns.
        if (outputWidth % minimum == 0 && outputHeight % minimum == 0)
            result = DecompressTextureImage(blockFormat, kTexFormatRGBA32, outputWidth, outputHeight, blocks, outputWidth, outputHeight,
                                            reinterpret_cast<uint8_t*>(colors));
        else
        {
            // Whole blocks into a scratch image, then the mip's part of it into the buffer.
            const int32_t edge = std::max(4, minimum);
            // Rounds each side up to whole blocks. A 10x6 mip with an edge of 4 gets (10 + 3) / 4
            // * 4 = 12 by (6 + 3) / 4 * 4 = 8, and the 10x6 corner is then copied out.
            const int32_t scratchWidth = (outputWidth + edge - 1) / edge * edge, scratchHeight = (outputHeight + edge - 1) / edge * edge;
            ImageBuffer scratch, destination;
            scratch.Allocate(scratchWidth, scratchHeight, kTexFormatRGBA32);
            // A failed allocation shows as null data and leaves the result false.
            if (scratch.GetData() != nullptr && DecompressTextureImage(blockFormat, kTexFormatRGBA32, outputWidth, outputHeight, blocks,
                                                                       scratchWidth, scratchHeight, scratch.GetData()))
            {
                destination.InitView(outputWidth, outputHeight, outputWidth * 4, kTexFormatRGBA32, colors);
                BlitImage(ImageBuffer::ClipView(scratch, 0, 0, outputWidth, outputHeight), destination, kBlitModeCopy);
                result = true;
            }
            scratch.Free();
        }
    }
    if (decrunched != nullptr)
        decrunched->Release();
    return result;
}

void Texture2D::ReadPixels(int32_t imageIndex, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destinationX,
                           int32_t destinationY, bool flip, bool rebuildMips)
{
    // The destination corner must lie inside the texture; a rectangle that starts inside and
    // reaches past the edge is clipped further down instead.
    if (destinationX < 0 || destinationY < 0 || destinationX >= GetDataWidth() || destinationY >= GetDataHeight())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Negative read pixels rectangle width|height");
        return;
    }
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    // This logs an error but does not stop the read.
    if (!device->IsInsideFrame() && device->IsActiveRenderTargetBackBuffer())
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    // Without image data the count is 0, so every index is refused and the code below can rely on
    // the data being there.
    const int32_t imageCount = m_ImageData != nullptr ? m_ImageData->GetImageCount() : 0;
    if (imageIndex < 0 || imageIndex >= imageCount)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d", imageIndex,
                               imageCount - 1);
        return;
    }
    const TextureFormat format = EffectiveFormat(m_ImageData, m_TextureFormat);
    // Which formats can be read back depends on the active renderer as well as on the format.
    if (!IsReadPixelsFormat(format, RendererNumber(device->GetRenderer())))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    ImageBuffer view;
    if (!GetWritableImage(view, imageIndex, 0))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Unable to retrieve image reference");
        return;
    }
    // The part left of or below the source origin is cut off, while the destination corner stays
    // put: sourceX = -10 with width 64 becomes 54 pixels from column 0, still written at
    // destinationX.
    if (sourceX < 0)
        width += sourceX, sourceX = 0;
    if (sourceY < 0)
        height += sourceY, sourceY = 0;
    // Keeps the rectangle inside the texture: writing at column 40 of a 64-wide texture leaves at
    // most 24 columns.
    width = std::min(width, GetDataWidth() - destinationX);
    height = std::min(height, GetDataHeight() - destinationY);
    // Clipping can leave zero or negative sizes. Nothing is read then, yet the mips may still be
    // rebuilt below.
    if (width > 0 && height > 0)
    {
        // The target describes all of mip 0, and the destination offset travels separately in the
        // call.
        GfxImageTarget target;
        target.pixels = view.GetData();
        target.width = view.GetWidth();
        target.height = view.GetHeight();
        target.rowBytes = view.GetRowBytes();
        target.format = format;
        device->ReadbackImage(target, sourceX, sourceY, width, height, destinationX, destinationY);
        // Turns over just the rectangle that was read; the rows around it keep their order.
        if (flip)
            ImageBuffer::ClipView(view, destinationX, destinationY, width, height).FlipVertically();
    }
    if (rebuildMips && ((m_CreationFlags & kTexture2DCreateMipmaps) != 0 || HasMipMap()))
        RebuildMipMap();
}

// Resizing is a fresh InitTexture with one image: the old content is not scaled into the new size.
bool Texture2D::Resize(int32_t width, int32_t height, TextureFormat format, bool mipmaps)
{
    if (!m_IsReadable)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Can't resize to a compressed texture format");
        return false;
    }
    return InitTexture(width, height, format, mipmaps ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, -1, 0);
}

void Texture2D::Apply(bool updateMips, bool makeNoLongerReadable)
{
    // Both flags are set before the update, so the update and its upload already run with the
    // texture marked as not readable.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    const TextureFormat format = EffectiveFormat(m_ImageData, m_TextureFormat);
    // Block formats take the path that keeps the mips even when updateMips is set, so their lower
    // levels have to be supplied by whoever filled the texture.
    if (IsCompressedTextureFormat(format) || !updateMips)
        UpdateImageDataKeepMips();
    else
        UpdateImageData();
}

bool Texture2D::LoadRawTextureData(const uint8_t* bytes, int64_t count)
{
    if (m_ImageData == nullptr || bytes == nullptr || count < 0)
        return false;
    // Fetched before the crunched branch drops the image data, because the data's format takes
    // precedence over the stored one.
    const TextureFormat format = EffectiveFormat(m_ImageData, m_TextureFormat);
    if (IsCrunchedTextureFormat(format))
    {
        // The complete size is kept in a signed 32-bit member, so larger payloads are refused
        // before anything is dropped.
        if (count > INT32_MAX)
            return false;
        // Crunched payloads have no fixed size: the texture is made anew for these bytes.
        DropImageData();
        DeleteDeviceTextures(true);
        m_TextureDimension = kTexDim2D;
        m_CreationFlags = kTexture2DCreateNone;
        m_TextureFormat = format;
        m_CompleteImageSize = static_cast<int32_t>(count);
        m_ImageCount = 1;
        // Must run before the next line, which derives the longest possible chain from the padded
        // size.
        UpdatePaddedSize(false);
        const int32_t fullChain = std::max(1, CalculateMipCount(m_GLWidth, m_GLHeight, 1));
        // The old mip count is kept when it fits: a padded size of 64x32 allows 7 levels, so a
        // count of 8 falls back to 1.
        if (m_MipCount < 1 || m_MipCount > fullChain)
            m_MipCount = 1;
        m_ImageData = TextureImageData::Create(kMemTexture);
        if (m_ImageData == nullptr ||
            !m_ImageData->Allocate(GetImageDataLabel(), m_Width, m_Height, format, static_cast<uint64_t>(count), 1, m_MipCount, true, true))
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate memory for %dx%d texture", m_Width, m_Height);
            // The previous texels are already gone here, so a failed allocation leaves the texture
            // with no image data.
            DropImageData();
            return false;
        }
    }
    // Read after the branch above, which may have replaced the image data. Too few bytes change
    // nothing, and surplus bytes are ignored: 100 bytes for an 84-byte image copy the first 84.
    // The caller still has to apply the texture.
    const uint64_t imageSize = m_ImageData->GetImageSize();
    if (static_cast<uint64_t>(count) < imageSize || !UnshareData())
        return false;
    std::memcpy(m_ImageData->GetData(), bytes, imageSize);
    return true;
}

// Expands the mips to RGBA32 in a scratch buffer, re-initialises the texture in the DXT format,
// and compresses from the scratch buffer into it. The detour is needed because InitTexture
// replaces the texels being converted.
void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Texture '%s' is not readable, Compress will not work. You can make the texture readable in the Texture "
                               "Import Settings.",
                               GetName());
        return;
    }
    const TextureFormat format = EffectiveFormat(m_ImageData, m_TextureFormat);
    // An unsupported device or an already compressed texture is left as it is, with no message.
    if (!GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatDXT1] || IsCompressedTextureFormat(format))
        return;

    const int32_t width = GetDataWidth(), height = GetDataHeight();
    const bool withMips = HasMipMap();
    const int32_t mipCount = withMips ? std::max(1, GetMipmapCount()) : 1;
    // Holds the whole chain at 4 bytes a pixel: 64 + 16 + 4 = 84 bytes for a 4x4 texture with
    // three levels. The minimum of 16 keeps the request from being zero.
    const uint64_t scratchSize = CalculateImageSizeWithMips(width, height, kTexFormatRGBA32, mipCount);
    uint8_t* scratch = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, std::max<uint64_t>(scratchSize, 16), 16));
    if (scratch == nullptr)
        return;
    for (int32_t mip = 0; mip < mipCount; ++mip)
    {
        ImageBuffer level;
        const int32_t mipWidth = MipExtent(width, mip), mipHeight = MipExtent(height, mip);
        // Each level starts where the larger ones end, so mip 2 of that 4x4 example lies at byte
        // 80. The compression loop below must use the same offsets.
        level.InitView(mipWidth, mipHeight, mipWidth * 4, kTexFormatRGBA32,
                       scratch + CalculateImageSizeWithMips(width, height, kTexFormatRGBA32, mip));
        ExtractImage(level, kBlitModeCopy, true, 0);
    }

    // DXT5 spends 16 bytes on a 4x4 block and DXT1 spends 8, so a 16x16 level takes 256 bytes with
    // alpha and 128 without.
    const bool alpha = HasAlphaTextureFormat(format);
    const TextureFormat target = alpha ? kTexFormatDXT5 : kTexFormatDXT1;
    // Every block of the new image is written below: no fill first.
    const Texture2DCreationFlags flags = (withMips ? kTexture2DCreateMipmaps : kTexture2DCreateNone) | kTexture2DCreateUninitialized;
    // From here on m_ImageData is the new DXT image. Unsharing makes it private before the direct
    // writes below.
    if (!InitTexture(width, height, target, flags, 1, -1, 0) || !UnshareData())
    {
        MORIX_LOG_ERROR("Unable to create destination texture");
        MORIX_FREE(kMemTempAlloc, scratch);
        return;
    }
    // The new chain can be longer than the old one. With 3 old levels and 7 new ones, levels 0 to
    // 2 are compressed and 3 to 6 are cleared by one memset, which works because the levels are
    // contiguous up to the end of the image.
    const int32_t compressedMips = std::min(mipCount, m_ImageData->GetMipCount());
    // Levels the old chain did not have are left black rather than unset.
    if (compressedMips < m_ImageData->GetMipCount())
        std::memset(m_ImageData->GetData() + m_ImageData->GetMipOffset(compressedMips), 0,
                    m_ImageData->GetImageSize() - m_ImageData->GetMipOffset(compressedMips));
    for (int32_t mip = 0; mip < compressedMips; ++mip)
    {
        const int32_t mipWidth = MipExtent(width, mip), mipHeight = MipExtent(height, mip);
        CompressImageDXT(mipWidth, mipHeight, scratch + CalculateImageSizeWithMips(width, height, kTexFormatRGBA32, mip),
                         m_ImageData->GetData() + m_ImageData->GetMipOffset(mip), alpha, highQuality);
    }
    MORIX_FREE(kMemTempAlloc, scratch);
    // Uploads with the mips kept, since each level was just compressed from its own source.
    UpdateImageDataKeepMips();
}
} // namespace morix
