// Pixel reads and writes over random formats, rectangles, counts and coordinates on images of
// exactly their bytes (ASan), with any float bits as colours (UBSan catches a float-to-integer
// conversion out of range). A rectangle call that succeeds must have been inside the image.
//
// Input: format (16-bit), width and height (1 to 32), rectangle x, y, width, height (signed
// 8-bit), colour count, clamp flags, then the pixels; the first 16 pixel bytes also give a
// colour of four floats.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/PixelAccess.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    uint8_t header[12] = {};
    std::memcpy(header, data, size < sizeof(header) ? size : sizeof(header));
    const uint16_t formatValue = static_cast<uint16_t>(header[0] | header[1] << 8);
    const TextureFormat format = static_cast<TextureFormat>(formatValue < 0x8000 ? formatValue % 70 : 1000 + formatValue % 4);
    const int32_t width = header[2] % 32 + 1, height = header[3] % 32 + 1;
    uint64_t bytes = GetImageByteSize(width, height, format);
    if (bytes == 0)
        bytes = static_cast<uint64_t>(width) * height * 16; // formats without a size rule never reach their bytes
    std::vector<uint8_t> image(bytes);
    for (size_t i = 0; i < bytes; ++i)
        image[i] = size > 12 ? data[12 + i % (size - 12)] : static_cast<uint8_t>(i * 7);
    float floats[4] = {};
    std::memcpy(floats, image.data(), bytes < 16 ? bytes : 16);
    const ColorRGBA color(floats[0], floats[1], floats[2], floats[3]);

    const int32_t x = static_cast<int8_t>(header[4]), y = static_cast<int8_t>(header[5]);
    const int32_t rw = static_cast<int8_t>(header[6]), rh = static_cast<int8_t>(header[7]);
    const int32_t count = header[8];
    const bool clampX = header[9] & 1, clampY = header[9] & 2;
    const bool inside = x >= 0 && y >= 0 && rw > 0 && rh > 0 && x + rw <= width && y + rh <= height;

    std::vector<ColorRGBA> colors(count, color);
    if (SetImagePixels(image.data(), width, height, format, x, y, rw, rh, count, colors.data()) && (!inside || count < rw * rh))
        std::abort();
    std::vector<ColorRGBA> out(inside ? static_cast<size_t>(rw) * rh : 0);
    if (GetImagePixels(image.data(), width, height, format, x, y, rw, rh, out.data()) && !inside)
        std::abort();
    std::vector<ColorRGBA32> out32(out.size());
    if (GetImagePixels32(image.data(), width, height, format, x, y, rw, rh, out32.data()) && !inside)
        std::abort();
    (void)GetImagePixel(image.data(), width, height, format, clampX, clampY, x * 1000003, y);
    (void)GetImagePixel32(image.data(), width, height, format, clampX, clampY, x, y * -77);
    (void)GetImagePixelBilinear(image.data(), width, height, format, clampX, clampY, floats[0], floats[1]);
    if (GetBytesPerPixel(format) > 0)
    {
        WritePixel(image.data(), color, format);
        WritePixel32(image.data(), ColorRGBA32(header[10], header[11], header[4], header[5]), format);
        (void)ReadPixel(image.data(), format);
        (void)ReadPixel32(image.data(), format);
    }
    (void)EncodeRGB9e5(floats[0], floats[1], floats[2]);
    return 0;
}
