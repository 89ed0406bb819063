/*
 * Keeps a texture's texels in one CPU block and carries them to the device. For layered kinds the
 * block is layer after layer, each with all its mips, and m_LayerByteSize is the stride that
 * locating, mip rebuilding and uploading share. InitLayers makes a fresh block, while
 * AcceptStoredLayers checks stored data and gives the caller a buffer to fill. UploadTexture asks
 * the kind to describe the upload, sends it and frees the texels of an unreadable texture;
 * streamed textures fill an asynchronous command instead. A null m_Data is therefore a normal
 * state, and m_Uploaded tells whether there is a device texture to delete.
 */
#include "Runtime/GraphicsAssets/Textures/TexelBlockTexture.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/MipMaps.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

namespace morix
{
namespace
{
// Layered blocks stay below 2 GB, are aligned to 32 and start filled with 0xFF.
constexpr uint64_t kMaxLayeredDataSize = uint64_t(1) << 31;
constexpr size_t kLayeredAlignment = 32;
constexpr uint8_t kNewLayerByte = 0xFF;

void SendUpload(GfxDevice& device, TextureID texture, const GfxTextureUpload& upload)
{
    switch (upload.dimension)
    {
        case kTexDim3D: device.UploadTexture3D(texture, upload); break;
        case kTexDim2DArray: device.UploadTexture2DArray(texture, upload); break;
        case kTexDimCubeArray: device.UploadTextureCubeArray(texture, upload); break;
        // No other kind keeps its texels as one block.
        default: break;
    }
}
} // namespace

TexelBlockTexture::~TexelBlockTexture() { DropBlock(); }

void TexelBlockTexture::DeleteDeviceTexture()
{
    if (!m_Uploaded)
        return;
    // With no device left there is nothing to delete, but the flag is cleared all the same, so a
    // later call does nothing.
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

// Leaves m_LayerByteSize as it is: a streamed upload still needs the layer size when no block is
// in memory.
void TexelBlockTexture::FreeTexels()
{
    if (m_Data != nullptr)
        MORIX_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

void TexelBlockTexture::UploadTexture()
{
    GfxTextureUpload upload;
    // The kind answers false when it has nothing to send, for example without a block. The texture
    // then stays marked as not uploaded.
    if (!DescribeUpload(upload))
        return;
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    upload.dimension = GetDimension();
    upload.data = m_Data;
    upload.mipCount = GetMipmapCount();
    upload.uploadFlags = kUploadTextureNone;
    SendUpload(*device, m_TexID, upload);
    // The texture registered under its ID, its settings and name applied on the device.
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Insert(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    // Set once the texture has been sent, so the paths that delete it know that it exists.
    m_Uploaded = true;
    // Comes last because the upload description points at m_Data. An unreadable texture has no
    // more use for its CPU copy; a later upload reads the file again.
    if (!m_IsReadable)
        FreeTexels();
}

void TexelBlockTexture::UploadToGfxDevice()
{
    // Such a texture cannot be uploaded again from here, which is why UnloadFromGfxDevice leaves
    // it on the device unless forced.
    if (m_MadeUnreadable)
        return;
    // A readable texture is sent from memory, as is one that still has its block. For the others
    // the texels were freed after an earlier upload or never loaded, so they come from the file.
    if (m_Data != nullptr || m_IsReadable)
        UploadTexture();
    else
        ReloadFromFile(nullptr, m_IsReadable);
}

void TexelBlockTexture::FillAsyncUploadCommand(AsyncUploadCommand& command, int32_t count)
{
    (void)count;
    command.format = m_Format;
    command.path = ResolveStreamingPath(m_StreamData.path);
    command.fileOffset = m_StreamData.offset;
    // Set before DescribeStreamedUpload, whose layered form computes the byte count from the
    // upload size.
    command.uploadWidth = command.dataWidth;
    command.uploadHeight = command.dataHeight;
    const uint64_t texelBytes = DescribeStreamedUpload(command);
    // The size of crunched data does not follow from width, height and format, so the stored size
    // is used; for the other formats the computed size applies.
    command.imageSize = IsCrunchedTextureFormat(m_Format) ? m_StreamData.size : texelBytes;
    command.SetFlag(kAsyncUploadPadded, false);
    command.SetFlag(kAsyncUploadHasSecondTexture, false);
    command.SetFlag(kAsyncUploadHasMips, GetMipmapCount() > 1);
    // Marked when the command is filled, not when the transfer ends, so that the device texture is
    // also deleted if the object goes in between.
    m_Uploaded = true;
}

bool TexelBlockTexture::InitLayers(int32_t width, int32_t height, uint64_t layerCount, TextureFormat format, bool mipmaps,
                                   const char* kindName)
{
    const int32_t mipCount = mipmaps ? CalculateMipCount(width, height, 1) : 1;
    const uint64_t layerByteSize = CalculateImageSizeWithMips(width, height, format, mipCount);
    const uint64_t total = layerByteSize * layerCount;
    // The limit itself is refused: 1024 x 1024 at 4 bytes without mips is 4 MB a layer, so 511
    // layers pass and 512, exactly 2 GB, do not.
    if (total >= kMaxLayeredDataSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s is too large; only support up to 2GB sizes", kindName);
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, static_cast<size_t>(total), kLayeredAlignment));
    if (buffer == nullptr)
        return false;
    std::memset(buffer, kNewLayerByte, static_cast<size_t>(total));

    // The old block is dropped only now that the new one is allocated and filled. A failure above
    // leaves the texture with its former texels, format and sizes.
    DropBlock();
    m_Format = format;
    SetStoredMipCount(mipCount);
    m_Data = buffer;
    m_DataSize = total;
    m_LayerByteSize = layerByteSize;
    SetTexelSize(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    return true;
}

uint64_t TexelBlockTexture::GetLayerImageOffset(uint64_t layer, int32_t mip) const
{
    // The size of a chain of mip levels is the sum of the levels before this one, so it serves as
    // the offset within the layer. For 4 x 4 texels of 4 bytes the levels take 64, 16 and 4 bytes,
    // 84 a layer; layer 2, mip 1 starts at 2 * 84 + 64 = 232.
    return layer * m_LayerByteSize + CalculateImageSizeWithMips(GetDataWidth(), GetDataHeight(), m_Format, mip);
}

// Turns face, element and mip into a pointer and the size of that level. The outputs are written
// only on success; each failed check logs its own message and returns false.
bool TexelBlockTexture::LocateLayerMip(const char* kindName, int32_t face, int32_t faceCount, int32_t element, int32_t elementCount,
                                       int32_t mip, uint8_t*& pixels, int32_t& width, int32_t& height) const
{
    if (m_Data == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s has no data", kindName);
        return false;
    }
    // A face count of 0 stands for a kind without faces, and face is then ignored. The unsigned
    // comparison also rejects negative faces, which become very large numbers.
    if (faceCount > 0 && static_cast<uint32_t>(face) >= static_cast<uint32_t>(faceCount))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid %s face %i", kindName, face);
        return false;
    }
    if (element < 0 || element >= elementCount)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid %s array element (has %i elements, got index %i)", kindName, elementCount,
                               element);
        return false;
    }
    if (mip < 0 || mip >= GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid %s mip level (has %i mips, got mip %i)", kindName, GetMipmapCount(), mip);
        return false;
    }
    // The faces of one element lie together: with 6 faces, element 2 and face 3 is layer 2 * 6 + 3
    // = 15.
    const uint64_t layer = faceCount > 0 ? static_cast<uint64_t>(element) * static_cast<uint64_t>(faceCount) + static_cast<uint64_t>(face)
                                         : static_cast<uint64_t>(element);
    pixels = m_Data + GetLayerImageOffset(layer, mip);
    // Each level halves the size but never goes below 1: 8 x 2 at mip 2 is 2 x 1.
    width = std::max(GetDataWidth() >> mip, 1);
    height = std::max(GetDataHeight() >> mip, 1);
    return true;
}

void TexelBlockTexture::RebuildLayerMipMaps(int32_t layerCount, const char* kindName)
{
    if (IsCompressedTextureFormat(m_Format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed %s textures is not supported", kindName);
        return;
    }
    // Each layer carries its own chain, so the mips are rebuilt layer by layer from its level 0.
    // The block must hold at least layerCount layers.
    for (int32_t layer = 0; layer < layerCount; ++layer)
        CreateMipMaps(m_Data + static_cast<uint64_t>(layer) * m_LayerByteSize, GetDataWidth(), GetDataHeight(), 1, m_Format);
}

bool TexelBlockTexture::DescribeLayerUpload(GfxTextureUpload& upload, int32_t layerCount, int32_t depth) const
{
    if (m_Data == nullptr || m_LayerByteSize == 0)
        return false;
    // dataSize covers the whole block, while imageSize below is the stride from one layer to the
    // next.
    upload.dataSize = m_LayerByteSize * static_cast<uint64_t>(layerCount);
    upload.width = GetDataWidth();
    upload.height = GetDataHeight();
    upload.depth = depth;
    upload.format = GetGraphicsFormatForColorSpace(m_Format, GetActiveTextureColorSpace());
    upload.imageSize = m_LayerByteSize;
    return true;
}

uint64_t TexelBlockTexture::DescribeLayerStreamedUpload(AsyncUploadCommand& command, int32_t layerCount) const
{
    command.elementSize = m_LayerByteSize;
    // Every layer (element or face) is one layer of the device texture.
    command.depth = layerCount;
    // The lower limit keeps a negative depth from turning into a huge unsigned factor.
    return CalculateImageSizeWithMips(command.uploadWidth, command.uploadHeight, m_Format, command.GetMipCount()) *
           static_cast<uint64_t>(std::max(command.depth, 0));
}

// Checks the stored description before anything relies on it, then takes over format, mip count
// and layer size. The buffer is allocated but neither filled nor put in m_Data; that is left to
// the caller. The result tells only whether the description was valid: buffer can be null with a
// result of true, when no bytes are stored or the allocation failed.
bool TexelBlockTexture::AcceptStoredLayers(const StoredLayers& stored, int32_t byteCount, uint8_t*& buffer)
{
    DropBlock();
    m_LayerByteSize = 0;
    const TextureFormat storedFormat = static_cast<TextureFormat>(stored.format);
    const bool validFormat = IsValidTextureFormat(storedFormat);
    const bool validMips =
        stored.validExtents && stored.mipCount >= 1 && stored.mipCount <= std::max(CalculateMipCount(stored.width, stored.height, 1), 1);
    // Computed only for a known format and sane extents and mips; otherwise 0, and the description
    // is refused below.
    const uint64_t layerByteSize =
        validFormat && validMips ? CalculateImageSizeWithMips(stored.width, stored.height, storedFormat, stored.mipCount) : 0;
    const uint64_t expected = layerByteSize * stored.layerCount;
    const bool crunched = validFormat && IsCrunchedTextureFormat(storedFormat);
    // A byte count of 0 is accepted, since the texels need not be stored with the object. Crunched
    // sizes cannot be computed, so they only have to agree with each other and divide evenly among
    // the layers: 6000 bytes in 6 layers pass, 6001 do not. Other formats must match the computed
    // size.
    const bool valid = validFormat && validMips && byteCount >= 0 && expected < kMaxLayeredDataSize &&
                       (crunched ? (byteCount == 0 || static_cast<uint32_t>(byteCount) == stored.dataSize) &&
                                       (stored.layerCount > 0 ? stored.dataSize % stored.layerCount == 0 : stored.dataSize == 0)
                                 : (byteCount == 0 || static_cast<uint64_t>(byteCount) == expected) &&
                                       (stored.dataSize == 0 || static_cast<uint64_t>(stored.dataSize) == expected));
    if (!valid)
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "%s '%s' has image data that does not match its size (%s format %d mips %d, data size %u, %d bytes stored); "
                               "the image data is dropped",
                               stored.kindName, GetName(), stored.extents, stored.format, stored.mipCount, stored.dataSize, byteCount);
    // After a refusal the object still gets usable values: a known format, one mip, a layer size
    // of 0 and a texel size of 1.
    m_Format = validFormat ? storedFormat : kTexFormatARGB32;
    SetStoredMipCount(valid ? stored.mipCount : 1);
    // The layer size is the stored total over the layer count.
    m_LayerByteSize = valid && stored.dataSize != 0 && stored.layerCount != 0 ? stored.dataSize / stored.layerCount : 0;
    buffer = nullptr;
    if (valid && byteCount > 0)
    {
        buffer = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, static_cast<size_t>(byteCount), kLayeredAlignment));
        if (buffer == nullptr)
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate memory for %s%s", stored.extents, stored.allocationSuffix);
    }
    const float texelWidth = valid && stored.width > 0 ? 1.0f / static_cast<float>(stored.width) : 1.0f;
    const float texelHeight = valid && stored.height > 0 ? 1.0f / static_cast<float>(stored.height) : 1.0f;
    SetTexelSize(texelWidth, texelHeight);
    return valid;
}

