#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Image/MipMaps.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/TexelBlockTextureTransfer.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

namespace morix
{
namespace
{
constexpr uint64_t kMaxArrayDataSize = uint64_t(1) << 31;
constexpr size_t kArrayAlignment = 32;
constexpr uint8_t kNewArrayByte = 0xFF;
// What a stored array may claim before its bytes are looked at.
constexpr int32_t kMaxStoredArrayElements = 16384;

int32_t ArrayMipExtent(int32_t size, int32_t mip) { return std::max(size >> mip, 1); }

} // namespace

bool DeviceSupports2DArrayTextures() { return (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequire2DArray) != 0; }

MORIX_IMPLEMENT_TYPE_RECORD(Texture2DArray);

Texture2DArray::Texture2DArray(MemoryLabel label) : TexelBlockTexture(label) {}

uint64_t Texture2DArray::GetImageOffset(int32_t element, int32_t mip) const
{
    return static_cast<uint64_t>(element) * m_ElementSize + CalculateImageSizeWithMips(m_Width, m_Height, m_Format, mip);
}

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    if (!DeviceSupports2DArrayTextures())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray is not supported on this platform/GPU");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%i) for Texture2DArray", static_cast<int>(format));
        return false;
    }
    if (width <= 0 || width > caps.maxTextureSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize);
        return false;
    }
    if (height <= 0 || height > caps.maxTextureSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize);
        return false;
    }
    if (depth <= 0 || depth > caps.maxTextureArraySlices)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray has out of range depth (got %i max supported %i)", depth,
                               caps.maxTextureArraySlices);
        return false;
    }
    const int32_t mipCount = mipmaps ? CalculateMipCount(width, height, 1) : 1;
    const uint64_t elementSize = CalculateImageSizeWithMips(width, height, format, mipCount);
    const uint64_t total = elementSize * static_cast<uint64_t>(depth);
    if (total >= kMaxArrayDataSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray is too large; only support up to 2GB sizes");
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, static_cast<size_t>(total), kArrayAlignment));
    if (buffer == nullptr)
        return false;
    std::memset(buffer, kNewArrayByte, static_cast<size_t>(total));

    DropBlock();
    m_ElementSize = 0;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetStoredMipCount(mipCount);
    m_Data = buffer;
    m_DataSize = total;
    m_ElementSize = elementSize;
    SetTexelSize(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    return true;
}

bool Texture2DArray::GetMipImage(int32_t element, int32_t mip, uint8_t*& pixels, int32_t& width, int32_t& height) const
{
    if (m_Data == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray has no data");
        return false;
    }
    if (element < 0 || element >= GetDataDepth())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid Texture2DArray array element (has %i elements, got index %i)", GetDataDepth(), element);
        return false;
    }
    if (mip < 0 || mip >= GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid Texture2DArray mip level (has %i mips, got mip %i)", GetMipmapCount(), mip);
        return false;
    }
    pixels = m_Data + GetImageOffset(element, mip);
    width = ArrayMipExtent(m_Width, mip);
    height = ArrayMipExtent(m_Height, mip);
    return true;
}

void Texture2DArray::SetPixels(int32_t count, const ColorRGBA* colors, int32_t element, int32_t mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (GetMipImage(element, mip, pixels, width, height))
        SetImagePixels(pixels, width, height, m_Format, 0, 0, width, height, count, colors);
}

void Texture2DArray::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t element, int32_t mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (GetMipImage(element, mip, pixels, width, height))
        WriteImagePixels32(pixels, width, height, count, colors);
}

bool Texture2DArray::GetPixels(int32_t count, ColorRGBA* out, int32_t element, int32_t mip) const
{
    if (out == nullptr || count == 0)
        return false;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    return GetMipImage(element, mip, pixels, width, height) && ReadImagePixels(pixels, width, height, count, out);
}

bool Texture2DArray::GetPixels32(int32_t count, ColorRGBA32* out, int32_t element, int32_t mip) const
{
    if (out == nullptr || count == 0)
        return false;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    return GetMipImage(element, mip, pixels, width, height) && ReadImagePixels32(pixels, width, height, count, out);
}

void Texture2DArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps && GetMipmapCount() > 1 && m_Data != nullptr)
    {
        if (IsCompressedTextureFormat(m_Format))
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed 2DArray textures is not supported");
        else
            for (int32_t element = 0; element < m_Depth; ++element)
                CreateMipMaps(m_Data + static_cast<uint64_t>(element) * m_ElementSize, m_Width, m_Height, 1, m_Format);
    }
    UploadTexture();
}

