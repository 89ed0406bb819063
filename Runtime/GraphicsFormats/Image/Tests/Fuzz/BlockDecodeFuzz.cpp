// The block decoders and region decodes over random blocks, extents and rectangles, each image
// in a block of exactly its size (GetImageByteSize) and each destination exactly the whole
// blocks it covers, so that ASan stops on any byte past either; UBSan on bad shifts.
//
// Input: a format byte (one of the seven decodable formats), width and height (1 to 64), a
// rectangle (x, y, width, height: signed bytes), a BC6H output choice, then the blocks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    uint8_t header[8] = {};
    std::memcpy(header, data, size < sizeof(header) ? size : sizeof(header));
    const TextureFormat formats[] = {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5, kTexFormatBC4,
                                     kTexFormatBC5,  kTexFormatBC6H, kTexFormatBC7};
    const TextureFormat format = formats[header[0] % 7];
    const int32_t width = header[1] % 64 + 1, height = header[2] % 64 + 1;
    const uint64_t imageBytes = GetImageByteSize(width, height, format);
    std::vector<uint8_t> image(imageBytes);
    for (size_t i = 0; i < imageBytes; ++i)
        image[i] = size > 8 ? data[8 + i % (size - 8)] : static_cast<uint8_t>(i);

    const TextureFormat bc6hOutput = (header[7] & 1) ? kTexFormatRGBAHalf : kTexFormatRGBAFloat;
    const int32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const size_t pixelBytes = format == kTexFormatBC6H ? (bc6hOutput == kTexFormatRGBAHalf ? 8 : 16) : 4;
    std::vector<uint8_t> decoded(static_cast<size_t>(blocksX) * 4 * blocksY * 4 * pixelBytes);
    if (!DecompressTextureImage(format, bc6hOutput, width, height, image.data(), blocksX * 4, height, decoded.data()))
        std::abort();

    const int32_t x = static_cast<int8_t>(header[3]), y = static_cast<int8_t>(header[4]);
    const int32_t rw = static_cast<int8_t>(header[5]), rh = static_cast<int8_t>(header[6]);
    DecompressedRegion region = DecompressImageRegion(image.data(), width, height, format, x, y, rw, rh);
    FreeDecompressedRegion(region);
    std::vector<ColorRGBA32> out(rw > 0 && rh > 0 ? static_cast<size_t>(rw) * rh : 0);
    const bool read = GetImagePixels32(image.data(), width, height, format, x, y, rw, rh, out.data());
    const bool inside = x >= 0 && y >= 0 && rw > 0 && rh > 0 && x + rw <= width && y + rh <= height;
    if (read != inside)
        std::abort();
    (void)GetImagePixel(image.data(), width, height, format, header[7] & 2, header[7] & 4, x * 37, y * 91);
    (void)GetImagePixelBilinear(image.data(), width, height, format, header[7] & 2, header[7] & 4, x / 17.0f, y / 13.0f);
    return 0;
}
