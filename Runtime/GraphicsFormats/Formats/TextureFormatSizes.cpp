#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

#include <bit>
#include <cstring>

#include "Foundation/Math/CheckedArithmetic.h"

namespace morix
{
namespace
{

uint64_t Product(uint64_t a, uint64_t b, uint64_t c)
{
    uint64_t product = 0;
    return CheckedMultiply(a, b, product) && CheckedMultiply(product, c, product) ? product : 0;
}

uint64_t CeilDivide(uint64_t value, uint64_t divisor) { return (value + divisor - 1) / divisor; }

// (w × h × bits + 7) / 8, 0 beyond 64 bits.
uint64_t BitsPerPixelSize(uint64_t width, uint64_t height, uint64_t bits)
{
    const uint64_t total = Product(width, height, bits);
    return total <= UINT64_MAX - 7 ? (total + 7) / 8 : 0;
}

// The size rules without the test for non-positive extents.
uint64_t LevelByteSize(uint64_t width, uint64_t height, TextureFormat format)
{
    const TextureFormatBlock block = GetTextureFormatBlock(format);
    switch (block.rule)
    {
        case kTextureSizedByPixel: return Product(width, height, block.bytes);
        case kTextureSizedByBlocks: return Product(CeilDivide(width, block.width), CeilDivide(height, block.height), block.bytes);
        case kTextureSizedByBits:
        {
            const uint64_t bits = uint64_t(block.bytes) * 8 / (uint64_t(block.width) * block.height);
            width = width < block.width ? block.width : width;
            height = height < block.height ? block.height : height;
            // Whole bytes per pixel multiply as bytes: the bit count of a large image may not fit.
            return bits % 8 == 0 ? Product(width, height, bits / 8) : BitsPerPixelSize(width, height, bits);
        }
        case kTextureSizedByData: break;
    }
    return 0;
}

// max(1, side >> shift) with the shift below 32.
uint64_t LevelSide(int32_t side, int shift)
{
    const int32_t level = side >> shift;
    return level > 1 ? static_cast<uint64_t>(level) : 1;
}
} // namespace

int CalculateMipCount(int32_t width, int32_t height, int32_t depth)
{
    const uint32_t sides = static_cast<uint32_t>(width) | static_cast<uint32_t>(height) | static_cast<uint32_t>(depth);
    // The highest bit of the OR is the highest bit of the largest side.
    return std::bit_width(sides);
}

uint64_t GetImageByteSize(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    return LevelByteSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), format);
}

uint64_t CalculateImageSizeWithMips(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    // A format without sizes (crunched, or no format) has none at any level.
    const uint64_t smallest = LevelByteSize(1, 1, format);
    if (width <= 0 || height <= 0 || mipCount <= 0 || smallest == 0)
        return 0;
    uint64_t total = 0;
    // Past level 31 every level is 1 x 1.
    const int counted = mipCount < 32 ? mipCount : 32;
    for (int level = 0; level < counted; ++level)
    {
        // 0 here is a level beyond 64 bits.
        const uint64_t bytes = LevelByteSize(LevelSide(width, level), LevelSide(height, level), format);
        if (bytes == 0 || __builtin_add_overflow(total, bytes, &total))
            return 0;
    }
    uint64_t rest = 0;
    if (!CheckedMultiply(static_cast<uint64_t>(mipCount - counted), smallest, rest) || __builtin_add_overflow(total, rest, &total))
        return 0;
    return total;
}

uint64_t CalculateFullMipChainSize(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    return CalculateImageSizeWithMips(width, height, format, CalculateMipCount(width, height, 1));
}

uint64_t CalculateMipLevelSize(int32_t width, int32_t height, TextureFormat format, int32_t level)
{
    const int shift = level & 31;
    return LevelByteSize(LevelSide(width, shift), LevelSide(height, shift), format);
}

namespace
{
// The block side of a format's rows when repacking: the block's for formats stored in whole
// blocks, else 4.
int RepackBlockSide(TextureFormat format)
{
    const TextureFormatBlock block = GetTextureFormatBlock(format);
    return block.rule == kTextureSizedByBlocks ? block.width : 4;
}

// The bytes of one repacked block: a whole block, or the 4 x 4 pixels of a format sized by its
// bits per pixel (four bytes at two bits a pixel); 16 for formats without blocks.
int RepackBlockBytes(TextureFormat format)
{
    const TextureFormatBlock block = GetTextureFormatBlock(format);
    if (block.rule == kTextureSizedByBlocks)
        return block.bytes;
    if (block.rule == kTextureSizedByBits)
        return block.bytes * 16 / (block.width * block.height);
    return 16;
}

size_t BlockCount(int32_t pixels, int side) { return pixels > 0 ? (static_cast<size_t>(pixels) + side - 1) / side : 0; }
} // namespace

void CopyBlockRowsPadded(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
                         int32_t destinationWidth, int32_t destinationHeight, bool zeroFill)
{
    const int side = RepackBlockSide(format);
    const size_t blockBytes = RepackBlockBytes(format);
    const size_t sourceRowBytes = BlockCount(sourceWidth, side) * blockBytes;
    const size_t destinationRowBytes = BlockCount(destinationWidth, side) * blockBytes;
    const size_t destinationRows = BlockCount(destinationHeight, side);
    const size_t sourceRows = BlockCount(sourceHeight, side);
    const size_t copiedRows = sourceRows < destinationRows ? sourceRows : destinationRows;
    const size_t copiedBytes = sourceRowBytes < destinationRowBytes ? sourceRowBytes : destinationRowBytes;
    for (size_t row = 0; row < copiedRows; ++row)
    {
        uint8_t* target = destination + row * destinationRowBytes;
        std::memcpy(target, source + row * sourceRowBytes, copiedBytes);
        if (zeroFill)
            std::memset(target + copiedBytes, 0, destinationRowBytes - copiedBytes);
    }
    if (zeroFill && destinationRows > copiedRows)
        std::memset(destination + copiedRows * destinationRowBytes, 0, (destinationRows - copiedRows) * destinationRowBytes);
}

void ConvertDXT1BlocksToDXT5(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, int32_t destinationWidth)
{
    const size_t blocksX = BlockCount(width, 4);
    const size_t blocksY = BlockCount(height, 4);
    const size_t destinationRowBytes = BlockCount(destinationWidth, 4) * 16;
    for (size_t y = 0; y < blocksY; ++y)
    {
        const uint8_t* colour = source + y * blocksX * 8;
        uint8_t* target = destination + y * destinationRowBytes;
        for (size_t x = 0; x < blocksX; ++x)
        {
            // Alpha endpoints 255 and 255 with every index on the second: opaque everywhere.
            std::memset(target + x * 16, 0xFF, 8);
            std::memcpy(target + x * 16 + 8, colour + x * 8, 8);
        }
    }
}
} // namespace morix
