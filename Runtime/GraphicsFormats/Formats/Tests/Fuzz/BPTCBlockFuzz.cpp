// Both BPTC decoders over arbitrary blocks, as a damaged or hostile texture hands them on: every
// bit pattern must decode without undefined behaviour (UBSan stops on a bad shift or an index
// outside a table) and with no write outside the image (ASan). Input: one byte choosing the
// blocks across (low nibble + 1), one choosing the BC6H destination format, then the blocks;
// the image is exactly as large as the blocks cover.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Formats/BC6HBC7Decoding.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size < 2)
        return 0;
    const int32_t across = (data[0] & 15) + 1;
    const TextureFormat bc6hFormats[] = {kTexFormatRGBAHalf, kTexFormatRGBAFloat, kTexFormatRGBA32, kTexFormatARGB32};
    const TextureFormat format = bc6hFormats[data[1] & 3];
    const std::vector<uint8_t> blocks(data + 2, data + size);
    const int32_t down = static_cast<int32_t>(blocks.size() / 16) / across;
    if (down == 0)
        return 0;
    const int pixelBytes = format == kTexFormatRGBAHalf ? 8 : format == kTexFormatRGBAFloat ? 16 : 4;

    std::vector<uint8_t> image(static_cast<size_t>(across) * 4 * down * 4 * pixelBytes);
    DecodeBC6HImage(across, down, across * 4, blocks.data(), image.data(), format);
    std::vector<uint8_t> rgba(static_cast<size_t>(across) * 4 * down * 4 * 4);
    DecodeBC7Image(across, down, across * 4, blocks.data(), rgba.data());

    // BC6H gives opaque pixels whatever the bits.
    ColorRGBA pixels[kBlockPixelCount];
    DecodeBC6HBlock(blocks.data(), pixels);
    for (const ColorRGBA& pixel : pixels)
        if (pixel.a != 1.0f || !(pixel.r >= 0.0f) || !(pixel.r <= 65504.0f))
            std::abort();
    return 0;
}
