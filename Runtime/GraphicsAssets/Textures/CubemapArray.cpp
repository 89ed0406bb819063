/*
 * Keeps cube textures as one flat run of layers, six to a cube, and leaves allocation, image
 * lookup, mip building and upload description to the TexelBlockTexture base, which is given layer
 * counts. The face size and cube count are set in two places, at the end of a successful
 * InitTexture and at the end of a read, so that they match the layers the base holds. The pixel
 * getters and setters go through GetMipImage, which turns a face, element and mip into a pointer
 * and a side length. They work on the image in memory; Apply then rebuilds the smaller mips if
 * asked and uploads.
 */
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"

#include <algorithm>
#include <cstdio>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/TexelBlockTextureTransfer.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

namespace morix
{
namespace
{
constexpr int32_t kFacesPerCube = 6;
// What a stored array may claim before its bytes are looked at.
constexpr int32_t kMaxStoredCubemaps = 16384;

} // namespace

bool DeviceSupportsCubeArrayTextures() { return (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCubeArray) != 0; }

MORIX_IMPLEMENT_TYPE_RECORD(CubemapArray);

CubemapArray::CubemapArray(MemoryLabel label) : TexelBlockTexture(label) {}

uint64_t CubemapArray::GetImageOffset(int32_t element, int32_t face, int32_t mip) const
{
    // Layers run through all faces of one cube before the next: element 2, face 3 is layer 2 × 6 +
    // 3 = 15. The element is widened before the multiplication, so the product is formed in 64
    // bits. Nothing is range-checked here, so the caller passes valid indices.
    return GetLayerImageOffset(static_cast<uint64_t>(element) * kFacesPerCube + static_cast<uint64_t>(face), mip);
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
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray has out of range width (got %i max supported %i)", faceSize,
                               caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray has out of range height (got %i max supported %i)", height,
                               caps.maxTextureSize);
        return false;
    }
    // Layers counted in 64 bits: a count near the top of int32 must not wrap.
    if (cubemapCount < 1 || static_cast<int64_t>(cubemapCount) * kFacesPerCube > static_cast<int64_t>(caps.maxTextureArraySlices))
    {
        // The reported maximum rounds down to whole cubes: with 2048 slices it is 341, which takes
        // 2046 layers.
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
                               caps.maxTextureArraySlices / kFacesPerCube);
        return false;
    }
    // The height ends here: faces are square, so a call with 256 and 128 passes the checks and
    // makes 256 × 256 faces.
    if (!InitLayers(faceSize, faceSize, static_cast<uint64_t>(cubemapCount) * kFacesPerCube, format, mipmaps, "TextureCubeArray"))
        return false;
    // Set only once the layers exist, so a refused call leaves the old size and count beside the
    // old image.
    m_FaceSize = faceSize;
    m_CubemapCount = cubemapCount;
    return true;
}

bool CubemapArray::GetMipImage(int32_t face, int32_t element, int32_t mip, uint8_t*& pixels, int32_t& side) const
{
    // Faces are square, so the one side variable receives both the width and the height.
    return LocateLayerMip("CubemapArray", face, kFacesPerCube, element, m_CubemapCount, mip, pixels, side, side);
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
    // The order matters: pixels and side mean something only after GetMipImage has returned true.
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

void CubemapArray::RebuildMipMap() { RebuildLayerMipMaps(GetImageCount(), "CubemapArray"); }

void CubemapArray::Apply(bool updateMipmaps)
{
    // A single mip has nothing to rebuild, and without data there is no source for it. The upload
    // below runs in either case.
    if (updateMipmaps && GetMipmapCount() != 1 && m_Data != nullptr)
        RebuildMipMap();
    UploadTexture();
}

bool CubemapArray::DescribeUpload(GfxTextureUpload& upload) const
{
    // The device is asked again because an array that was read from storage never passed through
    // InitTexture's check.
    return DeviceSupportsCubeArrayTextures() && DescribeLayerUpload(upload, GetImageCount(), m_CubemapCount);
}

uint64_t CubemapArray::DescribeStreamedUpload(AsyncUploadCommand& command) const
{
    // The base is given only the layer count, so the number of cubes has to be put into the
    // command here.
    command.cubeCount = m_CubemapCount;
    return DescribeLayerStreamedUpload(command, GetImageCount());
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // The class has no object references of its own, so remapping ends with the Texture part.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        // The values travel through locals, so that a read can be checked as a whole before the
        // members change.
        int32_t faceSize = m_FaceSize;
        int32_t cubemapCount = m_CubemapCount;
        int32_t format = m_Format;
        int32_t mipCount = GetMipmapCount();
        transfer.Transfer(faceSize, "m_Width", kMetaFlagDimension);
        transfer.Transfer(cubemapCount, "m_CubemapCount", kMetaFlagDimension);
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipCount, "m_MipCount", kMetaFlagDimension);
        StoredLayers stored;
        stored.kindName = "CubemapArray";
        stored.width = faceSize;
        stored.height = faceSize;
        // A negative stored count is raised to 0 before the widening; -1 would otherwise turn into
        // an enormous layer count. The extent check on the next line still refuses it.
        stored.layerCount = static_cast<uint64_t>(std::max(cubemapCount, 0)) * kFacesPerCube;
        stored.validExtents = faceSize >= 0 && faceSize <= kMaxTextureExtent && cubemapCount >= 0 && cubemapCount <= kMaxStoredCubemaps;
        stored.format = format;
        stored.mipCount = mipCount;
        stored.dataSize = static_cast<uint32_t>(m_LayerByteSize * static_cast<uint64_t>(std::max(GetImageCount(), 0)));
        if constexpr (ReadsTexelBlock<TransferFunction>())
            std::snprintf(stored.extents, sizeof(stored.extents), "%d cubes of %d", cubemapCount, faceSize);
        const bool valid = TransferLayers(transfer, stored, kMetaFlagDimension);
        if constexpr (ReadsTexelBlock<TransferFunction>())
        {
            // A refused read sets both to 0, so GetImageCount gives 0 and no face or element index
            // is in range.
            m_FaceSize = valid ? faceSize : 0;
            m_CubemapCount = valid ? cubemapCount : 0;
        }
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(CubemapArray);

void RegisterClass_CubemapArray()
{
    // The type record names Texture as the base, although the C++ parent is TexelBlockTexture.
    RegisterClass<CubemapArray>({.className = "CubemapArray", .classID = 188, .base = &Texture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(CubemapArray);
} // namespace morix
