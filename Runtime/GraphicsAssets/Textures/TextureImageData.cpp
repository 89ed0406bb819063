/*
 * Manages a reference-counted record that describes a run of images with their mips and holds the
 * block of texels behind them. The block is either owned or borrowed, which a flag bit kept in the
 * capacity tells apart, and FreeData relies on that when it lets go of a block. The record and its
 * texels carry separate memory labels, since they may come from different allocators. Mip access
 * adds the image's stride to the mip's offset within one image.
 */
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Formats/CrunchDecoding.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
namespace
{
// Texel buffers are aligned for the SIMD row converters.
constexpr size_t kTexelAlignment = 32;

// The smallest exponent whose power of two reaches value: 64 gives 6, 100 gives 7, and 1 or less
// gives 0. The 64-bit shift keeps the comparison free of overflow up to the limit of 31.
int CeilLog2(int32_t value)
{
    int exponent = 0;
    while (exponent < 31 && (int64_t(1) << exponent) < value)
        ++exponent;
    return exponent;
}
} // namespace

int GetUncompressedBytesPerPixel(TextureFormat format) { return IsCompressedTextureFormat(format) ? 0 : GetBytesPerPixel(format); }

// Rounding up makes 100 against 64 give 7 - 6 = 1, where the floor version in GetMipLevelForSize
// gives 0.
int MipLevelForSize(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight)
{
    return std::max({0, CeilLog2(width) - CeilLog2(targetWidth), CeilLog2(height) - CeilLog2(targetHeight)});
}

TextureImageData* TextureImageData::Create(MemoryLabel recordLabel)
{
    void* memory = MORIX_MALLOC_ALIGNED(recordLabel, sizeof(TextureImageData), alignof(TextureImageData));
    // The record is built by placement new in labelled memory, so it has to end through Release
    // and not through delete.
    return memory != nullptr ? new (memory) TextureImageData(recordLabel) : nullptr;
}

void TextureImageData::Release()
{
    // fetch_sub returns the count before the decrement, so the holder that sees 1 is the last. The
    // acquire-release order makes the other holders' writes visible before the texels are freed.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    FreeData();
    // The label is copied out because the member is gone once the destructor has run, yet the free
    // still needs it.
    const MemoryLabel label = m_Label;
    this->~TextureImageData();
    MORIX_FREE(label, this);
}

void TextureImageData::FreeData()
{
    if (m_Data != nullptr && OwnsData())
        MORIX_FREE(m_DataLabel, m_Data);
    // Borrowed texels are just forgotten here. Zeroing the capacity also clears the borrowed flag,
    // so the record can own its next block.
    m_Data = nullptr;
    m_Capacity = 0;
    m_DataSize = 0;
}

void TextureImageData::InitEmpty(MemoryLabel label)
{
    m_Label = label;
    m_DataLabel = label;
    // The pointer is dropped without a free, so this suits a record that owns no block yet.
    m_Data = nullptr;
    m_DataSize = 0;
    m_Capacity = 0;
    m_Width = m_Height = 0;
    m_Format = kTexFormatNone;
    m_ImageSize = 0;
    m_ImageCount = 0;
    m_MipCount = 0;
}

bool TextureImageData::Allocate(MemoryLabel label, int32_t width, int32_t height, TextureFormat format, uint64_t imageSize,
                                int32_t imageCount, int32_t mipCount, bool fill, bool allocate)
{
    m_Label = label;
    m_DataLabel = label;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_ImageSize = imageSize;
    m_ImageCount = imageCount;
    m_MipCount = mipCount;
    // Without allocation just the description changes; the current block and its size stay as they
    // are.
    if (!allocate)
        return true;

    // Uncompressed formats get one spare pixel after the last image: a single 4 x 4 RGBA32 image
    // takes 64 + 4 = 68 bytes.
    const uint64_t slack = IsCompressedTextureFormat(format) ? 0 : static_cast<uint64_t>(GetBytesPerPixel(format));
    const uint64_t images = static_cast<uint64_t>(std::max(imageCount, 0));
    // Dividing instead of multiplying finds a total that would not fit in 64 bits, slack included,
    // before it can wrap to a small size.
    if (imageSize != 0 && images > (UINT64_MAX - slack) / imageSize)
    {
        FreeData();
        return false;
    }
    const uint64_t size = imageSize * images + slack;
    // An owned block that is large enough is reused and keeps its full capacity, so shrinking and
    // growing back within it costs no allocation. A borrowed block is replaced by an owned one.
    if (OwnsData() && m_Data != nullptr && GetCapacity() >= size)
        m_DataSize = size;
    else
    {
        uint8_t* block = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(m_DataLabel, size, kTexelAlignment));
        if (block == nullptr)
        {
            FreeData();
            return false;
        }
        // The old bytes are carried over as one run, not rearranged for a new layout. The copy has
        // to come before FreeData, which releases the old block and clears its size.
        if (m_Data != nullptr)
            std::memcpy(block, m_Data, static_cast<size_t>(std::min(m_DataSize, size)));
        FreeData();
        m_Data = block;
        m_Capacity = size;
        m_DataSize = size;
    }
    if (fill)
        std::memset(m_Data, 0xCD, static_cast<size_t>(m_DataSize));
    return true;
}

void TextureImageData::InitExternal(MemoryLabel label, int32_t width, int32_t height, TextureFormat format, uint64_t imageSize,
                                    int32_t imageCount, int32_t mipCount, uint8_t* data)
{
    // This has to run before the capacity is overwritten, since the old capacity says whether the
    // old block is owned.
    FreeData();
    Allocate(label, width, height, format, imageSize, imageCount, mipCount, false, false);
    m_Data = data;
    m_DataSize = imageSize * static_cast<uint64_t>(std::max(imageCount, 0));
    // The flag makes FreeData leave the caller's memory alone; the caller must keep it alive while
    // this record points to it.
    m_Capacity = m_DataSize | kBorrowedCapacityBit;
}

