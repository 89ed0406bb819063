/*
 * Cuts the source into 4 x 4 pixel tiles, gathers each into a 64-byte local buffer and passes it
 * to stb_dxt, whose compress function is looked up at run time. Tiles go left to right, then top
 * to bottom, and the destination pointer moves on by one block after each, so the loop order is
 * the output order.
 */
#include "Runtime/GraphicsFormats/Image/DXTCompression.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// The compressor itself lives in the system's libstb, opened by the first compression (a game
// that compresses nothing never loads it); only its declaration is needed here.
#include <stb_dxt.h>

#include "Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
namespace
{
// Filled by symbol name at the offsets listed in the table below, so a further function needs both
// a member here and an entry there.
struct StbFunctions
{
    decltype(&stb_compress_dxt_block) compressBlock;
};
constinit FirstUseLibrary<StbFunctions> s_Stb("libstb.so.0", "DXT compression",
                                              {{"stb_compress_dxt_block", offsetof(StbFunctions, compressBlock)}});
} // namespace

uint64_t GetDXTCompressedSize(int32_t width, int32_t height, bool alpha)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Rounds up to whole blocks and widens before multiplying: 5 x 4 pixels are 2 x 1 blocks, 32
    // bytes with alpha.
    const uint64_t blocks = static_cast<uint64_t>((width + 3) / 4) * static_cast<uint64_t>((height + 3) / 4);
    return blocks * (alpha ? 16u : 8u);
}

void CompressImageDXT(int32_t width, int32_t height, const uint8_t* rgba32Pixels, uint8_t* destination, bool alpha, bool highQuality)
{
    if (width <= 0 || height <= 0 || rgba32Pixels == nullptr || destination == nullptr)
        return;
    const StbFunctions* stb = s_Stb.Get();
    if (stb == nullptr)
    {
        // Without the compressor (said once) the blocks are left black and clear.
        std::memset(destination, 0, static_cast<size_t>(GetDXTCompressedSize(width, height, alpha)));
        return;
    }
    const int mode = highQuality ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL;
    const size_t blockBytes = alpha ? 16 : 8;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t block[16 * 4];
    for (int32_t blockY = 0; blockY < height; blockY += 4)
    {
        for (int32_t blockX = 0; blockX < width; blockX += 4)
        {
            if (blockX + 4 <= width && blockY + 4 <= height)
            {
                for (int row = 0; row < 4; ++row)
                    std::memcpy(block + row * 16,
                                rgba32Pixels + static_cast<size_t>(blockY + row) * rowBytes + static_cast<size_t>(blockX) * 4, 16);
            }
            else
            {
                for (int row = 0; row < 4; ++row)
                {
                    // Clamping stays inside the source: at width 5 the tile at blockX 4 reads
                    // column 4 four times.
                    const int32_t y = std::min(blockY + row, height - 1);
                    for (int column = 0; column < 4; ++column)
                    {
                        const int32_t x = std::min(blockX + column, width - 1);
                        std::memcpy(block + row * 16 + column * 4,
                                    rgba32Pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 4, 4);
                    }
                }
            }
            // The alpha flag makes stb write 16 bytes instead of 8, so it has to agree with
            // blockBytes.
            stb->compressBlock(destination, block, alpha ? 1 : 0, mode);
            destination += blockBytes;
        }
    }
}
} // namespace morix
