/*
 * Keeps a 2D texture's texels in a reference-counted TextureImageData, derives the padded device
 * size from them, and reads and writes both as a stored object. New textures pass through
 * InitTexture, which checks the request, drops the old contents and allocates. Pixel edits go
 * through a private copy, after which the update calls rebuild the mips if wanted and hand over to
 * UploadTexture. Loading and saving share one Transfer, which moves the fields in a fixed order
 * and then passes the texels to ReadImage or TransferImage. Width, height and format must be set
 * before the padded size is recomputed, since texel size and mip limits follow from it.
 */
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

#include <algorithm>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/MipMaps.h"

namespace morix
{
namespace
{
// Gates the texel part of Transfer in both directions. A pass of another kind still goes through
// the plain fields but neither ReadImage nor TransferImage runs for it.
template<class TransferFunction>
inline constexpr bool kIsTexelTransferKind = kIsBinaryReadKind<TransferFunction> || kIsBinaryWriteKind<TransferFunction> ||
                                             kIsTypeTreeBuildKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>;

// The formats a device must support before a texture may be made in them.
bool IsDeviceCheckedTextureFormat(TextureFormat format) { return format >= kTexFormatRHalf && format <= kTexFormatRGB9e5; }

// Counts the levels from the given size down to 1x1, so 128x64 gives 8. The lower bound of 1 keeps
// an empty texture at one level, which the mip checks below rely on.
int32_t FullMipChain(int32_t width, int32_t height) { return std::max(1, CalculateMipCount(width, height, 1)); }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Texture2D);

// Level 2 is needed for odd sizes with mips, while level 1 is enough without them. At level 1 the
// same 100-texel width therefore stays 100 without mips and is padded to 128 with them.
bool IsNPOTSupportedForMips(bool hasMips)
{
    const int32_t level = GraphicsCapabilitiesInstance().npotSupport;
    return hasMips ? level == 2 : level > 0;
}

// Pads one edge to what the device accepts. With a block edge of 4, a size of 33 becomes (33 + 3)
// / 4 * 4 = 36, and a device that cannot take that size gets 64. Negative sizes count as 0.
int32_t ComputeGLTextureSize(int32_t size, bool hasMips, TextureFormat format)
{
    const int32_t block = GetTextureFormatBlockEdge(format);
    int32_t padded = (std::max(size, 0) + block - 1) / block * block;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // Level 1 would let a compressed texture without mips keep a size such as 36, but some devices
    // still demand powers of two for compressed formats, so that case is rounded up before the
    // general test.
    if (IsCompressedTextureFormat(format) && caps.npotSupport < 2 && caps.requiresPowerOfTwoCompressedTextures)
        padded = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(padded)));
    if (IsNPOTSupportedForMips(hasMips))
        return padded;
    return static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(padded)));
}

Texture2D::Texture2D(MemoryLabel label)
    : Texture(label)
{
    if (GfxDevice* device = BackendGfxDevice())
        m_SecondaryTexID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    DropImageData();
    DeleteDeviceTextures(true);
    ReleaseSecondaryTextureID();
}

// Runs from both MainThreadCleanup and the destructor. Zeroing the id at the end turns the second
// call into a no-op, so the id is not given back twice.
void Texture2D::ReleaseSecondaryTextureID()
{
    if (m_SecondaryTexID == 0)
        return;
    // The map entry must go before the id is freed. The map keeps the first texture inserted for
    // an id, so a stale entry would win over the next texture given the same id and lead back to
    // this object.
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Erase(m_SecondaryTexID);
    if (GfxDevice* device = BackendGfxDevice())
        device->FreeTextureID(m_SecondaryTexID);
    m_SecondaryTexID = 0;
}

