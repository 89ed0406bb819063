#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"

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
constexpr uint64_t kMaxCubeArrayDataSize = 2147483647u;
constexpr size_t kCubeArrayAlignment = 32;
constexpr uint8_t kNewCubeArrayByte = 0xFF;
constexpr int32_t kFacesPerCube = 6;
// What a stored array may claim before its bytes are looked at.
constexpr int32_t kMaxStoredCubemaps = 16384;

} // namespace

bool DeviceSupportsCubeArrayTextures() { return (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCubeArray) != 0; }

MORIX_IMPLEMENT_TYPE_RECORD(CubemapArray);

CubemapArray::CubemapArray(MemoryLabel label) : TexelBlockTexture(label) {}

uint64_t CubemapArray::GetImageOffset(int32_t element, int32_t face, int32_t mip) const
{
    return (static_cast<uint64_t>(element) * kFacesPerCube + static_cast<uint64_t>(face)) * m_FaceByteSize +
           CalculateImageSizeWithMips(m_FaceSize, m_FaceSize, m_Format, mip);
}

bool CubemapArray::InitTexture(int32_t faceSize, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipmaps)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    if (!DeviceSupportsCubeArrayTextures())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray is not supported on this platform/GPU");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%i) for TextureCubeArray", static_cast<int>(format));
        return false;
    }
    if (faceSize < 1 || faceSize > caps.maxTextureSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray has out of range width (got %i max supported %i)", faceSize, caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize);
        return false;
    }
    // Layers counted in 64 bits: a count near the top of int32 must not wrap.
    if (cubemapCount < 1 || static_cast<int64_t>(cubemapCount) * kFacesPerCube > static_cast<int64_t>(caps.maxTextureArraySlices))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
                               caps.maxTextureArraySlices / kFacesPerCube);
        return false;
    }
    const int32_t mipCount = mipmaps ? CalculateMipCount(faceSize, faceSize, 1) : 1;
    const uint64_t faceByteSize = CalculateImageSizeWithMips(faceSize, faceSize, format, mipCount);
    const uint64_t total = static_cast<uint64_t>(cubemapCount) * kFacesPerCube * faceByteSize;
    if (total > kMaxCubeArrayDataSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray is too large; only support up to 2GB sizes");
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, static_cast<size_t>(total), kCubeArrayAlignment));
    if (buffer == nullptr)
        return false;
    std::memset(buffer, kNewCubeArrayByte, static_cast<size_t>(total));

    DropBlock();
    m_FaceByteSize = 0;
    m_FaceSize = faceSize;
    m_CubemapCount = cubemapCount;
    m_Format = format;
    SetStoredMipCount(mipCount);
    m_Data = buffer;
    m_DataSize = total;
    m_FaceByteSize = faceByteSize;
    SetTexelSize(1.0f / static_cast<float>(faceSize), 1.0f / static_cast<float>(faceSize));
    return true;
}

bool CubemapArray::GetMipImage(int32_t face, int32_t element, int32_t mip, uint8_t*& pixels, int32_t& side) const
{
    if (m_Data == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "CubemapArray has no data");
        return false;
    }
    if (static_cast<uint32_t>(face) >= static_cast<uint32_t>(kFacesPerCube))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid CubemapArray face %i", face);
        return false;
    }
    if (element < 0 || element >= m_CubemapCount)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid CubemapArray array element (has %i elements, got index %i)", m_CubemapCount, element);
        return false;
    }
    if (mip < 0 || mip >= GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid CubemapArray mip level (has %i mips, got mip %i)", GetMipmapCount(), mip);
        return false;
    }
    pixels = m_Data + GetImageOffset(element, face, mip);
    side = std::max(m_FaceSize >> mip, 1);
    return true;
}

void CubemapArray::SetPixels(int32_t count, const ColorRGBA* colors, int32_t face, int32_t element, int32_t mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* pixels = nullptr;
    int32_t side = 0;
    if (GetMipImage(face, element, mip, pixels, side))
        SetImagePixels(pixels, side, side, m_Format, 0, 0, side, side, count, colors);
}

void CubemapArray::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t face, int32_t element, int32_t mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* pixels = nullptr;
    int32_t side = 0;
    if (GetMipImage(face, element, mip, pixels, side))
        WriteImagePixels32(pixels, side, side, count, colors);
}

bool CubemapArray::GetPixels(int32_t count, ColorRGBA* out, int32_t face, int32_t element, int32_t mip) const
{
    if (out == nullptr || count == 0)
        return false;
    uint8_t* pixels = nullptr;
    int32_t side = 0;
    return GetMipImage(face, element, mip, pixels, side) && ReadImagePixels(pixels, side, side, count, out);
}

bool CubemapArray::GetPixels32(int32_t count, ColorRGBA32* out, int32_t face, int32_t element, int32_t mip) const
{
    if (out == nullptr || count == 0)
        return false;
    uint8_t* pixels = nullptr;
    int32_t side = 0;
    return GetMipImage(face, element, mip, pixels, side) && ReadImagePixels32(pixels, side, side, count, out);
}

