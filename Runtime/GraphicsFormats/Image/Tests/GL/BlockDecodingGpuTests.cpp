// The DXT, BC4 and BC5 decoders against Mesa's own (llvmpipe at core 4.5, the shared GL
// fixture): 1,024 random blocks per format uploaded with glCompressedTexImage2D and read back as
// RGBA8 with glGetTexImage. Mesa rounds the interpolated entries where the decoder truncates, so
// interpolated colours may differ by 1 and interpolated alphas by 2; pixels whose index selects
// an endpoint must match exactly. The blocks are random, so colour halves of DXT3 and DXT5 come in
// both endpoint orders: both decoders read them as four colours. DXT1 is the RGB format the
// OpenGL device maps it to: three-colour blocks' black reads alpha 255.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"
#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kBlocksAcross = 32;
constexpr int kBlocksDown = 32;

struct BlockFormat
{
    TextureFormat format;
    GLenum internalFormat;
    uint32_t blockBytes;
    // Which byte offsets hold colour blocks and alpha blocks (-1: none).
    int colorBlock;
    int alphaBlocks[2];
    // Channels Mesa's read-back shares with ours (BC4 and BC5 read alpha 1 and zero channels).
    int channels;
};

const BlockFormat kFormats[] = {
    {kTexFormatDXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 0, {-1, -1}, 4},
    {kTexFormatDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16, 8, {-1, -1}, 4},
    {kTexFormatDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, 8, {0, -1}, 4},
    {kTexFormatBC4, GL_COMPRESSED_RED_RGTC1, 8, -1, {0, -1}, 1},
    {kTexFormatBC5, GL_COMPRESSED_RG_RGTC2, 16, -1, {0, 8}, 2},
};

class BlockDecodingGpu : public test::GLTest
{
};

TEST_F(BlockDecodingGpu, DecodesAsMesaDoes)
{
    if (Level().es)
        GTEST_SKIP() << "glGetTexImage is desktop OpenGL";
    std::mt19937 random(75);
    for (const BlockFormat& entry : kFormats)
    {
        SCOPED_TRACE(entry.format);
        std::vector<uint8_t> blocks(static_cast<size_t>(kBlocksAcross) * kBlocksDown * entry.blockBytes);
        for (uint8_t& byte : blocks)
            byte = static_cast<uint8_t>(random());
        const int width = kBlocksAcross * 4, height = kBlocksDown * 4;
        uint32_t texture = 0;
        gl().GenTextures(1, &texture);
        gl().BindTexture(GL_TEXTURE_2D, texture);
        gl().CompressedTexImage2D(GL_TEXTURE_2D, 0, entry.internalFormat, width, height, 0, static_cast<int32_t>(blocks.size()),
                                  blocks.data());
        std::vector<uint8_t> device(static_cast<size_t>(width) * height * 4);
        gl().PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, device.data());
        ASSERT_EQ(gl().GetError(), static_cast<uint32_t>(GL_NO_ERROR));
        gl().BindTexture(GL_TEXTURE_2D, 0);
        gl().DeleteTextures(1, &texture);

        std::vector<uint8_t> software(device.size());
        ASSERT_TRUE(
            DecompressTextureImage(entry.format, kTexFormatRGBAFloat, width, height, blocks.data(), width, height, software.data()));
        int failures = 0;
        for (int y = 0; y < height && failures < 10; ++y)
            for (int x = 0; x < width && failures < 10; ++x)
            {
                const uint8_t* block = &blocks[((y / 4) * kBlocksAcross + x / 4) * entry.blockBytes];
                const int n = (y % 4) * 4 + x % 4;
                for (int c = 0; c < entry.channels; ++c)
                {
                    // The index this channel's pixel takes, and whether it names an endpoint.
                    bool endpoint = false;
                    int tolerance = 0;
                    if (c == 3 && entry.format == kTexFormatDXT3)
                        endpoint = true;
                    else if ((c == 3 && entry.format == kTexFormatDXT5) || entry.channels < 3)
                    {
                        const uint8_t* alpha = block + entry.alphaBlocks[entry.channels < 3 ? c : 0];
                        uint64_t bits = 0;
                        for (int i = 0; i < 6; ++i)
                            bits |= static_cast<uint64_t>(alpha[2 + i]) << (8 * i);
                        const int index = static_cast<int>((bits >> (3 * n)) & 7);
                        endpoint = index < 2 || (alpha[0] <= alpha[1] && index >= 6);
                        tolerance = 2;
                    }
                    else
                    {
                        const uint8_t* color = block + entry.colorBlock;
                        const int index = (color[4 + y % 4] >> (2 * (x % 4))) & 3;
                        const bool threeColor = entry.format == kTexFormatDXT1 && (color[0] | color[1] << 8) <= (color[2] | color[3] << 8);
                        endpoint = index < 2 || (threeColor && index == 3) || c == 3;
                        tolerance = 1;
                    }
                    const int ours = software[(y * width + x) * 4 + c], mesa = device[(y * width + x) * 4 + c];
                    if (std::abs(ours - mesa) > (endpoint ? 0 : tolerance))
                    {
                        ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": Mesa " << mesa << ", decoder " << ours;
                        ++failures;
                    }
                }
            }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