bool TexelBlockTexture::ExtractImage(ImageBuffer& destination, BlitMode blitMode, bool pickMipBySize, int32_t imageIndex) const
{
    (void)pickMipBySize;
    (void)imageIndex;
    if (m_Data == nullptr)
        return false;
    const int32_t width = GetDataWidth();
    ImageBuffer image;
    // A view over the start of the block, without a copy: only the first image at its largest
    // level is extracted, and the blit converts it to the destination's format.
    image.InitView(width, GetDataHeight(), width * GetBytesPerPixel(m_Format), m_Format, m_Data);
    ImageBuffer::Blit(image, destination, blitMode);
    return true;
}

void TexelBlockTexture::MainThreadCleanup()
{
    DeleteDeviceTexture();
    Texture::MainThreadCleanup();
}

void TexelBlockTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

bool TexelBlockTexture::IsImageDataAvailable() const { return m_Data != nullptr || IsLoadableFromFile(); }

void TexelBlockTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    const int32_t remaining = static_cast<int32_t>(mode) & ~4;
    // Without a block, and with no mode bit set besides the masked one, there is nothing to send
    // from here.
    if (remaining == 0 && m_Data == nullptr)
        return;
    // Streamed data has precedence; the block in memory is sent only when no streamed upload took
    // place.
    if (!UploadStreamedData())
        UploadTexture();
}

