// The software BPTC decoders against Mesa's own (llvmpipe at core 4.5, the shared GL fixture):
// random blocks of every BC6H and BC7 mode, every partition in turn, and the reserved modes,
// uploaded with glCompressedTexImage2D and read back with glGetTexImage. BC6H comes back as
// floats and as halves, which must be the decoder's exactly; BC7 as bytes, which must equal its
// RGBA32 store.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GraphicsFormats/Formats/BC6HBC7Decoding.h"
#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kBlocksAcross = 16;

class BPTCDecodingGpu : public test::GLTest
{
protected:
    // The texture's level 0 as the driver decodes it, type GL_FLOAT or GL_UNSIGNED_BYTE.
    template<typename T>
    std::vector<T> DecodeOnDevice(GLenum internalFormat, const std::vector<uint8_t>& blocks, GLenum type)
    {
        const int blocksDown = static_cast<int>(blocks.size() / 16) / kBlocksAcross;
        const int width = kBlocksAcross * 4, height = blocksDown * 4;
        uint32_t texture = 0;
        gl().GenTextures(1, &texture);
        gl().BindTexture(GL_TEXTURE_2D, texture);
        gl().CompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, static_cast<int32_t>(blocks.size()), blocks.data());
        std::vector<T> pixels(static_cast<size_t>(width) * height * 4);
        gl().PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, pixels.data());
        EXPECT_EQ(gl().GetError(), static_cast<uint32_t>(GL_NO_ERROR));
        gl().BindTexture(GL_TEXTURE_2D, 0);
        gl().DeleteTextures(1, &texture);
        return pixels;
    }
};

// 128 random bits whose low bits hold the given value of the given width.
void RandomBlock(std::mt19937_64& random, uint64_t lowValue, uint32_t lowBits, uint8_t* out)
{
    uint64_t words[2] = {random(), random()};
    words[0] = (words[0] & ~((uint64_t(1) << lowBits) - 1)) | lowValue;
    std::memcpy(out, words, 16);
}

// Mesa's floats, read back as floats and as halves, against the decoder's three outputs: the
// floats exactly, the halves bit for bit, and the RGBA32 store as the store rule (clamp to 0..1,
// NaN as 0, x 255 + 0.001, truncate) gives it from Mesa's floats. The reserved mode codes are
// among the blocks: Mesa makes them opaque black as well.
TEST_F(BPTCDecodingGpu, BC6HBlocksDecodeAsMesaDoesInEveryOutputFormat)
{
    if (Level().es)
        GTEST_SKIP() << "glGetTexImage is desktop OpenGL";
    // The 2-bit codes 0 and 1, then the 5-bit codes with the two-subset modes' 5 partition
    // bits at bit 77 set in turn, then the reserved codes.
    const uint32_t codes[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F, 0x13, 0x17, 0x1B, 0x1F};
    std::mt19937_64 random(24);
    std::vector<uint8_t> blocks;
    for (uint32_t code : codes)
        for (int serial = 0; serial < 64; ++serial)
        {
            uint8_t block[16];
            RandomBlock(random, code, code < 2 ? 2 : 5, block);
            if ((code & 3) != 3)
            {
                // Shape bits 77 to 81: bits 13 to 17 of the second word.
                uint64_t high;
                std::memcpy(&high, block + 8, 8);
                high = (high & ~(uint64_t(31) << 13)) | (uint64_t(serial % 32) << 13);
                std::memcpy(block + 8, &high, 8);
            }
            blocks.insert(blocks.end(), block, block + 16);
        }
    const std::vector<float> device = DecodeOnDevice<float>(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, blocks, GL_FLOAT);
    const std::vector<uint16_t> deviceHalves = DecodeOnDevice<uint16_t>(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, blocks, GL_HALF_FLOAT);
    ASSERT_FALSE(HasFailure());
    constexpr int width = kBlocksAcross * 4;
    const int32_t blocksDown = static_cast<int32_t>(blocks.size() / 16 / kBlocksAcross);
    const auto blockOf = [](size_t channel) {
        const size_t pixel = channel / 4;
        return (pixel / width / 4) * kBlocksAcross + (pixel % width) / 4;
    };

    std::vector<float> software(device.size());
    DecodeBC6HImage(kBlocksAcross, blocksDown, width, blocks.data(), reinterpret_cast<uint8_t*>(software.data()), kTexFormatRGBAFloat);
    std::vector<uint16_t> softwareHalves(device.size());
    DecodeBC6HImage(kBlocksAcross, blocksDown, width, blocks.data(), reinterpret_cast<uint8_t*>(softwareHalves.data()),
                    kTexFormatRGBAHalf);
    std::vector<uint8_t> softwareBytes(device.size());
    DecodeBC6HImage(kBlocksAcross, blocksDown, width, blocks.data(), softwareBytes.data(), kTexFormatRGBA32);

    int mismatches = 0;
    for (size_t i = 0; i < device.size() && mismatches < 10; ++i)
    {
        const float clamped = device[i] > 0.0f ? (device[i] < 1.0f ? device[i] : 1.0f) : 0.0f;
        const uint8_t expectedByte = static_cast<uint8_t>(clamped * 255.0f + 0.001f);
        if (std::memcmp(&device[i], &software[i], 4) == 0 && deviceHalves[i] == softwareHalves[i] && expectedByte == softwareBytes[i])
            continue;
        ADD_FAILURE() << "block " << blockOf(i) << " (mode code " << codes[blockOf(i) / 64] << ") channel " << i % 4 << ": Mesa "
                      << device[i] << " (half " << deviceHalves[i] << ", byte " << int(expectedByte) << "), decoder " << software[i]
                      << " (half " << softwareHalves[i] << ", byte " << int(softwareBytes[i]) << ")";
        ++mismatches;
    }
    // The reserved blocks must have come out opaque black on both sides, not merely alike.
    const size_t firstReserved = 14 * 64;
    for (size_t i = 0; i < device.size(); ++i)
        if (blockOf(i) >= firstReserved)
        {
            ASSERT_EQ(software[i], i % 4 == 3 ? 1.0f : 0.0f) << "channel " << i;
        }
}

