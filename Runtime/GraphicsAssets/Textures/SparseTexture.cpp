/*
 * Creates a texture whose storage the device manages in tiles, and uploads texels into it one tile
 * at a time. Creation checks the request, asks the device for storage and keeps the tile extent it
 * answers; each upload is then checked against that extent, the mip count and the created flag.
 * Colour uploads are converted to the texture's format if needed and end in the raw upload, the
 * one place that hands tile data to the device. The created flag ties it together: it guards the
 * device texture's deletion and turns uploads away before creation or after an unload.
 */
#include "Runtime/GraphicsAssets/Textures/SparseTexture.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
// Rounds up, so a partly covered last tile counts: 1000 texels in tiles of 256 give 1255 / 256 =
// 4. The sum is 64-bit so that it can't overflow.
int32_t TileCount(int32_t size, int32_t tile) { return static_cast<int32_t>((static_cast<int64_t>(size) + tile - 1) / tile); }
} // namespace

bool DeviceSupportsSparseTextures() { return GraphicsCapabilitiesInstance().sparseTextureSupport != 0; }

MORIX_IMPLEMENT_TYPE_RECORD(SparseTexture);

SparseTexture::SparseTexture(MemoryLabel label) : Texture(label) {}

SparseTexture::~SparseTexture() { DeleteDeviceTexture(); }

void SparseTexture::DeleteDeviceTexture()
{
    // Cleanup, unloading and the destructor all come through here, so the flag makes repeated
    // calls harmless. It is cleared even when no device is left to delete the texture.
    if (!m_Created)
        return;
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Created = false;
}

void SparseTexture::MainThreadCleanup()
{
    // The device texture goes before the base class does its own cleanup.
    DeleteDeviceTexture();
    Texture::MainThreadCleanup();
}

// Nothing is recreated afterwards: the size and format fields stay, but uploads are refused until
// Create succeeds again.
void SparseTexture::UnloadFromGfxDevice(bool force)
{
    (void)force;
    DeleteDeviceTexture();
}

bool SparseTexture::Create(int32_t width, int32_t height, TextureFormat format, int32_t mipCount, int32_t colorSpace)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // This check comes before the format is used as an index into the capability table below.
    if (!IsValidTextureFormat(format))
    {
        MORIX_LOG_ERROR("Invalid texture format for SparseTexture");
        return false;
    }
    if (!DeviceSupportsSparseTextures())
    {
        MORIX_LOG_ERROR("Sparse textures are not supported");
        return false;
    }
    if (width < 1 || width > kMaxTextureExtent || height < 1 || height > kMaxTextureExtent)
    {
        MORIX_LOG_ERROR("SparseTexture has out of range width / height");
        return false;
    }
    if (!caps.supportsTextureFormat[format])
    {
        MORIX_LOG_ERROR("SparseTexture format is not supported on this platform");
        return false;
    }
    GfxDevice* device = CurrentOrMainGfxDevice();
    // Up to this point a failure leaves the object's fields untouched.
    if (device == nullptr)
        return false;
    const int32_t fullChain = CalculateMipCount(width, height, 1);
    // -1 asks for the full chain; other values are clamped, so 0 becomes 1 and a count that is too
    // large becomes the full chain.
    mipCount = mipCount == -1 ? fullChain : std::clamp(mipCount, 1, fullChain);

    SetStoredMipCount(mipCount);
    m_Format = format;
    m_Width = width;
    m_Height = height;
    // Set before the device call, because the failure path below deletes through
    // DeleteDeviceTexture, which does nothing while the flag is false.
    m_Created = true;
    m_ColorSpace = colorSpace;
    const GraphicsFormat deviceFormat = GetGraphicsFormatForColorSpace(format, GetActiveTextureColorSpace());
    const SparseTextureInfo tile = device->CreateSparseTexture(m_TexID, width, height, deviceFormat, mipCount);
    // A device that refused the storage answers a tile of no extent (which would also divide by
    // zero in every tile check): the texture is not made, and says so.
    if (tile.tileWidth <= 0 || tile.tileHeight <= 0)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "SparseTexture cannot be created: the device made no storage for it (tile of %dx%d texels)",
                               tile.tileWidth, tile.tileHeight);
        DeleteDeviceTexture();
        return false;
    }
    // The ID is entered only once the device has made the storage, so a refused texture is not
    // registered here.
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Insert(m_TexID, this);
    ApplySettings();
    m_TileWidth = tile.tileWidth;
    m_TileHeight = tile.tileHeight;
    return true;
}