void TexelBlockTexture::AwakeOnLoadingThread() { QueueStreamedUpload(kUploadTextureNone, GetMipmapCount()); }

void TexelBlockTexture::UnloadFromGfxDevice(bool force)
{
    // A texture made unreadable could not be restored by UploadToGfxDevice, so it is deleted only
    // when forced.
    if ((!m_MadeUnreadable || force) && m_Uploaded)
    {
        if (GfxDevice* device = CurrentOrMainGfxDevice())
            device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
}

void TexelBlockTexture::WriteImagePixels32(uint8_t* pixels, int32_t width, int32_t rows, int32_t count, const ColorRGBA32* colors) const
{
    // The count must match exactly, and the product is formed in 64 bits so that large sizes
    // cannot overflow. On a mismatch no pixel is written.
    if (static_cast<int64_t>(count) != static_cast<int64_t>(width) * rows)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    ImageBuffer source;
    // The cast only satisfies the view's parameter type; the colours serve as the source of the
    // blit.
    source.InitView(width, rows, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    ImageBuffer destination;
    destination.InitView(width, rows, width * GetBytesPerPixel(m_Format), m_Format, pixels);
    if (destination.IsValid())
        ImageBuffer::Blit(source, destination, kBlitModeCopy);
    else if (!IsCompressedTextureFormat(m_Format))
        // Formats an image view cannot hold (16-bit alpha, ...) go through the pixel writer.
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const ColorRGBA color(colors[y * width + x]);
                SetImagePixels(pixels, width, rows, m_Format, x, y, 1, 1, 1, &color);
            }
}

bool TexelBlockTexture::ReadImagePixels(const uint8_t* pixels, int32_t width, int32_t rows, int32_t count, ColorRGBA* out) const
{
    // Reading accepts a larger buffer, unlike writing: for 4 x 4 pixels a count of 20 is fine and
    // 15 is refused, with the output left untouched.
    if (static_cast<int64_t>(count) < static_cast<int64_t>(width) * rows)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d", count,
                               width, rows);
        return false;
    }
    GetImagePixels(pixels, width, rows, m_Format, 0, 0, width, rows, out);
    return true;
}

bool TexelBlockTexture::ReadImagePixels32(const uint8_t* pixels, int32_t width, int32_t rows, int32_t count, ColorRGBA32* out) const
{
    if (static_cast<int64_t>(count) < static_cast<int64_t>(width) * rows)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d",
                               count, width, rows);
        return false;
    }
    // Fills the first width * rows entries; any beyond them keep their values.
    GetImagePixels32(pixels, width, rows, m_Format, 0, 0, width, rows, out);
    return true;
}
} // namespace morix