TEST_F(BPTCDecodingGpu, BC7BlocksDecodeToMesasBytes)
{
    if (Level().es)
        GTEST_SKIP() << "glGetTexImage is desktop OpenGL";
    const uint32_t partitionBits[8] = {4, 6, 6, 6, 0, 0, 0, 6};
    std::mt19937_64 random(25);
    std::vector<uint8_t> blocks;
    for (uint32_t mode = 0; mode < 8; ++mode)
        for (uint32_t serial = 0; serial < 64; ++serial)
        {
            uint8_t block[16];
            const uint32_t partition = serial % (1u << partitionBits[mode]);
            RandomBlock(random, (uint64_t(1) << mode) | (uint64_t(partition) << (mode + 1)), mode + 1 + partitionBits[mode], block);
            blocks.insert(blocks.end(), block, block + 16);
        }
    // No mode bit in the first byte: the reserved mode, transparent black on both sides.
    for (uint32_t serial = 0; serial < 64; ++serial)
    {
        uint8_t block[16];
        RandomBlock(random, 0, 8, block);
        blocks.insert(blocks.end(), block, block + 16);
    }
    const std::vector<uint8_t> device = DecodeOnDevice<uint8_t>(GL_COMPRESSED_RGBA_BPTC_UNORM, blocks, GL_UNSIGNED_BYTE);
    ASSERT_FALSE(HasFailure());
    const int width = kBlocksAcross * 4;
    std::vector<uint8_t> software(device.size());
    DecodeBC7Image(kBlocksAcross, static_cast<int32_t>(blocks.size() / 16 / kBlocksAcross), width, blocks.data(), software.data());
    int mismatches = 0;
    for (size_t i = 0; i < device.size() && mismatches < 10; ++i)
        if (device[i] != software[i])
        {
            const size_t pixel = i / 4;
            const size_t block = (pixel / width / 4) * kBlocksAcross + (pixel % width) / 4;
            ADD_FAILURE() << "block " << block << " (mode " << block / 64 << ", 8 reserved) channel " << i % 4 << ": Mesa " << int(device[i])
                          << ", decoder " << int(software[i]);
            ++mismatches;
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