// The device textures go first, while both ids are still held; the base class gives the main id
// back last.
void Texture2D::MainThreadCleanup()
{
    DeleteDeviceTextures(true);
    ReleaseSecondaryTextureID();
    Texture::MainThreadCleanup();
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

MemoryLabel Texture2D::GetImageDataLabel() const { return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture; }

// Gives up this texture's reference only, so another holder of the same data keeps it alive.
void Texture2D::DropImageData()
{
    if (m_ImageData != nullptr)
        m_ImageData->Release();
    m_ImageData = nullptr;
}

// Makes this texture the sole holder of its texels, copying them when the reference count is above
// 1. False means there are no texels or the copy failed.
bool Texture2D::UnshareData()
{
    if (m_ImageData == nullptr)
        return false;
    if (m_ImageData->GetReferenceCount() == 1)
        return true;
    TextureImageData* copy = TextureImageData::CreateCopy(*m_ImageData, kMemTexture);
    if (copy == nullptr)
        return false;
    // The shared data is released only once the copy exists, so a failed copy leaves the texture
    // with the texels it had.
    m_ImageData->Release();
    m_ImageData = copy;
    return true;
}

bool Texture2D::GetWritableImage(ImageBuffer& view, int32_t imageIndex, int32_t mip)
{
    // Without a private copy, writes meant for this texture would also show up in every other
    // holder of the same data.
    if (!UnshareData())
        return false;
    return m_ImageData->GetImage(view, imageIndex, mip);
}

int32_t Texture2D::CountMipLevels() const { return HasMipMap() ? FullMipChain(m_Width, m_Height) : 1; }

// The format of the texels in memory wins over the stored field. With neither usable, ARGB32 is
// assumed, the same fallback UpdatePaddedSize uses.
TextureFormat Texture2D::GetEffectiveTextureFormat() const
{
    if (m_ImageData != nullptr)
        return m_ImageData->GetFormat();
    const TextureFormat stored = GetTextureFormat();
    return stored > 0 ? stored : kTexFormatARGB32;
}

// Recomputes everything that depends on size and format, so it must run after m_Width, m_Height
// and m_TextureFormat change. It also overwrites a negative vertical texel size set earlier
// through SetTexelSizeYSign.
void Texture2D::UpdatePaddedSize(bool hasMips)
{
    const TextureFormat format = m_TextureFormat > 0 ? m_TextureFormat : kTexFormatARGB32;
    m_GLWidth = ComputeGLTextureSize(m_Width, hasMips, format);
    m_GLHeight = ComputeGLTextureSize(m_Height, hasMips, format);
    // Texel size follows the padded width, not the requested one: a width of 100 padded to 128
    // gives 1/128. The test avoids dividing by zero for an empty texture.
    m_TexelSizeX = m_GLWidth > 0 ? 1.0f / static_cast<float>(m_GLWidth) : 1.0f;
    m_TexelSizeY = m_GLHeight > 0 ? 1.0f / static_cast<float>(m_GLHeight) : 1.0f;
    m_PowerOfTwo = IsPowerOfTwo(static_cast<uint32_t>(m_Width)) && IsPowerOfTwo(static_cast<uint32_t>(m_Height));
}

// Every check on size, format and memory total comes before the first change, so a request they
// refuse leaves the texture as it was.
bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, Texture2DCreationFlags creationFlags, int32_t imageCount,
                            int32_t mipCount, intptr_t nativeTexture)
{
    if (width > kMaxTextureExtent || height > kMaxTextureExtent)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture has out of range width / height");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureFormat is invalid!");
        return false;
    }
    if (IsDeviceCheckedTextureFormat(format) && !GraphicsCapabilitiesInstance().supportsTextureFormat[format])
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "TextureFormat %d is not supported on this platform", static_cast<int>(format));
        return false;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    imageCount = std::max(imageCount, 1);
    const bool withMips = (creationFlags & kTexture2DCreateMipmaps) != 0;
    // A count of -1 asks for the full chain of the padded size. For 100x60 on a device that needs
    // powers of two, that is 128x64 and 8 levels.
    if (mipCount == -1)
        mipCount = withMips ? FullMipChain(ComputeGLTextureSize(width, true, format), ComputeGLTextureSize(height, true, format)) : 1;

    uint64_t imageSize = 0;
    if (!IsCrunchedTextureFormat(format))
        imageSize = withMips ? CalculateImageSizeWithMips(width, height, format, std::max(mipCount, 1)) : GetImageByteSize(width, height, format);
    // The product is formed in 64 bits so that it cannot wrap before the limit test. Four
    // 16384x16384 RGBA32 images without mips need 4294967296 bytes, one more than 32 bits can
    // hold, and are refused.
    const uint64_t total = imageSize * static_cast<uint64_t>(imageCount);
    const uint64_t pixel = IsCompressedTextureFormat(format) ? 0 : static_cast<uint64_t>(GetBytesPerPixel(format));
    // Uncompressed formats must leave room for one further pixel below the 32-bit limit. This
    // refusal logs nothing, unlike the ones above.
    if (total > std::numeric_limits<uint32_t>::max() || total + pixel > std::numeric_limits<uint32_t>::max())
        return false;

    if (nativeTexture != 0)
    {
        if (GfxDevice* device = CurrentGfxDevice())
            device->RegisterNativeTexture(m_TexID, reinterpret_cast<void*>(nativeTexture));
        creationFlags |= kTexture2DCreateExternalNative;
    }

    // The device textures go unless asked to stay, judged by the flags the texture had.
    DropImageData();
    if ((m_CreationFlags & kTexture2DCreateKeepDeviceTextures) == 0)
        DeleteDeviceTextures(true);

    m_TextureDimension = kTexDim2D;
    m_CreationFlags = creationFlags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = static_cast<int32_t>(imageSize);
    m_ImageCount = imageCount;
    UpdatePaddedSize(withMips);
    m_MipCount = mipCount > 0 && mipCount <= FullMipChain(m_GLWidth, m_GLHeight) ? mipCount : 1;

    // A texture wrapping an external native one gets no texels in memory. Its m_ImageData stays
    // null, so GetWritableImage fails and RebuildMipMap returns early.
    if ((creationFlags & kTexture2DCreateExternalNative) == 0)
    {
        m_ImageData = TextureImageData::Create(kMemTexture);
        if (m_ImageData == nullptr ||
            !m_ImageData->Allocate(GetImageDataLabel(), width, height, format, imageSize, imageCount, m_MipCount,
                                   (creationFlags & kTexture2DCreateUninitialized) == 0, true))
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate memory for %dx%d texture", width, height);
            DropImageData();
            return false;
        }
    }
    return true;
}