bool SparseTexture::CheckTile(int32_t tileX, int32_t tileY, int32_t mip) const
{
    // Must come first: the tile extents used as divisors below are filled in by a successful
    // Create.
    if (!m_Created)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Uploading sparse texture tile before the texture is initialized!");
        return false;
    }
    if (mip < 0 || mip >= GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid mip level for sparse texture tile upload");
        return false;
    }
    // With a width of 1000 and tiles 256 wide, the valid X indices are 0 to 3.
    if (tileX < 0 || tileX >= TileCount(m_Width, m_TileWidth))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid tile X index for sparse texture tile upload");
        return false;
    }
    if (tileY < 0 || tileY >= TileCount(m_Height, m_TileHeight))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid tile Y index for sparse texture tile upload");
        return false;
    }
    return true;
}

void SparseTexture::TileRectangle(int32_t mip, int32_t& width, int32_t& height) const
{
    // A mip smaller than a tile shrinks the rectangle: at width 1024 with 128-texel tiles, mip 2
    // is 256 wide and gives 128, while mip 4 gives 64. The tile index plays no part, so a tile at
    // the border needs as much data as an inner one. The mip must have passed CheckTile, which
    // keeps the shift in range.
    width = std::min(std::max(m_Width >> mip, 1), m_TileWidth);
    height = std::min(std::max(m_Height >> mip, 1), m_TileHeight);
}

void SparseTexture::UpdateTileRaw(int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size)
{
    if (!DeviceSupportsSparseTextures() || !CheckTile(tileX, tileY, mip))
        return;
    int32_t width = 0;
    int32_t height = 0;
    TileRectangle(mip, width, height);
    const uint64_t required = GetImageByteSize(width, height, m_Format);
    // Null data skips the size check and is passed on to the device as null. The sign is tested
    // before the cast, since a negative size would turn into a huge unsigned one.
    if (data != nullptr && (size < 0 || static_cast<uint64_t>(size) < required))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Not enough data passed for sparse texture tile upload");
        return;
    }
    // The last argument is the bytes per texel row: a 128 x 128 tile at 4 bytes needs 65536 bytes,
    // which gives 512. The height is at least 1, so the division is defined.
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->UploadSparseTextureTile(m_TexID, tileX, tileY, mip, data, size, static_cast<int>(required / static_cast<uint64_t>(height)));
}

void SparseTexture::UpdateTile(int32_t tileX, int32_t tileY, int32_t mip, const ColorRGBA32* colors, int32_t count)
{
    if (!DeviceSupportsSparseTextures() || !CheckTile(tileX, tileY, mip))
        return;
    // The colour path works in bytes per pixel, which block-compressed formats don't have; their
    // data goes through UpdateTileRaw.
    if (IsCompressedTextureFormat(m_Format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Can't upload color data into a compressed sparse texture");
        return;
    }
    if (colors == nullptr)
    {
        UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    TileRectangle(mip, width, height);
    // The product is taken in 64 bits. Extra colours are allowed; the conversion below reads just
    // the first width * height of them.
    if (static_cast<int64_t>(count) < static_cast<int64_t>(width) * height)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Not enough data passed for sparse texture tile upload");
        return;
    }
    // The colours already have the texture's layout, so they go up without a temporary copy.
    if (m_Format == kTexFormatRGBA32)
    {
        UpdateTileRaw(tileX, tileY, mip, reinterpret_cast<const uint8_t*>(colors), count * 4);
        return;
    }
    const int32_t rowBytes = width * GetBytesPerPixel(m_Format);
    const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    // If the temporary memory can't be had, the tile is left as it was and nothing is logged.
    uint8_t* converted = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempAlloc, bytes));
    if (converted == nullptr)
        return;
    ImageBuffer source;
    // The view takes a writable pointer, hence the cast; this image is only the source of the
    // blit.
    source.InitView(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    ImageBuffer destination;
    destination.InitView(width, height, rowBytes, m_Format, converted);
    ImageBuffer::Blit(source, destination, kBlitModeCopy);
    // The buffer is freed right after this call, so the upload must be done with the pointer when
    // it returns.
    UpdateTileRaw(tileX, tileY, mip, converted, height * rowBytes);
    MORIX_FREE(kMemTempAlloc, converted);
}

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // The fields below are plain numbers and settings without object references, so a remapping
    // pass needs only the base class.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        // The mip count sits behind an accessor and the format is an enum, so both travel as
        // 32-bit locals and are stored back when reading.
        int32_t mipCount = GetMipmapCount();
        int32_t format = m_Format;
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        if constexpr (TransferFunction::IsReading())
        {
            // Only the fields: a read texture is never created, so its values reach no device.
            SetStoredMipCount(mipCount);
            m_Format = static_cast<TextureFormat>(format);
        }
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(SparseTexture);

void RegisterClass_SparseTexture()
{
    RegisterClass<SparseTexture>({.className = "SparseTexture", .classID = 171, .base = &Texture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(SparseTexture);
} // namespace morix
