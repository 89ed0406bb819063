/*
 * Describes a pixel rectangle by size, signed row stride, format and data pointer, and allocates
 * storage for it. InitView and ClipView borrow memory, while Allocate and Reformat obtain blocks
 * that must be returned through Free. Free releases whatever pointer it finds, so neither it nor
 * Reformat may be used on a view. Null data is the common sign of an empty size, an unsupported
 * format or a failed allocation.
 */
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Zeroed bytes after the last row of an allocated block; a view gains no such tail.
constexpr size_t kImagePadding = 16;

// rowBytes × height + padding, 0 when it does not fit.
size_t OwnedBlockSize(int32_t rowBytes, int32_t height)
{
    // Negative values must go before the casts, which would turn them into huge sizes.
    if (rowBytes <= 0 || height <= 0)
        return 0;
    size_t size = 0;
    // Where size_t has 32 bits, 65536 x 65536 would wrap to 0; the builtins report that instead.
    if (__builtin_mul_overflow(static_cast<size_t>(rowBytes), static_cast<size_t>(height), &size) ||
        __builtin_add_overflow(size, kImagePadding, &size))
        return 0;
    return size;
}

uint8_t* AllocateOwnedBlock(int32_t rowBytes, int32_t height)
{
    const size_t size = OwnedBlockSize(rowBytes, height);
    if (size == 0)
        return nullptr;
    // Sizes come from outside data: a block that cannot be had leaves the image without pixels.
    uint8_t* block = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemNewDelete, size, 16));
    // Only the tail is cleared and the pixels stay uninitialized: 4 rows of 64 bytes make 272
    // bytes, of which 256 to 271 are zeroed.
    if (block != nullptr)
        std::memset(block + (size - kImagePadding), 0, kImagePadding);
    return block;
}

// The storage measure of Reformat.
int64_t StorageMeasure(int32_t rowBytes, int32_t height, TextureFormat format)
{
    // Not a byte count, only a value to compare. With 16-byte rows, 4 x 4 RGBA32 measures 68 and
    // 16 x 4 Alpha8 measures 65, so going from the first to the second can keep the block while
    // the reverse allocates.
    return static_cast<int64_t>(rowBytes) * height + GetBytesPerPixel(format);
}
} // namespace

// The ranges depend on the order of the enumerators, so a format inserted within one becomes
// holdable.
bool IsHoldableImageFormat(TextureFormat format)
{
    return (format >= kTexFormatAlpha8 && format <= kTexFormatBGR24) || (format >= kTexFormatRGBA16 && format <= kTexFormatRGBFloat) ||
           format == kTexFormatRG16 || format == kTexFormatR8 || format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

bool CanHoldImage(int32_t width, int32_t height, TextureFormat format) { return width > 0 && height > 0 && IsHoldableImageFormat(format); }

void ImageBuffer::InitView(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data)
{
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Format = format;
    // Size, stride and format are recorded even when the pointer is dropped.
    m_Data = CanHoldImage(width, height, format) ? static_cast<uint8_t*>(data) : nullptr;
}

void ImageBuffer::InitWithoutData(int32_t width, int32_t height, TextureFormat format)
{
    m_Width = width;
    m_Height = height;
    m_Format = format;
    // Qualified because the member GetRowBytes would otherwise hide the free function.
    m_RowBytes = ::morix::GetRowBytes(width, format);
    m_Data = nullptr;
}

void ImageBuffer::Allocate(int32_t width, int32_t height, TextureFormat format)
{
    m_RowBytes = 0;
    // The old pointer is overwritten, not freed, so a buffer that owns a block must be freed first
    // or go through Reformat.
    m_Data = nullptr;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = ::morix::GetRowBytes(width, format);
    if (CanHoldImage(width, height, format))
        m_Data = AllocateOwnedBlock(m_RowBytes, height);
}

void ImageBuffer::Reformat(int32_t width, int32_t height, TextureFormat format, bool exact)
{
    const int32_t rowBytes = ::morix::GetRowBytes(width, format);
    // Measured from the old members, which is why they are updated only at the end.
    const int64_t before = StorageMeasure(m_RowBytes, m_Height, m_Format);
    const int64_t after = StorageMeasure(rowBytes, height, format);
    const bool holdable = CanHoldImage(width, height, format);
    // A buffer without a block gets one rather than keeping nothing.
    const bool keep = m_Data != nullptr && holdable && (exact ? before == after : before >= after);
    // A kept block is neither cleared nor rearranged, so its old bytes are then read under the new
    // layout.
    if (!keep)
    {
        Free();
        m_Data = holdable ? AllocateOwnedBlock(rowBytes, height) : nullptr;
    }
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = rowBytes;
}

void ImageBuffer::Free()
{
    MORIX_FREE(kMemNewDelete, m_Data);
    m_Data = nullptr;
}

bool ImageBuffer::IsValid() const { return m_Data != nullptr && CanHoldImage(m_Width, m_Height, m_Format); }

bool ImageBuffer::NeedsReformat(int32_t width, int32_t height, TextureFormat format) const
{
    // Ignores the data pointer, so a buffer whose allocation failed for these same values answers
    // false.
    return width != m_Width || height != m_Height || format != m_Format;
}

bool ImageBuffer::Equals(const ImageBuffer& other) const
{
    if (m_Width != other.m_Width || m_Height != other.m_Height || m_RowBytes != other.m_RowBytes || m_Format != other.m_Format)
        return false;
    // Two buffers without data are equal once their descriptions match; one with data and one
    // without are not.
    if (m_Data == nullptr || other.m_Data == nullptr)
        return m_Data == other.m_Data;
    // Row by row over the pixels: a view's last row may end before its stride does.
    const size_t rowPixelsBytes = static_cast<size_t>(::morix::GetRowBytes(m_Width, m_Format));
    for (int32_t y = 0; y < m_Height; ++y)
        if (std::memcmp(GetRow(y), other.GetRow(y), rowPixelsBytes) != 0)
            return false;
    return true;
}

ImageBuffer ImageBuffer::ClipView(const ImageBuffer& source, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ImageBuffer view;
    view.m_Format = source.m_Format;
    if (source.m_Data == nullptr)
        return view;
    // 64 bits, so x + width near the 32-bit limit cannot wrap into a rectangle that looks valid.
    const int64_t x0 = x < 0 ? 0 : (x > source.m_Width ? source.m_Width : x);
    const int64_t y0 = y < 0 ? 0 : (y > source.m_Height ? source.m_Height : y);
    // Counted from the clamped start: in a source 10 wide, x = 6 with width 8 gives 4 columns, and
    // x = 20 gives none and null data.
    const int64_t right = x0 + width < source.m_Width ? x0 + width : source.m_Width;
    const int64_t bottom = y0 + height < source.m_Height ? y0 + height : source.m_Height;
    view.m_Width = static_cast<int32_t>(right > x0 ? right - x0 : 0);
    view.m_Height = static_cast<int32_t>(bottom > y0 ? bottom - y0 : 0);
    view.m_RowBytes = source.m_RowBytes;
    uint8_t* data = source.m_Data + x0 * GetBytesPerPixel(source.m_Format) + y0 * source.m_RowBytes;
    view.m_Data = CanHoldImage(view.m_Width, view.m_Height, view.m_Format) ? data : nullptr;
    return view;
}
} // namespace morix