void CubemapArray::RebuildMipMap()
{
    if (IsCompressedTextureFormat(m_Format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed CubemapArray textures is not supported");
        return;
    }
    for (int32_t face = 0; face < GetImageCount(); ++face)
        CreateMipMaps(m_Data + static_cast<uint64_t>(face) * m_FaceByteSize, m_FaceSize, m_FaceSize, 1, m_Format);
}

void CubemapArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps && GetMipmapCount() != 1 && m_Data != nullptr)
        RebuildMipMap();
    UploadTexture();
}

bool CubemapArray::DescribeUpload(GfxTextureUpload& upload) const
{
    if (!DeviceSupportsCubeArrayTextures() || m_Data == nullptr || m_FaceByteSize == 0)
        return false;
    upload.dataSize = m_FaceByteSize * static_cast<uint64_t>(GetImageCount());
    upload.width = m_FaceSize;
    upload.height = m_FaceSize;
    upload.depth = m_CubemapCount;
    upload.format = GetGraphicsFormatForColorSpace(m_Format, GetActiveTextureColorSpace());
    upload.imageSize = m_FaceByteSize;
    return true;
}

uint64_t CubemapArray::DescribeStreamedUpload(AsyncUploadCommand& command) const
{
    command.elementSize = m_FaceByteSize;
    command.cubeCount = m_CubemapCount;
    // Every face is one layer of the device texture.
    command.depth = GetImageCount();
    return GetLayeredStreamedBytes(command);
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        int32_t faceSize = m_FaceSize;
        int32_t cubemapCount = m_CubemapCount;
        int32_t format = m_Format;
        int32_t mipCount = GetMipmapCount();
        transfer.Transfer(faceSize, "m_Width", kMetaFlagDimension);
        transfer.Transfer(cubemapCount, "m_CubemapCount", kMetaFlagDimension);
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipCount, "m_MipCount", kMetaFlagDimension);
        uint32_t dataSize = static_cast<uint32_t>(m_FaceByteSize * static_cast<uint64_t>(std::max(GetImageCount(), 0)));
        transfer.Transfer(dataSize, "m_DataSize", kMetaFlagDimension);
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
            m_FaceByteSize = 0;

            // Outside bytes: the stored count and "m_DataSize" must be the size the face size,
            // cube count, format and mips describe (the count 0 when the texels lie in a
            // resource file, the data size 0 for an array without face size), or nothing is kept.
            const TextureFormat storedFormat = static_cast<TextureFormat>(format);
            const bool validExtents = faceSize >= 0 && faceSize <= kMaxTextureExtent && cubemapCount >= 0 && cubemapCount <= kMaxStoredCubemaps;
            const bool validFormat = IsValidTextureFormat(storedFormat);
            const bool validMips = validExtents && mipCount >= 1 && mipCount <= std::max(CalculateMipCount(faceSize, faceSize, 1), 1);
            const uint64_t faceByteSize = validFormat && validMips ? CalculateImageSizeWithMips(faceSize, faceSize, storedFormat, mipCount) : 0;
            const uint64_t expected = faceByteSize * kFacesPerCube * static_cast<uint64_t>(std::max(cubemapCount, 0));
            const bool crunched = validFormat && IsCrunchedTextureFormat(storedFormat);
            const bool valid = validFormat && validMips && byteCount >= 0 && expected <= kMaxCubeArrayDataSize &&
                               (crunched ? (byteCount == 0 || static_cast<uint32_t>(byteCount) == dataSize) &&
                                               // The face size written back is the total over the faces: it must split evenly.
                                               (cubemapCount > 0 ? dataSize % (kFacesPerCube * static_cast<uint32_t>(cubemapCount)) == 0
                                                                 : dataSize == 0)
                                         : (byteCount == 0 || static_cast<uint64_t>(byteCount) == expected) &&
                                               (dataSize == 0 || static_cast<uint64_t>(dataSize) == expected));
            if (!valid)
            {
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                       "CubemapArray '%s' has image data that does not match its size (%d cubes of %d format %d mips %d, "
                                       "data size %u, %d bytes stored); the image data is dropped",
                                       GetName(), cubemapCount, faceSize, format, mipCount, dataSize, byteCount);
                faceSize = cubemapCount = 0;
                mipCount = 1;
                dataSize = 0;
            }
            m_FaceSize = faceSize;
            m_CubemapCount = cubemapCount;
            m_Format = validFormat ? storedFormat : kTexFormatARGB32;
            SetStoredMipCount(mipCount);
            // The face size is the stored total over the face count, in 64 bits.
            const uint64_t faces = static_cast<uint64_t>(cubemapCount) * kFacesPerCube;
            m_FaceByteSize = valid && dataSize != 0 && faces != 0 ? dataSize / faces : 0;
            uint8_t* buffer = nullptr;
            if (valid && byteCount > 0)
            {
                buffer = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, static_cast<size_t>(byteCount), kCubeArrayAlignment));
                if (buffer == nullptr)
                    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate memory for %d cubes of %d", cubemapCount, faceSize);
            }
            ReadTexels(transfer, byteCount, buffer);
            SetTexelSize(faceSize > 0 ? 1.0f / static_cast<float>(faceSize) : 1.0f, faceSize > 0 ? 1.0f / static_cast<float>(faceSize) : 1.0f);
        }
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(CubemapArray);

void RegisterClass_CubemapArray()
{
    RegisterClass<CubemapArray>({.className = "CubemapArray", .classID = 188, .base = &Texture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(CubemapArray);
} // namespace morix