void Texture2D::RebuildMipMap()
{
    if ((m_CreationFlags & kTexture2DCreateMipmaps) == 0 && !HasMipMap())
        return;
    if (m_ImageData == nullptr || !UnshareData())
        return;
    if (IsCompressedTextureFormat(m_ImageData->GetFormat()))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // The images lie back to back, each with its own mip chain, so image 2 starts at twice the
    // image size. The offset is computed in 64 bits because several large images can pass the
    // 32-bit range.
    for (int32_t image = 0; image < m_ImageData->GetImageCount(); ++image)
        CreateMipMaps(m_ImageData->GetData() + static_cast<uint64_t>(image) * m_ImageData->GetImageSize(), m_ImageData->GetWidth(),
                      m_ImageData->GetHeight(), 1, m_ImageData->GetFormat());
}

void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture(false);
}

// For callers that filled the lower mip levels themselves; UpdateImageData would overwrite those
// with levels generated from the top one.
void Texture2D::UpdateImageDataKeepMips() { UploadTexture(false); }

// Writes the byte count, the texels and then the streaming record. ReadImage takes them in this
// same order, so the two must change together. A texture without texels writes a count of 0.
template<class TransferFunction>
void Texture2D::TransferImage(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::IsReading())
    {
        const uint64_t bytes = m_ImageData != nullptr && m_ImageData->GetData() != nullptr
                                   ? m_ImageData->GetImageSize() * static_cast<uint64_t>(m_ImageData->GetImageCount())
                                   : 0;
        int32_t size = static_cast<int32_t>(bytes);
        transfer.TransferTypelessDataHeader(size, "image data", kMetaFlagHiddenPart);
        const uint8_t* data = bytes != 0 ? m_ImageData->GetData() : nullptr;
        transfer.TransferTypelessData(static_cast<uint32_t>(size), data);
        transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData, data, static_cast<uint32_t>(size));
    }
}

