/*
 * Keeps a volume's texels in one CPU buffer, gives pixel access to whole mips and describes the
 * buffer for upload. CalculateVolumeSizeWithMips underlies the rest: allocation, mip offsets,
 * streamed uploads and the check of stored data take their sizes from it, so they agree on one
 * layout. Pixel calls go through GetMipImage, which presents a mip as a flat image of rows. Pixel
 * changes stay in the CPU buffer until Apply uploads it. New contents arrive through InitTexture
 * or a reading Transfer, and both check the extents before they store them.
 */
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/TexelBlockTextureTransfer.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/MipMaps.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

namespace morix
{
namespace
{
// An exclusive limit: exactly 2^31 bytes is refused, so an accepted size fits the signed 32-bit
// byte count that a read compares it with.
constexpr uint64_t kMaxTexture3DDataSize = uint64_t(1) << 31;
constexpr size_t kTexture3DAlignment = 32;
constexpr uint8_t kNewTexelByte = 0xCD;

// An extent that shifts down to 0 counts as 1: 5 gives 5, 2, 1, 1. An extent of 0 also counts as
// 1, so an empty volume still has a nonzero computed size. The mip must stay below 32 for the
// shift to be defined.
int32_t VolumeMipExtent(int32_t size, int32_t mip) { return std::max(size >> mip, 1); }

// Zero passes, so an empty volume does not depend on the device's NPOT support. A negative size is
// tested as a large unsigned number here; the extent limit in InitTexture refuses it.
bool IsPowerOfTwoOrZero(int32_t size) { return size == 0 || IsPowerOfTwo(static_cast<uint32_t>(size)); }

// A fresh buffer of size + one pixel, or null.
uint8_t* AllocateVolume(uint64_t dataSize, TextureFormat format)
{
    const uint64_t bytes = dataSize + static_cast<uint64_t>(GetBytesPerPixel(format));
    return static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, static_cast<size_t>(bytes), kTexture3DAlignment));
}
} // namespace

// The products are 64-bit because the extent limit alone does not keep them in 32 bits: 2048 x
// 2048 x 2048 is 2^33 bytes at one byte per texel. Example: 4 x 2 x 2 with 4 bytes per texel and 3
// mips is 64 + 8 + 4 = 76 bytes.
uint64_t CalculateVolumeSizeWithMips(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount)
{
    // A negative pixel size would turn into a huge unsigned factor, so it counts as 0 and the
    // total is 0.
    const uint64_t bytesPerPixel = static_cast<uint64_t>(std::max(GetBytesPerPixel(format), 0));
    uint64_t size = 0;
    for (int32_t mip = 0; mip < mipCount; ++mip)
        size += bytesPerPixel * static_cast<uint64_t>(VolumeMipExtent(width, mip)) * static_cast<uint64_t>(VolumeMipExtent(height, mip)) *
                static_cast<uint64_t>(VolumeMipExtent(depth, mip));
    return size;
}

MORIX_IMPLEMENT_TYPE_RECORD(Texture3D);

Texture3D::Texture3D(MemoryLabel label) : TexelBlockTexture(label) {}

// The size of a chain of that many mips is also where the next mip starts: mip 0 gives 0, and in a
// 4 x 2 x 2 volume of 4-byte texels mip 2 starts at 64 + 8 = 72.
uint64_t Texture3D::GetMipOffset(int32_t mip) const { return CalculateVolumeSizeWithMips(m_Width, m_Height, m_Depth, m_Format, mip); }

bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps)
{
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
    {
        // A support value of 2 admits NPOT volumes with mipmaps; a smaller positive value admits
        // them without mipmaps only.
        const int32_t support = GraphicsCapabilitiesInstance().npotSupport;
        if (!(mipmaps ? support == 2 : support > 0))
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth);
            return false;
        }
    }
    if (!IsValidTextureFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%d) for Texture3D", static_cast<int>(format));
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture3D does not support compressed formats (format %d)", static_cast<int>(format));
        return false;
    }
    // Compared as unsigned, so one test per axis refuses negative extents too: -1 becomes
    // 4294967295. This must come before the size is computed, which relies on bounded extents.
    const uint32_t limit = kMaxTexture3DExtent;
    if (static_cast<uint32_t>(width) > limit || static_cast<uint32_t>(height) > limit || static_cast<uint32_t>(depth) > limit)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height,
                               depth, kMaxTexture3DExtent);
        return false;
    }
    const int32_t mipCount = mipmaps ? CalculateMipCount(width, height, depth) : 1;
    const uint64_t dataSize = CalculateVolumeSizeWithMips(width, height, depth, format, mipCount);
    if (dataSize >= kMaxTexture3DDataSize)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth);
        return false;
    }
    // Allocated while the old block is still held, so a failure here leaves the texture unchanged.
    // Both blocks exist for a moment, which raises peak memory when a large volume is replaced.
    uint8_t* buffer = AllocateVolume(dataSize, format);
    if (buffer == nullptr)
        return false;
    // The fill covers the extra pixel behind the data as well, which m_DataSize does not count.
    std::memset(buffer, kNewTexelByte, static_cast<size_t>(dataSize) + static_cast<size_t>(GetBytesPerPixel(format)));

    // Nothing below can fail, so the old block is released here and the fields change together.
    // m_Data, m_DataSize, the extents, format and mip count must describe the same buffer, since
    // GetMipOffset recomputes positions from them.
    DropBlock();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetStoredMipCount(mipCount);
    m_Data = buffer;
    m_DataSize = dataSize;
    // An empty axis gets a texel size of 1 instead of a division by zero.
    SetTexelSize(width > 0 ? 1.0f / static_cast<float>(width) : 1.0f, height > 0 ? 1.0f / static_cast<float>(height) : 1.0f);
    return true;
}