bool Texture2DArray::DescribeUpload(GfxTextureUpload& upload) const
{
    if (!DeviceSupports2DArrayTextures() || m_Data == nullptr || m_ElementSize == 0)
        return false;
    upload.dataSize = m_ElementSize * static_cast<uint64_t>(m_Depth);
    upload.width = m_Width;
    upload.height = m_Height;
    upload.depth = m_Depth;
    upload.format = GetGraphicsFormatForColorSpace(m_Format, GetActiveTextureColorSpace());
    upload.imageSize = m_ElementSize;
    return true;
}

uint64_t Texture2DArray::DescribeStreamedUpload(AsyncUploadCommand& command) const
{
    command.elementSize = m_ElementSize;
    command.depth = GetDataDepth();
    return GetLayeredStreamedBytes(command);
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        int32_t width = m_Width;
        int32_t height = m_Height;
        int32_t depth = m_Depth;
        int32_t format = m_Format;
        int32_t mipCount = GetMipmapCount();
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipCount, "m_MipCount");
        uint32_t dataSize = static_cast<uint32_t>(m_ElementSize * static_cast<uint64_t>(std::max(m_Depth, 0)));
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();

        if constexpr (!kIsTexelBlockTransferKind<TransferFunction>)
            return;
        else if constexpr (!TransferFunction::IsReading())
            WriteTexels(transfer);
        else
        {
            const int32_t byteCount = ReadTexelByteCount(transfer);
            DropBlock();
            m_ElementSize = 0;

            // Outside bytes: the stored count and "m_DataSize" must be the size the extents,
            // format and mips describe (the count 0 when the texels lie in a resource file, the
            // data size 0 for an array without element size), or nothing is kept.
            const TextureFormat storedFormat = static_cast<TextureFormat>(format);
            const bool validExtents = width >= 0 && height >= 0 && depth >= 0 && width <= kMaxTextureExtent && height <= kMaxTextureExtent &&
                                      depth <= kMaxStoredArrayElements;
            const bool validFormat = IsValidTextureFormat(storedFormat);
            const bool validMips = validExtents && mipCount >= 1 && mipCount <= std::max(CalculateMipCount(width, height, 1), 1);
            const uint64_t elementSize = validFormat && validMips ? CalculateImageSizeWithMips(width, height, storedFormat, mipCount) : 0;
            const uint64_t expected = elementSize * static_cast<uint64_t>(std::max(depth, 0));
            const bool crunched = validFormat && IsCrunchedTextureFormat(storedFormat);
            const bool valid = validFormat && validMips && byteCount >= 0 && expected < kMaxArrayDataSize &&
                               (crunched ? (byteCount == 0 || static_cast<uint32_t>(byteCount) == dataSize) &&
                                               // Crunched elements share the total evenly: the element size is
                                               // what is written back, so the total must split into it.
                                               (depth > 0 ? dataSize % static_cast<uint32_t>(depth) == 0 : dataSize == 0)
                                         : (byteCount == 0 || static_cast<uint64_t>(byteCount) == expected) &&
                                               (dataSize == 0 || static_cast<uint64_t>(dataSize) == expected));
            if (!valid)
            {
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                       "Texture2DArray '%s' has image data that does not match its size (%dx%dx%d format %d mips %d, data size "
                                       "%u, %d bytes stored); the image data is dropped",
                                       GetName(), width, height, depth, format, mipCount, dataSize, byteCount);
                width = height = depth = 0;
                mipCount = 1;
                dataSize = 0;
            }
            m_Width = width;
            m_Height = height;
            m_Depth = depth;
            m_Format = validFormat ? storedFormat : kTexFormatARGB32;
            SetStoredMipCount(mipCount);
            // The element size is the stored total over the element count.
            m_ElementSize = valid && dataSize != 0 && depth != 0 ? dataSize / static_cast<uint32_t>(depth) : 0;
            uint8_t* buffer = nullptr;
            if (valid && byteCount > 0)
            {
                buffer = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, static_cast<size_t>(byteCount), kArrayAlignment));
                if (buffer == nullptr)
                    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate memory for %dx%dx%d texture", width, height, depth);
            }
            ReadTexels(transfer, byteCount, buffer);
            SetTexelSize(width > 0 ? 1.0f / static_cast<float>(width) : 1.0f, height > 0 ? 1.0f / static_cast<float>(height) : 1.0f);
        }
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(Texture2DArray);

void RegisterClass_Texture2DArray()
{
    RegisterClass<Texture2DArray>({.className = "Texture2DArray", .classID = 187, .base = &Texture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(Texture2DArray);
} // namespace morix
