// The blitter over images a damaged texture or a script could describe: any formats, extents,
// signed strides, modes, offsets and clear masks, each image over a block of exactly the bytes
// its rows span (the address sanitizer stops on a byte read or written outside a view).
//
// Input: a header of 24 bytes (source format, destination format as little-endian 16-bit
// values; source width, height, destination width, height as 8-bit values taken modulo 64; an
// operation byte; flags: bit 0 bottom-up source, bit 1 bottom-up destination, bit 2 padded
// strides, bit 3 a source one row high and 32768 pixels wider (beyond what the scaler takes); x and y
// offsets as signed 32-bit values; a clear colour and channel mask; the rest of the input fills
// the source pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"

namespace
{
using namespace morix;

// The formats worth picking: every holdable one, a few that hold no pixels, and the rest of the
// 16-bit range for what it finds.
TextureFormat PickFormat(uint16_t value)
{
    static constexpr TextureFormat kFormats[] = {
        kTexFormatAlpha8,   kTexFormatARGB4444,   kTexFormatRGB24,    kTexFormatRGBA32,    kTexFormatARGB32,   kTexFormatARGBFloat,
        kTexFormatRGB565,   kTexFormatBGR24,      kTexFormatRGBA4444, kTexFormatBGRA32,    kTexFormatRHalf,    kTexFormatRGHalf,
        kTexFormatRGBAHalf, kTexFormatRFloat,     kTexFormatRGFloat,  kTexFormatRGBAFloat, kTexFormatPacked16, kTexFormatRGB9e5,
        kTexFormatRGBFloat, kTexFormatRG16,       kTexFormatR8,       kTexFormatABGR32,    kTexFormatARGB1555, kTexFormatAlpha16,
        kTexFormatDXT1,     kTexFormatLuminance8,
    };
    constexpr uint16_t kCount = sizeof(kFormats) / sizeof(kFormats[0]);
    return value < 0xF000 ? kFormats[value % kCount] : static_cast<TextureFormat>(value - 0xF000);
}

// An image over exactly its rows' bytes, filled from the input.
struct FuzzImage
{
    uint8_t* block = nullptr;
    ImageBuffer view;

    FuzzImage(TextureFormat format, int32_t width, int32_t height, bool bottomUp, bool padded, const uint8_t*& fill, size_t& fillSize)
    {
        const int32_t pixelBytes = GetPixelLayout(format).bytesPerPixel;
        const int32_t rowPixelsBytes = width * pixelBytes;
        const int32_t stride = rowPixelsBytes + (padded ? 3 : 0);
        // The last row ends at its last pixel: a view's stride may run past the block.
        const size_t size = height > 0 ? static_cast<size_t>(stride) * (height - 1) + rowPixelsBytes : 0;
        block = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
        for (size_t i = 0; i < size; ++i)
            block[i] = fillSize > 0 ? (--fillSize, *fill++) : static_cast<uint8_t>(i * 131);
        uint8_t* first = bottomUp && height > 0 ? block + static_cast<size_t>(stride) * (height - 1) : block;
        view.InitView(width, height, bottomUp ? -stride : stride, format, first);
    }
    ~FuzzImage() { std::free(block); }
};

int32_t ReadInt32(const uint8_t* bytes)
{
    int32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t header[24] = {};
    std::memcpy(header, data, size < sizeof(header) ? size : sizeof(header));
    const uint8_t* fill = size > sizeof(header) ? data + sizeof(header) : data;
    size_t fillSize = size > sizeof(header) ? size - sizeof(header) : 0;

    const TextureFormat sourceFormat = PickFormat(static_cast<uint16_t>(header[0] | header[1] << 8));
    const TextureFormat destinationFormat = PickFormat(static_cast<uint16_t>(header[2] | header[3] << 8));
    const uint8_t operation = header[8];
    const uint8_t flags = header[9];
    // Small images keep a run short; the wide one reaches the scaler's limit.
    const bool wide = (flags & 8) != 0;
    FuzzImage source(sourceFormat, (header[4] & 63) + (wide ? 32768 : 0), wide ? 1 : header[5] & 63, (flags & 1) != 0, (flags & 4) != 0,
                     fill, fillSize);
    FuzzImage destination(destinationFormat, header[6] & 63, header[7] & 63, (flags & 2) != 0, (flags & 4) != 0, fill, fillSize);
    const int32_t x = ReadInt32(header + 10);
    const int32_t y = ReadInt32(header + 14);
    const ColorRGBA32 color(header[18], header[19], header[20], header[21]);
    const BlitMode mode = static_cast<BlitMode>(header[22] % 4);

    switch (operation % 8)
    {
        case 0: BlitImage(source.view, destination.view, mode); break;
        case 1: BlitImageFlipped(source.view, destination.view, mode); break;
        case 2: BlitImageAtOffset(source.view, destination.view, x, y); break;
        case 3: BlitImageFlippedAtOffset(source.view, destination.view, x, y); break;
        case 4: ClearImage(destination.view, color, header[23]); break;
        case 5: FlipImageVertically(destination.view); break;
        case 6: BlitFloatImage(source.view, destination.view, mode); break;
        default:
        {
            // A clipped view of the source, blitted into the destination.
            const ImageBuffer clipped = ImageBuffer::ClipView(source.view, x, y, header[18] - 128, header[19] - 128);
            BlitImage(clipped, destination.view, mode);
            break;
        }
    }
    return 0;
}
