// The size arithmetic and the name builder over any format value and any extents, as a damaged
// texture header hands them on: no overflow (UBSan stops on one), no read outside the table,
// and sizes that agree with each other. The input is seven little-endian 32-bit words: format,
// width, height, depth, mip count, array size and a cube flag; missing words read as 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    int32_t words[7] = {};
    std::memcpy(words, data, size < sizeof(words) ? size : sizeof(words));
    const GraphicsFormat format = static_cast<GraphicsFormat>(words[0]);
    const int32_t width = words[1], height = words[2], depth = words[3];
    const bool isCube = (words[6] & 1) != 0;

    const uint64_t image = ComputeImageSize(width, height, format);
    const uint64_t volume = ComputeVolumeSize(width, height, depth, format);
    const uint64_t chain = ComputeMipChainSize(width, height, depth, format, words[4], words[5], isCube);
    (void)GetBlockRowBytes(width, format);
    (void)ClampMultisampleCount(words[4], static_cast<uint32_t>(words[5]), static_cast<uint32_t>(words[6]));

    if ((width <= 0 || height <= 0) && (image != 0 || volume != 0 || chain != 0))
        std::abort();
    // One level of one plain 2D image is the image, unless the chain counts a 24-bit layout wider.
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const bool widened = desc.colorComponents == 3 && desc.alphaComponents == 0 && desc.blockSize == 3;
    if (!widened && ComputeMipChainSize(width, height, 1, format, 1, 1, false) != image)
        std::abort();
    if (depth == 1 && volume != image)
        std::abort();

    const String name = GetGraphicsFormatName(format);
    if (name.length() == 0)
        std::abort();
    return 0;
}
