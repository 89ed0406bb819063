// The streamed upload's jobs and the image extraction they use: crunch decoding of a cube into
// six faces, its failure, the mip a fallback image is built from, block decoding, crunched
// sources, and the edge repeated past a copied mip.
#include "Runtime/GraphicsAssets/Textures/AsyncUploadJobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/TextureDataView.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using AsyncUploadJobsTest = test::TextureTest;

// The project's crunch container (CrunchKit.h) with random DXT1 blocks: per level, per face.
std::vector<uint8_t> Dxt1Container(uint32_t size, uint32_t levels, uint32_t faces, std::vector<std::vector<uint8_t>>& levelZeroFaces)
{
    std::vector<uint8_t> file = {'M', 'X', 'C', 'K'};
    const uint32_t record[10] = {40, size, size, levels, faces, 8, 1, 0, 0, 0};
    file.insert(file.end(), reinterpret_cast<const uint8_t*>(record), reinterpret_cast<const uint8_t*>(record + 10));
    std::mt19937 random(size * 31 + faces);
    levelZeroFaces.assign(faces, {});
    for (uint32_t level = 0; level < levels; ++level)
    {
        const uint32_t side = std::max(1u, size >> level);
        const size_t bytes = ((side + 3) / 4) * ((side + 3) / 4) * 8;
        for (uint32_t face = 0; face < faces; ++face)
        {
            std::vector<uint8_t> blocks(bytes);
            for (uint8_t& byte : blocks)
                byte = static_cast<uint8_t>(random());
            file.insert(file.end(), blocks.begin(), blocks.end());
            if (level == 0)
                levelZeroFaces[face] = blocks;
        }
    }
    return file;
}

TextureDataView ViewOf(const std::vector<uint8_t>& bytes, int32_t width, int32_t height, TextureFormat format, int32_t mipCount,
                       int32_t imageCount = 1)
{
    TextureDataView view;
    view.data = bytes.data();
    view.imageSize = imageCount > 0 ? bytes.size() / static_cast<size_t>(imageCount) : bytes.size();
    view.width = width;
    view.height = height;
    view.imageCount = imageCount;
    view.format = format;
    view.mipCount = mipCount;
    return view;
}

TEST(AsyncUploadJobs, MipLevelForSizeComesFromTheFloorLogarithms)
{
    struct Case
    {
        int32_t width, height, targetWidth, targetHeight;
        int32_t expected;
    };
    for (const Case& c : {Case{256, 64, 64, 64, 2}, Case{64, 64, 256, 256, 0}, Case{300, 200, 64, 64, 2}, Case{1, 1, 1, 1, 0},
                          Case{100, 100, 64, 64, 0}, Case{64, 256, 64, 64, 2}})
        EXPECT_EQ(GetMipLevelForSize(c.width, c.height, c.targetWidth, c.targetHeight), c.expected)
            << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight;
}

// The source mip of a fallback image is never larger than the mip it fills: a side that is not a
// power of two goes one level further than the logarithms say, within the chain.
TEST(AsyncUploadJobs, TheSourceMipOfAFallbackImageFitsItsTarget)
{
    struct Case
    {
        int32_t width, height, mipCount, targetWidth, targetHeight;
        int32_t expected;
    };
    for (const Case& c : {Case{300, 200, 9, 64, 64, 3}, Case{100, 100, 7, 128, 128, 0}, Case{100, 100, 7, 64, 64, 1}, Case{100, 100, 7, 2, 2, 6},
                          Case{100, 100, 3, 2, 2, 2}, Case{256, 64, 9, 64, 64, 2}, Case{6, 6, 3, 8, 8, 0}})
        EXPECT_EQ(ChooseSourceMipForSize(c.width, c.height, c.mipCount, c.targetWidth, c.targetHeight), c.expected)
            << c.width << "x" << c.height << " (" << c.mipCount << " mips) to " << c.targetWidth << "x" << c.targetHeight;
}

// A DXT1-crunched cube of 64 x 64 with 7 mips decodes into six faces: the format becomes DXT1, the
// face size is a sixth of the decoded size, and each face starts with its own blocks.
TEST(AsyncUploadJobs, TheCrunchJobDecodesACubeIntoSixFaces)
{
    std::vector<std::vector<uint8_t>> faces;
    const std::vector<uint8_t> container = Dxt1Container(64, 7, 6, faces);
    std::vector<uint8_t> readBuffer = container;
    AsyncUploadCommand command;
    command.readBuffer = readBuffer.data();
    command.imageSize = container.size();
    command.format = kTexFormatDXT1Crunched;
    command.uploadWidth = command.uploadHeight = 64;
    command.SetSamplerField(kAsyncUploadMipCount, 7);
    command.SetSamplerField(kAsyncUploadDimension, kTexDimCube);
    DoDeCruncherJob(command);
    ASSERT_NE(command.decodedData, nullptr);
    EXPECT_EQ(command.format, kTexFormatDXT1);
    const uint64_t faceBytes = CalculateImageSizeWithMips(64, 64, kTexFormatDXT1, 7);
    EXPECT_EQ(command.imageSize, 6 * faceBytes);
    EXPECT_EQ(command.faceSize, command.imageSize / 6);
    for (uint64_t face = 0; face < 6; ++face)
        EXPECT_EQ(std::memcmp(command.decodedData + face * faceBytes, faces[face].data(), faces[face].size()), 0) << face;
    EXPECT_EQ(command.readBuffer, readBuffer.data()) << "the read data stays where it was";
    MORIX_FREE(kMemTempJobAlloc, command.decodedData);
}

