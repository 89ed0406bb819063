/*
 * Creates textures from source bytes and compares what the device stores, mip by mip, with the
 * bytes or decoded pixels expected. Create records the upload and submits it; ReadMip then copies
 * one mip of one layer into a host buffer in a recording of its own. Two helper structs watch the
 * function table to see the copies and barriers an upload records, and WithoutFormats hides
 * formats so that the fallbacks to uncompressed ones run. Both kinds of helper must be alive
 * before Create is called and act only until they are destroyed.
 */
#include "Runtime/GfxBackends/vulkan/Images/TextureImages.h"

#include <gtest/gtest.h>

#include <squish.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    // A fixed seed gives the same bytes on every run and platform, as the standard fixes the
    // mt19937 sequence; the cast keeps the low 8 bits of each number.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// The regions each vkCmdCopyBufferToImage was given while it lives.
struct BufferToImageCopies
{
    // Static because the replacing lambda goes into a table of plain function pointers and cannot
    // capture this; hence only one instance may live at a time.
    static inline std::vector<VkBufferImageCopy> regions;
    static inline int calls = 0;
    static inline PFN_vkCmdCopyBufferToImage real = nullptr;
    BufferToImageCopies()
        : entry(g_Vulkan.vkCmdCopyBufferToImage, [](VkCommandBuffer commandBuffer, VkBuffer buffer, VkImage image, VkImageLayout layout,
                                                    uint32_t count, const VkBufferImageCopy* copies) {
            ++calls;
            regions.insert(regions.end(), copies, copies + count);
            real(commandBuffer, buffer, image, layout, count, copies);
        })
    {
        // The override is in place before this body runs, so no copy may be recorded until real is
        // set. Clearing drops what an earlier instance collected.
        regions.clear();
        calls = 0;
        real = entry.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkCmdCopyBufferToImage> entry;
};

// The destination stages of each image barrier into the shader-read layout while it lives.
struct ShaderReadBarriers
{
    // One entry per image barrier, not per call: a call with two such images pushes its
    // destination stages twice.
    static inline std::vector<VkPipelineStageFlags> stages;
    static inline PFN_vkCmdPipelineBarrier real = nullptr;
    ShaderReadBarriers()
        : entry(g_Vulkan.vkCmdPipelineBarrier,
                [](VkCommandBuffer commandBuffer, VkPipelineStageFlags source, VkPipelineStageFlags destination, VkDependencyFlags flags,
                   uint32_t memoryCount, const VkMemoryBarrier* memory, uint32_t bufferCount, const VkBufferMemoryBarrier* buffers,
                   uint32_t imageCount, const VkImageMemoryBarrier* images) {
                    for (uint32_t i = 0; i < imageCount; ++i)
                        if (images[i].newLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
                            stages.push_back(destination);
                    real(commandBuffer, source, destination, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
                })
    {
        stages.clear();
        real = entry.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkCmdPipelineBarrier> entry;
};

class TextureImagesTest : public test::ImageTest
{
protected:
    VKImage* Create(int32_t format, VkExtent3D extent, int32_t mips, const void* pixels, uint64_t size, int32_t layers = 1,
                    int32_t colorSpace = 0, ImageDimension dimension = kImageDimension2D)
    {
        SourceImageData data;
        data.pixels = pixels;
        data.byteSize = size;
        data.count = layers;
        VKCommandBuffer& recorder = Begin();
        // A refused texture is null, which Keep passes on without storing. The recording is
        // submitted either way, so each Create leaves the recorder ended.
        VKImage* image = Keep(m_Images->CreateTexture(recorder, dimension, data, extent, format, colorSpace, mips, 0, 1));
        SubmitRecorded();
        return image;
    }
    // The raw bytes of one mip of one layer, copied out of the image as it is stored.
    std::vector<uint8_t> ReadMip(VKImage& image, uint32_t mip, uint32_t layer = 0)
    {
        const VkExtent3D extent = image.GetMipExtent(mip);
        // Counts whole blocks: a 2 x 2 mip of BC1 still takes one block of 8 bytes, while 8 x 4
        // texels of RGBA8 take 128.
        const uint64_t size = GetRegionByteSize(extent, image.GetViewFormat());
        HostBuffer buffer = MakeBuffer(size);
        VKCommandBuffer& recorder = Begin();
        {
            // Its end records the way back to the image's former layout, so the scope must close
            // before SubmitRecorded ends the recording.
            ScopedImageLayout layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy region = {};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, layer, 1};
            region.imageExtent = extent;
            recorder.CopyImageToBuffer(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &region);
            // Makes the copy's writes visible to the host. Waiting for the queue alone does not
            // promise that, and the mapped bytes could be stale.
            VkMemoryBarrier host = {};
            host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            g_Vulkan.vkCmdPipelineBarrier(recorder.GetCommandBuffer(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1,
                                          &host, 0, nullptr, 0, nullptr);
        }
        SubmitRecorded();
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer.memory.mapped);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
};

TEST_F(TextureImagesTest, RGBA32MipsHoldTheirBytesInTheColourSpacesFormat)
{
    // 8 x 4, then 4 x 2: 128 + 32 bytes.
    const std::vector<uint8_t> source = RandomBytes(160, 1);
    struct Case
    {
        int32_t colorSpace;
        VkFormat expected;
    };
    for (const Case& c : {Case{0, VK_FORMAT_R8G8B8A8_UNORM}, Case{1, VK_FORMAT_R8G8B8A8_SRGB}})
    {
        BufferToImageCopies copies;
        VKImage* image = Create(kTexFormatRGBA32, {8, 4, 1}, 2, source.data(), source.size(), 1, c.colorSpace);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetViewFormat(), c.expected);
        EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // 7 is transfer source, transfer destination and sampled, which reading back, copying in
        // and sampling need.
        EXPECT_EQ(image->GetUsage() & 7u, 7u);
        EXPECT_EQ(copies.calls, 1) << "one copy for every mip";
        ASSERT_EQ(copies.regions.size(), 2u);
        EXPECT_EQ(copies.regions[1].bufferOffset, 128u);
        // The colour space changes the format alone; a buffer copy converts nothing, so the bytes
        // are the same in both cases.
        EXPECT_EQ(ReadMip(*image, 0), std::vector<uint8_t>(source.begin(), source.begin() + 128));
        EXPECT_EQ(ReadMip(*image, 1), std::vector<uint8_t>(source.begin() + 128, source.end()));
    }
}

// The upload's copy is made visible to every shader stage that may sample the texture: a
// fragment or compute shader's read after a barrier that names only the vertex stage is a
// read-after-write hazard.
TEST_F(TextureImagesTest, TheUploadReachesEveryShaderStageThatSamplesIt)
{
    const std::vector<uint8_t> source = RandomBytes(64, 3);
    ShaderReadBarriers barriers;
    ASSERT_NE(Create(kTexFormatRGBA32, {4, 4, 1}, 1, source.data(), source.size()), nullptr);
    ASSERT_EQ(barriers.stages.size(), 1u);
    // A stage is covered by its own bit, by all commands, or (a graphics stage) by all graphics.
    const VkPipelineStageFlags mask = barriers.stages[0];
    // An all-graphics mask of 0x8000 covers the vertex and fragment stages but not compute; all
    // commands, 0x10000, covers the three.
    const auto covers = [mask](VkPipelineStageFlags stage, bool graphics) {
        return (mask & (stage | VK_PIPELINE_STAGE_ALL_COMMANDS_BIT)) != 0 || (graphics && (mask & VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT) != 0);
    };
    EXPECT_TRUE(covers(VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, true)) << std::hex << mask;
    EXPECT_TRUE(covers(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, true)) << std::hex << mask;
    EXPECT_TRUE(covers(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, false)) << std::hex << mask;
}

TEST_F(TextureImagesTest, AFormatWithoutAnSRGBReadingStaysLinear)
{
    const std::vector<uint8_t> source = RandomBytes(16, 2);
    // The last argument asks for colour space 1; a single alpha channel is still stored as R8
    // unorm, byte for byte.
    VKImage* image = Create(kTexFormatAlpha8, {4, 4, 1}, 1, source.data(), source.size(), 1, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetViewFormat(), VK_FORMAT_R8_UNORM);
    EXPECT_EQ(ReadMip(*image, 0), source);
}

TEST_F(TextureImagesTest, BC1MipsBelowOneBlockKeepTheirBlocks)
{
    // 16, 8, 4, 2 and 1 pixels across: 16, 4, 1, 1 and 1 blocks of 8 bytes.
    const size_t mipBytes[] = {128, 32, 8, 8, 8};
    const std::vector<uint8_t> source = RandomBytes(184, 3);
    BufferToImageCopies copies;
    VKImage* image = Create(kTexFormatDXT1, {16, 16, 1}, 5, source.data(), source.size());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetViewFormat(), VK_FORMAT_BC1_RGB_UNORM_BLOCK) << "lavapipe samples BC1";
    ASSERT_EQ(copies.regions.size(), 5u);
    // The mips lie end to end, at 0, 128, 160, 168 and 176. The copy names the true extent, 2 for
    // mip 3, and Vulkan accepts less than a block there because the region ends at the mip's edge.
    size_t offset = 0;
    for (uint32_t mip = 0; mip < 5; ++mip)
    {
        EXPECT_EQ(copies.regions[mip].imageExtent.width, std::max(16u >> mip, 1u)) << "the mip's true extent";
        EXPECT_EQ(copies.regions[mip].bufferOffset, offset);
        EXPECT_EQ(ReadMip(*image, mip),
                  std::vector<uint8_t>(source.begin() + std::ptrdiff_t(offset), source.begin() + std::ptrdiff_t(offset + mipBytes[mip])))
            << "mip " << mip;
        offset += mipBytes[mip];
    }

    // A copy of the image holds the same blocks.
    VKCommandBuffer& recorder = Begin();
    VKImage* copy = Keep(m_Images->DuplicateTextureImage(recorder, *image, kImageDimension2D, kTexFormatDXT1, 0));
    ASSERT_NE(copy, nullptr);
    // The duplicate gets its shader-read layout here, behind the transfer that filled it; the
    // source is put back by the duplication itself.
    TransitionImage(recorder, *copy, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    SubmitRecorded();
    EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << "the source returns to its layout";
    EXPECT_EQ(copy->GetMips(), 5);
    EXPECT_EQ(ReadMip(*copy, 0), ReadMip(*image, 0));
    EXPECT_EQ(ReadMip(*copy, 4), ReadMip(*image, 4));
}

TEST_F(TextureImagesTest, ACubeStagesEveryFaceAndMipInOneCopyAtBlockAlignedOffsets)
{
    // Six faces of 16 x 16, 8 x 8 and 4 x 4: 128 + 32 + 8 bytes each.
    const std::vector<uint8_t> source = RandomBytes(6 * 168, 4);
    BufferToImageCopies copies;
    VKImage* image = Create(kTexFormatDXT1, {16, 16, 1}, 3, source.data(), source.size(), 6, 0, kImageDimensionCube);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(copies.calls, 1);
    ASSERT_EQ(copies.regions.size(), 18u);
    for (size_t i = 0; i < copies.regions.size(); ++i)
    {
        const VkBufferImageCopy& region = copies.regions[i];
        // Vulkan wants the buffer offset of a BC1 copy on a multiple of its 8-byte block.
        EXPECT_EQ(region.bufferOffset % 8, 0u);
        // Regions run face by face, with the mips inside a face: region 7 is face 2, mip 1.
        EXPECT_EQ(region.imageSubresource.baseArrayLayer, i / 3);
        EXPECT_EQ(region.imageSubresource.mipLevel, i % 3);
        EXPECT_GE(region.imageExtent.width, 4u);
    }
    EXPECT_EQ(ReadMip(*image, 2, 5), std::vector<uint8_t>(source.end() - 8, source.end())) << "face 5, mip 2 is the last block";
    EXPECT_EQ(ReadMip(*image, 0, 3), std::vector<uint8_t>(source.begin() + 3 * 168, source.begin() + 3 * 168 + 128));
}

TEST_F(TextureImagesTest, DXT5OnADeviceWithoutBC3IsDecompressedAsLibsquishDecodesIt)
{
    const test::WithoutFormats noBC3({VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK});
    // 8 x 8, 4 x 4, 2 x 2 and 1 x 1: 4 blocks, then one block each.
    std::vector<uint8_t> source = RandomBytes(64 + 16 * 3, 5);
    // Colour endpoints in four-colour order (the first the larger): the engine's decoder reads
    // the other order of DXT5 colours as DXT1's three-colour mode, libsquish as four colours.
    for (size_t block = 0; block < source.size(); block += 16)
    {
        // A block has 8 bytes of alpha, then two 16-bit colours with the low byte first, so bytes
        // 9 and 11 hold their top bits. The first colour becomes at least 0x8000 and the second at
        // most 0x7FFF.
        source[block + 9] |= 0x80;
        source[block + 11] &= 0x7F;
    }
    VKImage* image = Create(kTexFormatDXT5, {8, 8, 1}, 4, source.data(), source.size());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetViewFormat(), VK_FORMAT_R8G8B8A8_UNORM);
    struct Mip
    {
        uint32_t mip;
        int size;
        size_t offset;
    };
    // The offsets follow from 16 bytes a block: 4 x 16 = 64 for mip 0, then 16 for each later mip,
    // even the 1 x 1 one.
    for (const Mip& m : {Mip{0, 8, 0}, Mip{1, 4, 64}, Mip{2, 2, 80}, Mip{3, 1, 96}})
    {
        std::vector<uint8_t> expected(size_t(m.size) * m.size * 4);
        // For the 2 x 2 and 1 x 1 mips libsquish writes only the texels inside the image, out of a
        // whole 4 x 4 block.
        squish::DecompressImage(expected.data(), m.size, m.size, source.data() + m.offset, squish::kDxt5);
        const std::vector<uint8_t> shown = ReadMip(*image, m.mip);
        ASSERT_EQ(shown.size(), expected.size());
        int largest = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            largest = std::max(largest, std::abs(int(shown[i]) - int(expected[i])));
        // The decoders may round the interpolated colours differently: at most 1 of 255.
        EXPECT_LE(largest, 1) << "mip " << m.mip;
    }
}

TEST_F(TextureImagesTest, RGB24OnADeviceWithoutRGB8BecomesRGBA32)
{
    const test::WithoutFormats noRGB8({VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8_SRGB});
    const std::vector<uint8_t> source = RandomBytes(4 * 2 * 3, 6);
    VKImage* image = Create(kTexFormatRGB24, {4, 2, 1}, 1, source.data(), source.size());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetViewFormat(), VK_FORMAT_R8G8B8A8_UNORM);
    std::vector<uint8_t> expected;
    // Three bytes become four with an opaque alpha: 24 bytes of source give 32.
    for (size_t i = 0; i < source.size(); i += 3)
        expected.insert(expected.end(), {source[i], source[i + 1], source[i + 2], 255});
    EXPECT_EQ(ReadMip(*image, 0), expected);
}

TEST_F(TextureImagesTest, DataShorterThanTheChainIsRefusedAndNoDataRecordsNothing)
{
    // The chain takes 1024 + 256 = 1280 bytes; the vector has one fewer.
    const std::vector<uint8_t> source(16 * 16 * 4 + 8 * 8 * 4 - 1, 0x5A);
    BufferToImageCopies copies;
    test::LogCapture log;
    EXPECT_EQ(Create(kTexFormatRGBA32, {16, 16, 1}, 2, source.data(), source.size()), nullptr);
    EXPECT_TRUE(log.Contains("shorter than")) << "refused with an error";
    // The stated size is now 1280, one full chain, while two layers need 2560. The vector still
    // holds 1279, so the refusal has to come before the pixels are read.
    EXPECT_EQ(Create(kTexFormatRGBA32, {16, 16, 1}, 2, source.data(), source.size() + 1, 2), nullptr) << "two layers need twice the bytes";

    // Without pixels the image is made but no upload is recorded for it, so it is still in its
    // first layout. The count of 0 also covers the two refusals.
    VKImage* empty = Create(kTexFormatRGBA32, {16, 16, 1}, 2, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLayout(), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(copies.calls, 0);
}

TEST_F(TextureImagesTest, MipsNoDecoderReadsAreStagedAsZeros)
{
    // ETC2 without ETC2 sampling falls back to an uncompressed format that no decoder fills.
    const test::WithoutFormats noETC({VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK, VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK, VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK,
                          VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK, VK_FORMAT_ETC2_R8G8B8A1_UNORM_BLOCK, VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK});
    const std::vector<uint8_t> source = RandomBytes(4 * 8, 7);
    test::LogCapture log;
    VKImage* image = Create(kTexFormatETC2RGB, {8, 8, 1}, 1, source.data(), source.size());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(GetFormatBlockBytes(image->GetViewFormat()), 4u) << "an uncompressed 8-bit format";
    // The staging bytes must be cleared, as no decoder writes them; otherwise the texture would
    // show whatever the memory held.
    const std::vector<uint8_t> shown = ReadMip(*image, 0);
    EXPECT_EQ(shown, std::vector<uint8_t>(shown.size(), 0));
    // The second texture could bring a second warning. At most one is asked for, so a warning
    // already given before the capture began does no harm.
    Create(kTexFormatETC2RGB, {8, 8, 1}, 1, source.data(), source.size());
    int warnings = 0;
    for (const std::string& message : log.Messages())
        warnings += message.find("cannot be decoded") != std::string::npos ? 1 : 0;
    EXPECT_LE(warnings, 1) << "logged once";
}

TEST_F(TextureImagesTest, ARegionUpdateWritesOnlyItsRectangle)
{
    const std::vector<uint8_t> source(8 * 8 * 4, 0x11);
    VKImage* image = Create(kTexFormatRGBA32, {8, 8, 1}, 1, source.data(), source.size());
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> patch = RandomBytes(2 * 3 * 4, 8);
    SourceImageData data;
    data.pixels = patch.data();
    data.byteSize = patch.size();
    VKCommandBuffer& recorder = Begin();
    m_Images->UpdateTextureRegion(recorder, *image, data, 0, 5, 4, {2, 3, 1});
    SubmitRecorded();
    EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << "back in its layout";
    std::vector<uint8_t> expected = source;
    // The patch is packed at 8 bytes a row, the mip at 32. Row 0 goes to byte (4 x 8 + 5) x 4 =
    // 148, row 1 to 180.
    for (int row = 0; row < 3; ++row)
        std::memcpy(&expected[((4 + row) * 8 + 5) * 4], &patch[row * 2 * 4], 2 * 4);
    EXPECT_EQ(ReadMip(*image, 0), expected);

    // A rectangle reaching past the mip is refused.
    test::LogCapture log;
    VKCommandBuffer& again = Begin();
    // Column 7 plus a width of 2 ends at 9, past the 8 columns; the height still fits, as 4 + 3 =
    // 7.
    m_Images->UpdateTextureRegion(again, *image, data, 0, 7, 4, {2, 3, 1});
    SubmitRecorded();
    EXPECT_TRUE(log.Contains("outside the image"));
    EXPECT_EQ(ReadMip(*image, 0), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