// Compares the stored sizes with each other before any memory is allocated from them. A 4x4 RGBA32
// image with 3 mips must state 64 + 16 + 4 = 84 bytes, and the byte count must be 84 per image, or
// 0 when the texels lie in a resource file.
bool Texture2D::IsStoredImageValid(const StoredImageFields& fields, int32_t byteCount) const
{
    const TextureFormat storedFormat = static_cast<TextureFormat>(fields.format);
    const bool validExtents =
        fields.width >= 0 && fields.height >= 0 && fields.width <= kMaxTextureExtent && fields.height <= kMaxTextureExtent;
    const bool validFormat = IsValidTextureFormat(storedFormat);
    // The extents are tested first, so the mip chain and the image size are worked out from
    // bounded values only.
    const bool validMips = validExtents && fields.mipCount >= 1 && fields.mipCount <= FullMipChain(fields.width, fields.height);
    const uint64_t expectedImageSize = validFormat && validMips
                                           ? (IsCrunchedTextureFormat(storedFormat)
                                                  ? static_cast<uint64_t>(std::max(byteCount, 0))
                                                  : CalculateImageSizeWithMips(fields.width, fields.height, storedFormat, fields.mipCount))
                                           : 0;
    const bool empty = fields.width == 0 || fields.height == 0;
    return validFormat && validMips && fields.imageCount == GetStoredImageCount() && fields.completeSize >= 0 &&
           (empty
                ? fields.completeSize == 0 && byteCount == 0
                : static_cast<uint64_t>(fields.completeSize) == expectedImageSize &&
                      (byteCount == 0 || static_cast<uint64_t>(byteCount) == expectedImageSize * static_cast<uint64_t>(fields.imageCount)));
}

// Logs before clearing, because the message prints the rejected values. It changes only the
// caller's struct; copying the result into the members is left to ReadImage.
void Texture2D::DropStoredImageFields(StoredImageFields& fields, int32_t byteCount) const
{
    MORIX_LOG_ERROR_OBJECT(
        GetInstanceID(),
        "Texture2D '%s' has image data that does not match its size (%dx%d format %d mips %d images %d image size %d, %d "
        "bytes stored); the image data is dropped",
        GetName(), fields.width, fields.height, fields.format, fields.mipCount, fields.imageCount, fields.completeSize, byteCount);
    fields.width = fields.height = 0;
    fields.completeSize = 0;
    fields.mipCount = 1;
    fields.imageCount = 1;
}

// Replaces the current texels with the stored ones. Rejected data still goes through every
// transfer step, so the reading keeps pace with what TransferImage wrote.
template<class TransferFunction>
void Texture2D::ReadImage(TransferFunction& transfer, StoredImageFields fields)
{
    int32_t byteCount = 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data", kMetaFlagHiddenPart);

    DropImageData();
    DeleteDeviceTextures(true);

    // Outside bytes: the sizes must describe exactly the bytes stored, or nothing is kept.
    const TextureFormat storedFormat = static_cast<TextureFormat>(fields.format);
    const bool validFormat = IsValidTextureFormat(storedFormat);
    const bool valid = IsStoredImageValid(fields, byteCount);
    const bool empty = fields.width == 0 || fields.height == 0;
    if (!valid)
        DropStoredImageFields(fields, byteCount);
    m_Width = fields.width;
    m_Height = fields.height;
    m_TextureFormat = validFormat ? storedFormat : kTexFormatARGB32;
    m_CompleteImageSize = fields.completeSize;
    m_ImageCount = fields.imageCount;
    m_MipCount = fields.mipCount;
    UpdatePaddedSize(fields.mipCount > 1);

    uint8_t* buffer = nullptr;
    // Texels left in a resource file are read by the streamed upload, not here.
    if (valid && !empty && byteCount != 0)
    {
        m_ImageData = TextureImageData::Create(kMemTexture);
        // No clearing is requested, as the stored bytes are about to fill the buffer.
        if (m_ImageData != nullptr &&
            m_ImageData->Allocate(GetImageDataLabel(), fields.width, fields.height, storedFormat,
                                  static_cast<uint64_t>(fields.completeSize), fields.imageCount, fields.mipCount, false, true))
            buffer = m_ImageData->GetData();
        else
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate memory for %dx%d texture", fields.width, fields.height);
            DropImageData();
        }
    }
    // A negative count would turn into a huge unsigned size, so it is raised to 0. The call is
    // made even with a null buffer, when the texels were rejected or could not be allocated.
    transfer.TransferTypelessData(static_cast<uint32_t>(std::max(byteCount, 0)), buffer);
    transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData, buffer, static_cast<uint32_t>(std::max(byteCount, 0)));
    if (buffer == nullptr)
        DropImageData();
    // No texels stored and no resource file holding them (a truncated object reads so).
    if (valid && !empty && byteCount == 0 && m_StreamData.path.empty())
    {
        // This can be decided only after the streaming record has been read, since that fills the
        // path. The members were already set from the fields by then, so they are reset here by
        // hand.
        DropStoredImageFields(fields, byteCount);
        m_Width = m_Height = 0;
        m_CompleteImageSize = 0;
        m_MipCount = 1;
        UpdatePaddedSize(false);
    }
}