// On failure the output arguments keep the caller's values. The returned pointer is writable
// although the method is const; the setters write through it, and it is valid until the block is
// replaced.
bool Texture3D::GetMipImage(int32_t mip, uint8_t*& pixels, int32_t& width, int32_t& rows) const
{
    if (m_Data == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture has no data");
        return false;
    }
    if (mip < 0 || mip >= GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return false;
    }
    pixels = m_Data + GetMipOffset(mip);
    width = VolumeMipExtent(m_Width, mip);
    // Slices follow each other without padding, so they stack into one tall image. An 8 x 4 x 4
    // volume at mip 1 is 4 wide with 2 * 2 = 4 rows. At the extent limit the product is 2^22, well
    // inside 32 bits.
    rows = VolumeMipExtent(m_Height, mip) * VolumeMipExtent(m_Depth, mip);
    return true;
}

void Texture3D::SetPixels(int32_t count, const ColorRGBA* colors, int32_t mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    if (!GetMipImage(mip, pixels, width, rows))
        return;
    // The rectangle covers the whole flattened mip, so colours run along x, then y, then z.
    SetImagePixels(pixels, width, rows, m_Format, 0, 0, width, rows, count, colors);
}

void Texture3D::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mip)
{
    if (colors == nullptr || count == 0)
        return;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    if (GetMipImage(mip, pixels, width, rows))
        WriteImagePixels32(pixels, width, rows, count, colors);
}

bool Texture3D::GetPixels(ColorRGBA* out, int32_t mip) const
{
    if (out == nullptr)
        return false;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    if (!GetMipImage(mip, pixels, width, rows))
        return false;
    return GetImagePixels(pixels, width, rows, m_Format, 0, 0, width, rows, out);
}

bool Texture3D::GetPixels32(ColorRGBA32* out, int32_t mip) const
{
    if (out == nullptr)
        return false;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    if (!GetMipImage(mip, pixels, width, rows))
        return false;
    // RGBA32 texels are already what the reader makes of them.
    if (m_Format == kTexFormatRGBA32)
    {
        // The factors are widened before multiplying, so the byte count is not formed in 32 bits.
        // out must have room for the full mip, as no count is passed in.
        std::memcpy(out, pixels, static_cast<size_t>(width) * static_cast<size_t>(rows) * 4);
        return true;
    }
    return GetImagePixels32(pixels, width, rows, m_Format, 0, 0, width, rows, out);
}