// Data that does not decrunch: the job says so and the command keeps what it had, for the upload
// to decode (and report) itself.
TEST(AsyncUploadJobs, AFailedCrunchJobLeavesTheCommandAsItWas)
{
    std::vector<uint8_t> garbage(200, 0x5A);
    AsyncUploadCommand command;
    command.readBuffer = garbage.data();
    command.imageSize = garbage.size();
    command.format = kTexFormatDXT5Crunched;
    command.uploadWidth = command.uploadHeight = 16;
    command.SetSamplerField(kAsyncUploadMipCount, 1);
    command.SetSamplerField(kAsyncUploadDimension, kTexDim2D);
    test::LogCapture log;
    DoDeCruncherJob(command);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages().back(), "DoDeCruncherJob failed.");
    EXPECT_EQ(command.decodedData, nullptr);
    EXPECT_EQ(command.format, kTexFormatDXT5Crunched);
    EXPECT_EQ(command.imageSize, 200u);
}

// A DXT5 block of opaque red (colour endpoints 0xF800, alpha endpoints 255, every index 0),
// written out by hand, extracts as red RGBA32 texels.
TEST_F(AsyncUploadJobsTest, ABlockCompressedSourceIsDecodedBeforeTheBlit)
{
    const std::vector<uint8_t> block = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    ImageBuffer destination;
    destination.Allocate(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(TextureDataView::ExtractImage(ViewOf(block, 4, 4, kTexFormatDXT5, 1), destination, kBlitModeCopy, false, 0));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(test::TexelAt(destination.GetData(), 4, x, y), (test::Texel{255, 0, 0, 255})) << x << "," << y;
    destination.Free();

    // A crunched source is decrunched first: the container of one 8 x 8 level of red DXT1 blocks.
    std::vector<uint8_t> container = {'M', 'X', 'C', 'K'};
    const uint32_t record[10] = {40, 8, 8, 1, 1, 8, 1, 0, 0, 0};
    container.insert(container.end(), reinterpret_cast<const uint8_t*>(record), reinterpret_cast<const uint8_t*>(record + 10));
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        container.insert(container.end(), red, red + 8);
    destination.Allocate(8, 8, kTexFormatRGBA32);
    ASSERT_TRUE(TextureDataView::ExtractImage(ViewOf(container, 8, 8, kTexFormatDXT1Crunched, 1), destination, kBlitModeCopy, false, 0));
    EXPECT_EQ(test::TexelAt(destination.GetData(), 8, 7, 7), (test::Texel{255, 0, 0, 255}));
    destination.Free();

    std::vector<uint8_t> garbage(64, 0x11);
    destination.Allocate(8, 8, kTexFormatRGBA32);
    test::LogCapture log;
    EXPECT_FALSE(TextureDataView::ExtractImage(ViewOf(garbage, 8, 8, kTexFormatDXT1Crunched, 1), destination, kBlitModeCopy, false, 0));
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages().back(), "Decrunching failed.");
    destination.Free();
}

// With blit mode 0 the source mip goes into the top-left corner unscaled and its last column and
// row repeat out to the destination's edges; choosing by size takes the mip that fits.
TEST_F(AsyncUploadJobsTest, ACopiedMipRepeatsItsEdgeToTheDestinationsBorder)
{
    // 6 x 6 with its 3 x 3 and 1 x 1 mips, every texel (x, y, mip, 255).
    const uint64_t bytes = CalculateImageSizeWithMips(6, 6, kTexFormatRGBA32, 3);
    std::vector<uint8_t> texels(bytes);
    uint64_t offset = 0;
    for (int32_t mip = 0; mip < 3; ++mip)
    {
        const int32_t side = std::max(1, 6 >> mip);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
            {
                uint8_t* texel = texels.data() + offset + (static_cast<uint64_t>(y) * side + x) * 4;
                texel[0] = static_cast<uint8_t>(x);
                texel[1] = static_cast<uint8_t>(y);
                texel[2] = static_cast<uint8_t>(mip);
                texel[3] = 255;
            }
        offset += static_cast<uint64_t>(side) * side * 4;
    }
    ImageBuffer destination;
    destination.Allocate(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(TextureDataView::ExtractImage(ViewOf(texels, 6, 6, kTexFormatRGBA32, 3), destination, kBlitModeCopy, true, 0));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            const test::Texel expected{static_cast<uint8_t>(std::min(x, 2)), static_cast<uint8_t>(std::min(y, 2)), 1, 255};
            EXPECT_EQ(test::TexelAt(destination.GetData(), 4, x, y), expected) << x << "," << y;
        }
    // An image index the view does not hold extracts nothing.
    EXPECT_FALSE(TextureDataView::ExtractImage(ViewOf(texels, 6, 6, kTexFormatRGBA32, 3), destination, kBlitModeCopy, true, 1));
    destination.Free();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