TextureImageData* TextureImageData::CreateCopy(const TextureImageData& source, MemoryLabel recordLabel)
{
    TextureImageData* copy = Create(recordLabel);
    if (copy == nullptr)
        return nullptr;
    copy->m_Label = recordLabel;
    copy->m_DataLabel = source.m_DataLabel;
    copy->m_Width = source.m_Width;
    copy->m_Height = source.m_Height;
    copy->m_Format = source.m_Format;
    copy->m_ImageSize = source.m_ImageSize;
    copy->m_ImageCount = source.m_ImageCount;
    copy->m_MipCount = source.m_MipCount;
    // A source without texels still gives a valid copy, with the description and no block.
    if (source.m_Data != nullptr && source.m_DataSize != 0)
    {
        copy->m_Data = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(copy->m_DataLabel, source.m_DataSize, kTexelAlignment));
        if (copy->m_Data == nullptr)
        {
            copy->Release();
            return nullptr;
        }
        std::memcpy(copy->m_Data, source.m_Data, static_cast<size_t>(source.m_DataSize));
        // The capacity is stored without the borrowed flag, so the copy owns its texels even when
        // the source borrowed them.
        copy->m_DataSize = copy->m_Capacity = source.m_DataSize;
    }
    return copy;
}

bool TextureImageData::Decrunch(const TextureImageData& source)
{
    // The old block goes first, so source must be another record: decrunching a record into itself
    // would lose the input.
    FreeData();
    m_Format = source.m_Format;
    m_Width = source.m_Width;
    m_Height = source.m_Height;
    m_MipCount = source.m_MipCount;
    m_ImageCount = source.m_ImageCount;
    uint64_t size = source.m_DataSize;
    TextureFormat format = source.m_Format;
    void* decoded = source.m_Data != nullptr ? DecrunchTextureData(source.m_Data, size, format, source.m_MipCount, source.m_Width,
                                                                   source.m_Height, source.m_ImageCount, kMemTempAlloc)
                                             : nullptr;
    if (decoded == nullptr)
    {
        MORIX_LOG_ERROR("Decrunching failed.");
        return false;
    }
    m_Data = static_cast<uint8_t*>(decoded);
    // The decoded block is adopted, not copied, so the data label has to change to the one it was
    // allocated with.
    m_DataLabel = kMemTempAlloc;
    m_DataSize = m_Capacity = size;
    m_ImageSize = m_ImageCount > 0 ? size / static_cast<uint64_t>(m_ImageCount) : size;
    m_Format = format;
    return true;
}

bool TextureImageData::SameLayout(const TextureImageData& other) const
{
    // Compares the description alone; the texels, the block size and who owns the block play no
    // part.
    return m_Width == other.m_Width && m_Height == other.m_Height && m_Format == other.m_Format && m_ImageSize == other.m_ImageSize &&
           m_ImageCount == other.m_ImageCount && m_MipCount == other.m_MipCount;
}

// The mips before this one, added up: in an 8 x 8 RGBA32 image, mip 2 starts at 256 + 64 = 320,
// and mip 0 at 0.
uint64_t TextureImageData::GetMipOffset(int32_t mip) const { return CalculateImageSizeWithMips(m_Width, m_Height, m_Format, mip); }

bool TextureImageData::GetImage(ImageBuffer& view, int32_t imageIndex, int32_t mip) const
{
    // Block-compressed data has no single pixels to address, so the view is left untouched. The
    // index and the mip are not checked here; the caller must pass ones that exist.
    if (m_Data == nullptr || IsCompressedTextureFormat(m_Format))
        return false;
    const int32_t width = std::max(1, m_Width >> mip);
    const int32_t height = std::max(1, m_Height >> mip);
    view.InitView(width, height, GetRowBytes(width, m_Format), m_Format,
                  m_Data + static_cast<uint64_t>(imageIndex) * m_ImageSize + GetMipOffset(mip));
    return true;
}

ImageBuffer TextureImageData::GetImageView(int32_t imageIndex, int32_t mip) const
{
    ImageBuffer view;
    // The result is dropped, so without viewable pixels the caller gets a default ImageBuffer and
    // has to test for that.
    GetImage(view, imageIndex, mip);
    return view;
}

void TextureImageData::CopyBlocksIntoMip(int32_t imageIndex, int32_t mip, const uint8_t* source, int32_t sourceWidth,
                                         int32_t sourceHeight)
{
    // Crunched streams have no block rows to repack, and a level must lie inside the block.
    if (m_Data == nullptr || IsCrunchedTextureFormat(m_Format) || imageIndex < 0 || imageIndex >= m_ImageCount)
        return;
    const uint64_t offset = static_cast<uint64_t>(imageIndex) * m_ImageSize + GetMipOffset(mip);
    // Take two 16 x 16 DXT1 images of 184 bytes each: mip 2 of image 1 starts at 184 + 160 = 344
    // and ends at 352, within the 368 bytes. A level that ends past the block is skipped without a
    // message.
    if (offset + CalculateMipLevelSize(m_Width, m_Height, m_Format, mip) > m_DataSize)
        return;
    uint8_t* destination = m_Data + offset;
    CopyBlockRowsPadded(m_Format, source, sourceWidth, sourceHeight, destination, std::max(1, m_Width >> mip),
                        std::max(1, m_Height >> mip), true);
}

} // namespace morix