void Texture3D::RebuildMipMap()
{
    if (GetMipmapCount() <= 1 || m_Data == nullptr)
        return;
    // InitTexture refuses compressed formats, but a read with a byte count of 0 can keep one, so
    // the format is tested again here.
    if (IsCompressedTextureFormat(m_Format))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    CreateMipMaps(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::Apply(bool updateMipmaps)
{
    // The mips must be rebuilt before the upload, which sends the whole buffer; the other way
    // round the device would get the old lower mips.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

bool Texture3D::DescribeUpload(GfxTextureUpload& upload) const
{
    if (!GraphicsCapabilitiesInstance().has3DTexture)
        return false;
    // Both sizes are the size of the whole chain, because a volume is uploaded as one image with
    // its mips.
    upload.dataSize = m_DataSize;
    upload.width = m_Width;
    upload.height = m_Height;
    upload.depth = m_Depth;
    // A volume never samples through the sRGB entry.
    upload.format = GetGraphicsFormat(m_Format, kTexColorSpaceLinear);
    upload.imageSize = m_DataSize;
    return true;
}

uint64_t Texture3D::DescribeStreamedUpload(AsyncUploadCommand& command) const
{
    // The depth must be set first, as the size below reads it back. Width, height and mip count
    // come from the command and not from the members, so the size matches the mips this command
    // carries.
    command.depth = GetDataDepth();
    return CalculateVolumeSizeWithMips(command.dataWidth, command.dataHeight, command.depth, m_Format, command.GetMipCount());
}

// One function serves reading, writing and the other transfer kinds, chosen at compile time. The
// order of the calls is the stored layout, so moving one changes the format.
template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // This class adds no object references of its own to remap, so the base part is enough.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.SetVersion(2);
        // The values pass through locals so that a read can check them together before the members
        // change. For a write they merely carry the members out.
        int32_t width = m_Width;
        int32_t height = m_Height;
        int32_t depth = m_Depth;
        int32_t format = m_Format;
        int32_t mipCount = GetMipmapCount();
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        bool version1MipMap = false;
        bool storedVersion1 = false;
        // Version 1 data is recognised only by the type tree reads, which can ask for the stored
        // version; the other kinds use the current field.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            storedVersion1 = transfer.IsStoredVersionAtMost(1);
        if (storedVersion1)
            transfer.Transfer(version1MipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        transfer.Align();
        // Narrowing loses nothing for sizes accepted by InitTexture or the read below, as both
        // refuse 2^31 bytes and more.
        uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();

        // Kinds that do not carry the texel block end after the plain fields.
        if constexpr (!kIsTexelBlockTransferKind<TransferFunction>)
            return;
        else if constexpr (!TransferFunction::IsReading())
            WriteTexels(transfer);
        else
        {
            // The count comes ahead of the texels, so the size can be judged before memory is
            // allocated for it.
            const int32_t byteCount = ReadTexelByteCount(transfer);
            DropBlock();

            // Outside bytes: the stored count must be the size the extents, format and mips
            // describe (0 when the texels lie in a resource file), or nothing is kept.
            const TextureFormat storedFormat = static_cast<TextureFormat>(format);
            const uint32_t limit = kMaxTexture3DExtent;
            const bool validExtents = static_cast<uint32_t>(width) <= limit && static_cast<uint32_t>(height) <= limit &&
                                      static_cast<uint32_t>(depth) <= limit;
            const bool validFormat = IsValidTextureFormat(storedFormat);
            // Version 1 stored only whether there were mips, which stands for a full chain: 8 x 8
            // x 8 gets 4 mips when set and 1 otherwise. The extents are tested first so that the
            // mip count is not computed from unbounded values.
            if (storedVersion1)
                mipCount = version1MipMap && validExtents ? std::max(CalculateMipCount(width, height, depth), 1) : 1;
            // The bound on the mip count also limits the loop in the size calculation and keeps
            // its shifts in range.
            const bool validMips = validExtents && mipCount >= 1 && mipCount <= std::max(CalculateMipCount(width, height, depth), 1);
            // Example: 4 x 4 x 4 with 4 bytes per texel and one mip expects 256 bytes, so a stored
            // count of 255 or 257 is refused.
            const uint64_t expected = validFormat && validMips && !IsCompressedTextureFormat(storedFormat)
                                          ? CalculateVolumeSizeWithMips(width, height, depth, storedFormat, mipCount)
                                          : 0;
            // Texels need a volume: a size computed for empty extents counts one texel per mip.
            const bool hasVolume = width > 0 && height > 0 && depth > 0;
            const bool valid = validFormat && validMips && byteCount >= 0 &&
                               (byteCount == 0 || (hasVolume && !IsCompressedTextureFormat(storedFormat) &&
                                                   static_cast<uint64_t>(byteCount) == expected && expected < kMaxTexture3DDataSize));
            // A count of 0 keeps the extents without texels: they are in a resource file, were
            // freed at upload, or the object was cut short (which the reader reports).
            if (!valid)
            {
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                       "Texture3D '%s' has image data that does not match its size (%dx%dx%d format %d mips %d, %d bytes "
                                       "stored); the image data is dropped",
                                       GetName(), width, height, depth, format, mipCount, byteCount);
                // The extents are cleared with the data, so the object does not claim a volume it
                // has no texels for.
                width = height = depth = 0;
                mipCount = 1;
            }
            m_Width = width;
            m_Height = height;
            m_Depth = depth;
            // An unknown format number is replaced, so that later format queries work on a valid
            // value.
            m_Format = validFormat ? storedFormat : kTexFormatARGB32;
            SetStoredMipCount(mipCount);
            uint8_t* buffer = nullptr;
            if (valid && byteCount > 0)
            {
                buffer = AllocateVolume(static_cast<uint64_t>(byteCount), m_Format);
                if (buffer == nullptr)
                    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate memory for %dx%dx%d texture", width, height, depth);
            }
            // Called in every case, with a null buffer when the texels are refused, absent or
            // could not be allocated.
            ReadTexels(transfer, byteCount, buffer);
            SetTexelSize(width > 0 ? 1.0f / static_cast<float>(width) : 1.0f, height > 0 ? 1.0f / static_cast<float>(height) : 1.0f);
        }
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(Texture3D);

void RegisterClass_Texture3D()
{
    RegisterClass<Texture3D>({.className = "Texture3D", .classID = 117, .base = &Texture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(Texture3D);
} // namespace morix
