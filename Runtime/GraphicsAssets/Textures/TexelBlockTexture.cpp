#include "Runtime/GraphicsAssets/Textures/TexelBlockTexture.h"

#include <algorithm>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

namespace morix
{
namespace
{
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
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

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
    m_Uploaded = true;
    if (!m_IsReadable)
        FreeTexels();
}

void TexelBlockTexture::UploadToGfxDevice()
{
    if (m_MadeUnreadable)
        return;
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
    command.uploadWidth = command.dataWidth;
    command.uploadHeight = command.dataHeight;
    const uint64_t texelBytes = DescribeStreamedUpload(command);
    command.imageSize = IsCrunchedTextureFormat(m_Format) ? m_StreamData.size : texelBytes;
    command.SetFlag(kAsyncUploadPadded, false);
    command.SetFlag(kAsyncUploadHasSecondTexture, false);
    command.SetFlag(kAsyncUploadHasMips, GetMipmapCount() > 1);
    m_Uploaded = true;
}

uint64_t TexelBlockTexture::GetLayeredStreamedBytes(const AsyncUploadCommand& command) const
{
    return CalculateImageSizeWithMips(command.uploadWidth, command.uploadHeight, m_Format, command.GetMipCount()) *
           static_cast<uint64_t>(std::max(command.depth, 0));
}

bool TexelBlockTexture::ExtractImage(ImageBuffer& destination, BlitMode blitMode, bool pickMipBySize, int32_t imageIndex) const
{
    (void)pickMipBySize;
    (void)imageIndex;
    if (m_Data == nullptr)
        return false;
    const int32_t width = GetDataWidth();
    ImageBuffer image;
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
    if (remaining == 0 && m_Data == nullptr)
        return;
    if (!UploadStreamedData())
        UploadTexture();
}

void TexelBlockTexture::AwakeOnLoadingThread() { QueueStreamedUpload(0, GetMipmapCount()); }

void TexelBlockTexture::UnloadFromGfxDevice(bool force)
{
    if ((!m_MadeUnreadable || force) && m_Uploaded)
    {
        if (GfxDevice* device = CurrentOrMainGfxDevice())
            device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
}

void TexelBlockTexture::WriteImagePixels32(uint8_t* pixels, int32_t width, int32_t rows, int32_t count, const ColorRGBA32* colors) const
{
    if (static_cast<int64_t>(count) != static_cast<int64_t>(width) * rows)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    ImageBuffer source;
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
    if (static_cast<int64_t>(count) < static_cast<int64_t>(width) * rows)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d", count, width,
                               rows);
        return false;
    }
    GetImagePixels(pixels, width, rows, m_Format, 0, 0, width, rows, out);
    return true;
}

bool TexelBlockTexture::ReadImagePixels32(const uint8_t* pixels, int32_t width, int32_t rows, int32_t count, ColorRGBA32* out) const
{
    if (static_cast<int64_t>(count) < static_cast<int64_t>(width) * rows)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d", count,
                               width, rows);
        return false;
    }
    GetImagePixels32(pixels, width, rows, m_Format, 0, 0, width, rows, out);
    return true;
}
} // namespace morix