// The order of the calls is the stored layout. Moving, adding or removing a field changes the
// format, and older data needs a version test like the one for the mip field.
template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.SetVersion(2);
        // A read replaces the texels; the other passes work on a private copy.
        if constexpr (!TransferFunction::IsReading())
            UnshareData();
        // Taken after UnshareData, which may replace m_ImageData; a pointer fetched earlier could
        // refer to data already released.
        const TextureImageData* image = m_ImageData;
        StoredImageFields fields;
        // Sizes come from the texel data rather than from m_Width and m_Height, so the fields
        // written agree with the bytes TransferImage writes after them. On a read these are just
        // starting values.
        fields.width = image != nullptr ? image->GetWidth() : 0;
        fields.height = image != nullptr ? image->GetHeight() : 0;
        fields.completeSize = image != nullptr ? static_cast<int32_t>(image->GetImageSize()) : 0;
        fields.format = image != nullptr ? image->GetFormat() : (m_TextureFormat > 0 ? m_TextureFormat : kTexFormatARGB32);
        fields.mipCount = image != nullptr ? image->GetMipCount() : 1;
        fields.imageCount = image != nullptr ? image->GetImageCount() : m_ImageCount;

        transfer.Transfer(fields.width, "m_Width", kMetaFlagDimension);
        transfer.Transfer(fields.height, "m_Height", kMetaFlagDimension);
        transfer.Transfer(fields.completeSize, "m_CompleteImageSize", kMetaFlagDimension);
        transfer.Transfer(fields.format, "m_TextureFormat", kMetaFlagHiddenPart);
        bool version1MipMap = false;
        bool storedVersion1 = false;
        // Only type-tree reads can meet version 1 data. The other passes leave this false and use
        // the mip count.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            storedVersion1 = transfer.IsStoredVersionAtMost(1);
        if (storedVersion1)
            transfer.Transfer(version1MipMap, "m_MipMap");
        else
            transfer.Transfer(fields.mipCount, "m_MipCount", kMetaFlagDimension);
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        // Restores alignment after the single-byte m_IsReadable so that the integers after it
        // start on an aligned offset.
        transfer.Align();
        transfer.Transfer(fields.imageCount, "m_ImageCount", kMetaFlagDimension);
        transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaFlagHiddenPart);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");

        if constexpr (!TransferFunction::IsReading())
        {
            if constexpr (kIsTexelTransferKind<TransferFunction>)
                TransferImage(transfer);
        }
        else if constexpr (kIsTexelTransferKind<TransferFunction>)
        {
            // Version 1 kept whether the texture had mips: the full chain of its padded size.
            const TextureFormat storedFormat = static_cast<TextureFormat>(fields.format);
            if (storedVersion1)
                fields.mipCount = version1MipMap && IsValidTextureFormat(storedFormat)
                                      ? FullMipChain(ComputeGLTextureSize(fields.width, true, storedFormat),
                                                     ComputeGLTextureSize(fields.height, true, storedFormat))
                                      : 1;
            // Comes last because the texel bytes follow all the plain fields, and because the mip
            // count must have its final value before the sizes are validated.
            ReadImage(transfer, fields);
        }
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(Texture2D);

void RegisterClass_Texture2D()
{
    RegisterClass<Texture2D>({.className = "Texture2D", .classID = 28, .base = &Texture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(Texture2D);
} // namespace morix
