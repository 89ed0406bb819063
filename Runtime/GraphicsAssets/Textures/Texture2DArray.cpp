/*
 * Checks and keeps the extents of an array of 2D elements, while the texel buffer, the mip layout
 * and the upload come from the TexelBlockTexture base. InitTexture validates a request and has the
 * base allocate before it records the new extents. The pixel getters and setters resolve an
 * element and mip to a pointer through GetMipImage and pass it to the pixel routines; none of them
 * uploads, so edits reach the device when Apply is called. Transfer works on local copies of the
 * fields and assigns the members once the stored layers have been judged.
 */
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"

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
// What a stored array may claim before its bytes are looked at.
constexpr int32_t kMaxStoredArrayElements = 16384;

} // namespace

// Asked when an array is made and again when it is uploaded, because an array filled by Transfer
// does not pass through InitTexture.
bool DeviceSupports2DArrayTextures() { return (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequire2DArray) != 0; }

MORIX_IMPLEMENT_TYPE_RECORD(Texture2DArray);

Texture2DArray::Texture2DArray(MemoryLabel label) : TexelBlockTexture(label) {}

// Expects a non-negative element, as the cast would turn -1 into 2^64 - 1. In a 4x4 RGBA32 array
// with a full chain an element takes 64 + 16 + 4 = 84 bytes, so mip 1 of element 2 starts at 2 ×
// 84 + 64 = 232.
uint64_t Texture2DArray::GetImageOffset(int32_t element, int32_t mip) const
{
    return GetLayerImageOffset(static_cast<uint64_t>(element), mip);
}

// The first failing check logs its own message and returns. Nothing has been changed by then, so a
// refused request leaves the current array usable.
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
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray has out of range width (got %i max supported %i)", width,
                               caps.maxTextureSize);
        return false;
    }
    if (height <= 0 || height > caps.maxTextureSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray has out of range height (got %i max supported %i)", height,
                               caps.maxTextureSize);
        return false;
    }
    // The element count has a device limit of its own, separate from the one for width and height;
    // a depth equal to it is still accepted.
    if (depth <= 0 || depth > caps.maxTextureArraySlices)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture2DArray has out of range depth (got %i max supported %i)", depth,
                               caps.maxTextureArraySlices);
        return false;
    }
    // The members are assigned after this succeeds; assigning them earlier would pair new extents
    // with the old buffer when the allocation fails.
    if (!InitLayers(width, height, static_cast<uint64_t>(depth), format, mipmaps, "Texture2DArray"))
        return false;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    return true;
}

// On success, width and height are those of the mip, not of the array. The outputs may be used
// only after a true result. The pointer is writable despite the const, so the setters and getters
// can share this lookup.
bool Texture2DArray::GetMipImage(int32_t element, int32_t mip, uint8_t*& pixels, int32_t& width, int32_t& height) const
{
    return LocateLayerMip("Texture2DArray", 0, 0, element, GetDataDepth(), mip, pixels, width, height);
}

// The block written is the whole mip: with 8x4 elements, mip 1 is a 4x2 block at (0, 0).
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

// A count of 0 answers false here, whereas Texture2D::GetPixels answers true for an empty block.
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
    // Without a second mip or without texels there is nothing to rebuild, but the upload is still
    // requested.
    if (updateMipmaps && GetMipmapCount() > 1 && m_Data != nullptr)
        RebuildLayerMipMaps(m_Depth, "2DArray");
    UploadTexture();
}

bool Texture2DArray::DescribeUpload(GfxTextureUpload& upload) const
{
    return DeviceSupports2DArrayTextures() && DescribeLayerUpload(upload, m_Depth, m_Depth);
}

uint64_t Texture2DArray::DescribeStreamedUpload(AsyncUploadCommand& command) const
{
    return DescribeLayerStreamedUpload(command, GetDataDepth());
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // A reference remap pass ends after the base part: what follows is plain numbers and texels.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        // A write sends these copies as they are and a read overwrites them, so the members keep
        // their old values until the layers are judged.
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
        StoredLayers stored;
        stored.kindName = "Texture2DArray";
        stored.allocationSuffix = " texture";
        stored.width = width;
        stored.height = height;
        // Clamped before the cast, since a stored depth of -1 would otherwise become an enormous
        // layer count.
        stored.layerCount = static_cast<uint64_t>(std::max(depth, 0));
        // These limits do not depend on the device, so an array larger than this device accepts
        // can still be read. Zero extents pass here, although InitTexture refuses them.
        stored.validExtents = width >= 0 && height >= 0 && depth >= 0 && width <= kMaxTextureExtent && height <= kMaxTextureExtent &&
                              depth <= kMaxStoredArrayElements;
        stored.format = format;
        stored.mipCount = mipCount;
        // Computed from the members, which equal the locals on a write: 3 elements of 84 bytes
        // give 252.
        stored.dataSize = static_cast<uint32_t>(m_LayerByteSize * static_cast<uint64_t>(std::max(m_Depth, 0)));
        if constexpr (ReadsTexelBlock<TransferFunction>())
            std::snprintf(stored.extents, sizeof(stored.extents), "%dx%dx%d", width, height, depth);
        const bool valid = TransferLayers(transfer, stored, kMetaFlagNone);
        // A write must leave the members alone. A refused read zeroes all three, so no extents
        // remain without the texels they describe.
        if constexpr (ReadsTexelBlock<TransferFunction>())
        {
            m_Width = valid ? width : 0;
            m_Height = valid ? height : 0;
            m_Depth = valid ? depth : 0;
        }
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(Texture2DArray);

void RegisterClass_Texture2DArray()
{
    // The registered base is Texture, although the C++ base is TexelBlockTexture; Transfer
    // likewise calls Texture::Transfer directly.
    RegisterClass<Texture2DArray>({.className = "Texture2DArray", .classID = 187, .base = &Texture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(Texture2DArray);
} // namespace morix
