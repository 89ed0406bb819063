/*
 * Runs image copies, blits, clears, resolves, mip generation and read-backs on a Vulkan device and
 * checks them in two ways: the command log shows which barriers and transfers were recorded, and
 * the pixels read back show what arrived. A test records through Begin, submits with
 * SubmitRecorded and then calls ReadBack, which resets and begins the same recorder again, so
 * earlier work must be submitted by then.
 */
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr VkExtent3D k64 = {64, 64, 1};
constexpr VkImageUsageFlags kTransfer = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

// Red takes the lowest byte, which matches the memory order of R8G8B8A8 on a little-endian host.
// Each argument must stay below 256, or it spills into the next channel: Rgba(255, 128, 0, 64) is
// 0x400080FF.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Distinct values per texel: red and green from the coordinates, blue from both.
std::vector<uint32_t> Gradient(uint32_t size)
{
    // Sizes up to 64 keep red and green within a byte, since 63 x 4 = 252; a size of 65 would
    // reach 256 and disturb the next channel.
    std::vector<uint32_t> pixels(size * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            pixels[y * size + x] = Rgba(x * 4, y * 4, (x * 7 + y * 13) & 0xFF, 255);
    return pixels;
}

class ImageTransfersTest : public test::ImageTest
{
protected:
    VKImage* Texture(VkFormat format, uint32_t mips = 1, VkExtent3D extent = k64)
    {
        return Keep(m_Images->CreateTextureImage(kImageDimension2D, 1, extent, format, static_cast<int32_t>(mips), kTransfer, 1,
                                                 VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED));
    }
    // The image in the shader-read layout with nothing in it yet.
    void ToShaderRead(VKCommandBuffer& recorder, VKImage& image)
    {
        // A fresh image starts in the undefined layout. Giving it its resting layout first makes
        // the barriers of the tested call start and end in layout 5, as the expected lines say.
        TransitionImage(recorder, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    }
    static size_t CountLines(const std::string& prefix)
    {
        size_t count = 0;
        for (const std::string& line : test::CommandLog::Lines())
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F(ImageTransfersTest, ACopyBetweenShaderReadImagesEntersAndLeavesAroundItAndMovesTheTexels)
{
    test::CommandLog log;
    VKImage* source = Texture(VK_FORMAT_R8G8B8A8_UNORM);
    VKImage* destination = Texture(VK_FORMAT_R8G8B8A8_UNORM);
    // The labels S, D and P stand in the logged lines for handles that differ from run to run.
    test::CommandLog::Name(source->GetImage(), "S");
    test::CommandLog::Name(destination->GetImage(), "D");
    const std::vector<uint32_t> pixels = Gradient(64);
    VKCommandBuffer& recorder = Begin();
    test::CommandLog::Name(recorder.GetCommandBuffer(), "P");
    Upload(recorder, *source, pixels);
    ToShaderRead(recorder, *destination);
    {
        // Drops what the upload and the layout change logged, so the expected list holds the
        // commands of the copy alone.
        test::CommandLog::Lines().clear();
        CopyImageRegion(recorder, *source, 0, 0, {8, 16, 0}, {32, 16, 1}, *destination, 0, 0, {4, 2, 0});
        // Layout 5 is shader-read, 6 transfer source, 7 transfer destination; access 0x20 is a
        // shader read, 0x800 a transfer read, 0x1000 a transfer write. Stage 0x8000 is all
        // graphics and 0x1000 transfer. The destination returns first, then the source, the
        // reverse of how they entered.
        const std::vector<std::string> expected = {
            "vkCmdPipelineBarrier P src=0x8000 dst=0x1000 flags=0x0 memory=0 buffers=0 images=1 S(5->6 0x20->0x800)",
            "vkCmdPipelineBarrier P src=0x8000 dst=0x1000 flags=0x0 memory=0 buffers=0 images=1 D(5->7 0x20->0x1000)",
            "vkCmdCopyImage P S 6 D 7 (mip0/0+1 32x16)",
            "vkCmdPipelineBarrier P src=0x1000 dst=0x8000 flags=0x0 memory=0 buffers=0 images=1 D(7->5 0x1000->0x20)",
            "vkCmdPipelineBarrier P src=0x1000 dst=0x8000 flags=0x0 memory=0 buffers=0 images=1 S(6->5 0x800->0x20)",
        };
        EXPECT_EQ(test::CommandLog::Lines(), expected);
    }
    EXPECT_EQ(source->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(destination->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(source->GetAccess(), 0x20u);
    EXPECT_EQ(destination->GetAccess(), 0x20u);
    SubmitRecorded();
    // Texel (0, 0) of the region comes from source index 16 x 64 + 8 = 1032 and lands at 2 x 64 +
    // 4 = 132. The rest of the destination was never written, so only the region is compared.
    const std::vector<uint32_t> copied = ReadBack(*destination);
    ASSERT_EQ(copied.size(), 64u * 64u);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(copied[(y + 2) * 64 + x + 4], pixels[(y + 16) * 64 + x + 8]) << x << "," << y;
}

TEST_F(ImageTransfersTest, ClearCoversEveryMipAndReadsBackAsCleared)
{
    VKImage* image = Texture(VK_FORMAT_R8G8B8A8_UNORM, 3);
    VKCommandBuffer& recorder = Begin();
    ToShaderRead(recorder, *image);
    VkClearColorValue color = {};
    color.float32[0] = 1.0f;
    color.float32[1] = 0.5f;
    color.float32[2] = 0.0f;
    color.float32[3] = 0.25f;
    image->ClearColor(recorder, color);
    SubmitRecorded();
    // Unorm conversion rounds to nearest: 0.5 -> 128 (127.5 rounded), 0.25 -> 64.
    const std::vector<uint32_t> cleared = ReadBack(*image);
    ASSERT_FALSE(cleared.empty());
    for (uint32_t word : cleared)
        ASSERT_EQ(word, Rgba(255, 128, 0, 64));
}

TEST_F(ImageTransfersTest, NearestBlitIntoBGRASwapsTheChannelsOfEveryMip)
{
    test::CommandLog log;
    VKImage* source = Texture(VK_FORMAT_R8G8B8A8_UNORM, 2);
    VKImage* destination = Texture(VK_FORMAT_B8G8R8A8_UNORM, 2);
    test::CommandLog::Name(source->GetImage(), "S");
    test::CommandLog::Name(destination->GetImage(), "D");
    const std::vector<uint32_t> pixels = Gradient(64);
    VKCommandBuffer& recorder = Begin();
    test::CommandLog::Name(recorder.GetCommandBuffer(), "P");
    Upload(recorder, *source, pixels);
    ToShaderRead(recorder, *destination);
    test::CommandLog::Lines().clear();
    EXPECT_TRUE(CopyOrBlitImage(recorder, *source, *destination));
    // Both mips go in one blit command with two regions, and the four barriers are each image's
    // way in and out.
    ASSERT_EQ(CountLines("vkCmdBlitImage"), 1u);
    EXPECT_EQ(CountLines("vkCmdPipelineBarrier"), 4u);
    for (const std::string& line : test::CommandLog::Lines())
        if (line.rfind("vkCmdBlitImage", 0) == 0)
        {
            // filter=0 is nearest, so with equal extents a texel is converted but not mixed with
            // its neighbours.
            EXPECT_EQ(line, "vkCmdBlitImage P S 6 D 7 filter=0 (mip0/0+1->mip0/0+1 64x64) (mip1/0+1->mip1/0+1 32x32)");
        }
    SubmitRecorded();
    const std::vector<uint32_t> blitted = ReadBack(*destination);
    ASSERT_EQ(blitted.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const uint32_t p = pixels[i];
        // Green and alpha stay; red and blue trade places. Pixel 1 is 0xFF070004 (red 4, blue 7)
        // and is read back as 0xFF040007.
        const uint32_t swapped = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
        ASSERT_EQ(blitted[i], swapped) << i;
    }
}

TEST_F(ImageTransfersTest, CopyOrBlitRefusesDepthAndRecordsNothing)
{
    VKImage* color = Texture(VK_FORMAT_R8G8B8A8_UNORM);
    VKImage* depth = Keep(m_Images->CreateTextureImage(kImageDimension2D, 1, k64, VK_FORMAT_D16_UNORM, 1, kTransfer, 1,
                                                       VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED));
    VKCommandBuffer& recorder = Begin();
    test::CommandLog log;
    EXPECT_FALSE(CopyOrBlitImage(recorder, *color, *depth));
    EXPECT_FALSE(CopyOrBlitImageRegion(recorder, *depth, 0, 0, {0, 0, 0}, {8, 8, 1}, *color, 0, 0, {0, 0, 0}));
    EXPECT_TRUE(test::CommandLog::Lines().empty());
    // The recording gained nothing from the refused calls but is still ended and submitted, which
    // shows they left the recorder usable.
    SubmitRecorded();
}

TEST_F(ImageTransfersTest, FourSampleResolveGivesTheClearedColour)
{
    VKImage* target = Texture(VK_FORMAT_R8G8B8A8_UNORM);
    VKImage* multisampled = Keep(m_Images->CreateMultisampledImage(*target, 4, 0));
    ASSERT_TRUE(multisampled->GetMemory().IsValid());
    EXPECT_EQ(multisampled->GetSamples(), 4);
    // 0x13 is transfer source, transfer destination and colour attachment: clear and resolve are
    // transfers, and rendering needs the attachment bit.
    EXPECT_EQ(multisampled->GetUsage(), 0x13u);
    VKCommandBuffer& recorder = Begin();
    ToShaderRead(recorder, *target);
    TransitionImage(recorder, *multisampled, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    VkClearColorValue color = {};
    color.float32[0] = 0.0f;
    color.float32[1] = 1.0f;
    color.float32[2] = 0.2f;
    color.float32[3] = 1.0f;
    multisampled->ClearColor(recorder, color);
    // Every sample holds the clear colour, so their average is that colour and no tolerance is
    // needed.
    ResolveImageMip(recorder, *multisampled, *target, 0, 0);
    SubmitRecorded();
    const std::vector<uint32_t> resolved = ReadBack(*target);
    ASSERT_FALSE(resolved.empty());
    // 0.2 x 255 = 51.
    for (uint32_t word : resolved)
        ASSERT_EQ(word, Rgba(0, 255, 51, 255));
}

TEST_F(ImageTransfersTest, GenerateMipmapsBoxFiltersACheckerboard)
{
    test::CommandLog log;
    VKImage* image = Texture(VK_FORMAT_R8G8B8A8_UNORM, 4);
    test::CommandLog::Name(image->GetImage(), "I");
    // 2 x 2 checks: the first mip keeps them, later mips average to grey.
    std::vector<uint32_t> pixels(64 * 64);
    // Each check is as wide as the 2 x 2 box, so mip 1 is a checkerboard of single texels, 0 or
    // 255, and a mip 2 texel averages two of each to 127.5.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            pixels[y * 64 + x] = ((x / 2 + y / 2) % 2) != 0 ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 255);
    VKCommandBuffer& recorder = Begin();
    test::CommandLog::Name(recorder.GetCommandBuffer(), "P");
    Upload(recorder, *image, pixels);
    {
        test::CommandLog::Lines().clear();
        GenerateMipmaps(recorder, *image, 0);
        EXPECT_EQ(CountLines("vkCmdBlitImage"), 3u);
        // Into the general layout, one after each blit, and back.
        EXPECT_EQ(CountLines("vkCmdPipelineBarrier"), 5u);
        ASSERT_EQ(test::CommandLog::Lines().size(), 8u);
        EXPECT_EQ(test::CommandLog::Lines()[2],
                  "vkCmdPipelineBarrier P src=0x9000 dst=0x9000 flags=0x0 memory=0 buffers=0 images=1 I(1->1 0x19e0->0x19e0)");
    }
    EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Mip 1 (32 x 32) read back through a copy of it into mip 0 of a 32 x 32 image.
    VKImage* mip1 = Texture(VK_FORMAT_R8G8B8A8_UNORM, 1, {32, 32, 1});
    VKImage* mip2 = Texture(VK_FORMAT_R8G8B8A8_UNORM, 1, {16, 16, 1});
    ToShaderRead(recorder, *mip1);
    ToShaderRead(recorder, *mip2);
    CopyImageRegion(recorder, *image, 0, 1, {0, 0, 0}, {32, 32, 1}, *mip1, 0, 0, {0, 0, 0});
    CopyImageRegion(recorder, *image, 0, 2, {0, 0, 0}, {16, 16, 1}, *mip2, 0, 0, {0, 0, 0});
    SubmitRecorded();
    // The reference: each mip the 2 x 2 box average of the one above, from the checkerboard.
    std::vector<double> level(64 * 64);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = (pixels[i] & 0xFF) / 255.0;
    uint32_t size = 64;
    // level holds the mip above and size its width; both move down one mip at the end of each
    // pass, so mip1 has to come before mip2.
    for (VKImage* mip : {mip1, mip2})
    {
        const uint32_t half = size / 2;
        std::vector<double> next(half * half);
        for (uint32_t y = 0; y < half; ++y)
            for (uint32_t x = 0; x < half; ++x)
                next[y * half + x] = (level[2 * y * size + 2 * x] + level[2 * y * size + 2 * x + 1] + level[(2 * y + 1) * size + 2 * x] +
                                      level[(2 * y + 1) * size + 2 * x + 1]) /
                                     4.0;
        const std::vector<uint32_t> read = ReadBack(*mip);
        ASSERT_EQ(read.size(), next.size());
        for (size_t i = 0; i < next.size(); ++i)
        {
            // A value of 127.5 may be stored as 127 or 128; the tolerance of 1 accepts either. Red
            // stands for the other colours, as the checks are grey.
            const double expected = next[i] * 255.0;
            ASSERT_NEAR(double(read[i] & 0xFF), expected, 1.0) << "mip of " << half << " at " << i;
            ASSERT_EQ(read[i] >> 24, 255u);
        }
        level = next;
        size = half;
    }
}

TEST_F(ImageTransfersTest, ReadBackBuffersHoldWholeBlocksOfTheRegion)
{
    VKImage* image = Texture(VK_FORMAT_R8G8B8A8_UNORM);
    VKCommandBuffer& recorder = Begin();
    ToShaderRead(recorder, *image);
    VulkanBuffer* buffer = ReadbackImageRegion(recorder, *image, Manager(), {3, 4, 0}, {10, 10, 1});
    ASSERT_NE(buffer, nullptr);
    // 10 x 10 texels of 4 bytes, packed without row padding.
    EXPECT_EQ(buffer->GetSize(), 400u);
    // The buffer's last use is this recording's frame value, which ties it to the copy that is
    // still to be submitted.
    EXPECT_EQ(*buffer->GetLastUse(), recorder.GetFrameValue());
    EXPECT_NE(buffer->GetPropertyFlags() & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0u);
    SubmitRecorded();
    buffer->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
