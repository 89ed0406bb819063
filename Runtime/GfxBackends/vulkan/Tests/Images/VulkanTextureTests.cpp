/*
 * Drives a texture record through creation and region updates while the test decides how far the
 * GPU has got. Frames recorded in m_Recorder are either finished at once or queued behind a frame
 * in m_Held, which waits for a host event and then copies the texture's image to a buffer. A test
 * can so change the texture while an earlier frame still reads it, and afterwards compare the old
 * texels in the buffer with the new ones in the image. A held frame needs ReleaseGpu before
 * anything else waits for the queue.
 */
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Images/TextureImages.h"
#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/HeldGpuEvent.h"
#include "Runtime/GfxBackends/vulkan/Tests/Targets/TargetsTestSupport.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Side of mip 0: 64 texels, or 256 bytes at 4 bytes each. Mip 1 is 4 x 4.
constexpr uint32_t kSize = 8;

// Counts the vkCmdCopyImage calls (the duplication of an image) while it lives.
struct ImageCopies
{
    // Static, as the replacement lambda captures nothing and has no object to reach. Each new
    // ImageCopies counts from 0 again, so two of them must not live at once.
    static inline int calls = 0;
    static inline PFN_vkCmdCopyImage real = nullptr;
    ImageCopies()
        : entry(g_Vulkan.vkCmdCopyImage, [](VkCommandBuffer commandBuffer, VkImage source, VkImageLayout sourceLayout, VkImage destination,
                                            VkImageLayout destinationLayout, uint32_t count, const VkImageCopy* regions) {
            ++calls;
            real(commandBuffer, source, sourceLayout, destination, destinationLayout, count, regions);
        })
    {
        calls = 0;
        real = entry.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkCmdCopyImage> entry;
};

// A texture record made from RGBA32 pixels, a frame clock whose completed value the test drives,
// and a host event that holds the GPU on a frame that reads the texture's image.
class VKTextureTest : public test::TargetsTest
{
protected:
    void SetUp() override
    {
        test::TargetsTest::SetUp();
        ASSERT_TRUE(m_Hold.Create(Context()->instance, m_Device));
        // A command buffer of its own: the held frame is still pending while m_Recorder records
        // the next one, and Vulkan forbids resetting a pending command buffer.
        m_Held.emplace(m_Device, Context()->queueFamilyIndex);
        m_Texture.emplace(*m_Images);
    }
    void TearDown() override
    {
        m_Hold.Destroy(Context()->graphicsQueue);
        // The record was made from *m_Images, so it goes before the base fixture tears down.
        m_Texture.reset();
        m_Held.reset();
        test::TargetsTest::TearDown();
    }

    // The result points into `texels` and copies nothing, so the vector has to outlive each use of
    // it.
    static SourceImageData Pixels(const std::vector<uint32_t>& texels)
    {
        SourceImageData data;
        data.pixels = texels.data();
        data.byteSize = texels.size() * 4;
        return data;
    }
    // The texture made from its pixels in a frame the GPU has finished.
    void CreateFinished(const std::vector<uint32_t>& texels, int32_t mips)
    {
        VKCommandBuffer& recorder = BeginFrame(*m_Recorder);
        m_Texture->Create(recorder, 90, kImageDimension2D, Pixels(texels), {kSize, kSize, 1}, kFormatRGBA8_UNorm, mips);
        FinishFrame(recorder);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(m_Texture->GetImage(), nullptr);
    }
    VKCommandBuffer& BeginFrame(VKCommandBuffer& recorder)
    {
        recorder.Reset(m_NextFrame);
        recorder.Begin(VKCommandBufferMode::Primary);
        return recorder;
    }
    // Waits for the whole queue, so it would never return while a held frame waits for its event;
    // in that case use SubmitFrame and then ReleaseGpu. Retiring the fences makes the finished
    // frame count as completed.
    void FinishFrame(VKCommandBuffer& recorder)
    {
        SubmitFrame(recorder.End());
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        m_Fences.RetireCompleted(m_Device);
    }
    // Submits a frame that copies mip 0 of the texture's image into a host buffer once the host
    // sets the event; the frame stays unfinished until ReleaseGpu.
    HostBuffer SubmitHeldRead()
    {
        VKCommandBuffer& recorder = BeginFrame(*m_Held);
        // Recorded first, so that the copy below, which runs at the transfer stage, cannot start
        // before the host sets the event.
        m_Hold.RecordWait(recorder.GetCommandBuffer(), VK_PIPELINE_STAGE_TRANSFER_BIT);
        // Unlike GetImage, this call takes the recorder, so the image can be tied to the held
        // frame and a later update can find it busy.
        VKImage& image = *m_Texture->GetImageForUse(recorder);
        HostBuffer buffer = MakeBuffer(size_t(kSize) * kSize * 4);
        {
            // The block closes before End(), so the barrier back to the tracked layout still
            // belongs to this frame.
            ScopedImageLayout layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy region = {};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {kSize, kSize, 1};
            recorder.CopyImageToBuffer(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &region);
        }
        SubmitFrame(recorder.End());
        return buffer;
    }
    void ReleaseGpu()
    {
        // The order matters: without the event the wait below never ends, and Collect comes last,
        // when the held frame counts as completed and what it used can be let go.
        m_Hold.Set();
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        m_Fences.RetireCompleted(m_Device);
        m_ReleaseQueue->Collect();
    }
    // Meaningful after ReleaseGpu; until then the GPU has not written the buffer.
    static std::vector<uint32_t> Words(const HostBuffer& buffer)
    {
        std::vector<uint32_t> words(size_t(kSize) * kSize);
        std::memcpy(words.data(), buffer.memory.mapped, words.size() * 4);
        return words;
    }
    // Reads the image the record holds now, which after an update may be a different one from the
    // image the held frame read.
    std::vector<uint32_t> ReadWords(uint32_t mip)
    {
        const std::vector<uint8_t> bytes = ReadMip(*m_Texture->GetImage(), mip);
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }

    test::HeldGpuEvent m_Hold;
    std::optional<VKCommandBuffer> m_Held;
    std::optional<VKTexture> m_Texture;
};

// Two mips of 8 x 8 and 4 x 4 texels: mip 0 all `base`, mip 1 all `base + 1`.
std::vector<uint32_t> Chain(uint32_t base, int32_t mips)
{
    // One mip gives 64 texels; two give 64 + 16 = 80, with mip 1 directly behind mip 0.
    std::vector<uint32_t> texels(size_t(kSize) * kSize, base);
    if (mips > 1)
        texels.insert(texels.end(), size_t(kSize / 2) * (kSize / 2), base + 1);
    return texels;
}

TEST_F(VKTextureTest, ARegionUpdateWhileTheGpuReadsTheImageMovesToAnotherImageAndLeavesTheReadItsTexels)
{
    constexpr uint32_t kOld = 0xFF112233u;
    constexpr uint32_t kNew = 0xFF00C0DEu;
    struct Case
    {
        const char* name;
        int32_t mips;
        bool gpuBusy;
        int32_t x, y;
        uint32_t width, height;
        // A new image from the pixels (no copy) rather than a duplicate of the old one.
        bool madeAnew;
    };
    // A whole single mip needs nothing from the old image, so the new one is made from the pixels
    // alone. With two mips even a whole mip 0 needs a duplicate, because that carries the
    // untouched mip 1 over. An image the GPU is done with is changed in place, with neither.
    const Case cases[] = {
        {"whole single mip", 1, true, 0, 0, kSize, kSize, true},    {"part of the mip", 1, true, 2, 3, 4, 2, false},
        {"whole mip 0 of two", 2, true, 0, 0, kSize, kSize, false}, {"part of mip 1", 2, true, 1, 1, 2, 2, false},
        {"the GPU is past the image", 1, false, 2, 3, 4, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Creates again on the same record, so each case starts from fresh texels whatever the
        // previous one wrote.
        CreateFinished(Chain(kOld, c.mips), c.mips);
        VKImage* const before = m_Texture->GetImage();
        std::optional<HostBuffer> held;
        if (c.gpuBusy)
            held = SubmitHeldRead();

        const std::vector<uint32_t> patch(size_t(c.width) * c.height, kNew);
        // The mip follows from the patch width: in a two-mip case a width of 2 is below 4 and
        // picks mip 1, while the full width of 8 stays at mip 0.
        const int32_t mip = c.mips == 2 && c.width < kSize / 2 ? 1 : 0;
        ImageCopies copies;
        VKCommandBuffer& recorder = BeginFrame(*m_Recorder);
        m_Texture->UpdateRegion(recorder, mip, Pixels(patch), c.x, c.y, {c.width, c.height, 1});
        if (c.gpuBusy)
        {
            EXPECT_NE(m_Texture->GetImage(), before);
            EXPECT_EQ(copies.calls, c.madeAnew ? 0 : 1);
            // Submitted without a wait, as the queue is still held. ReleaseGpu then lets the held
            // read and this update run in turn.
            SubmitFrame(recorder.End());
            ReleaseGpu();
            EXPECT_EQ(Words(*held), Chain(kOld, 1)) << "the held read sees the old texels";
        }
        else
        {
            EXPECT_EQ(m_Texture->GetImage(), before) << "updated in place";
            EXPECT_EQ(copies.calls, 0);
            FinishFrame(recorder);
        }
        ASSERT_NE(m_Texture->GetImage(), nullptr);
        EXPECT_EQ(m_Texture->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        EXPECT_EQ(m_Texture->GetImage()->GetMips(), c.mips);

        for (int32_t level = 0; level < c.mips; ++level)
        {
            const uint32_t side = kSize >> level;
            std::vector<uint32_t> expected(size_t(side) * side, kOld + uint32_t(level));
            // For the 2 x 2 patch at (1, 1) of mip 1 the side is 4, so texels 5, 6, 9 and 10
            // become kNew and the rest keep kOld + 1.
            if (level == mip)
                for (uint32_t row = 0; row < c.height; ++row)
                    for (uint32_t column = 0; column < c.width; ++column)
                        expected[(c.y + row) * side + c.x + column] = kNew;
            EXPECT_EQ(ReadWords(uint32_t(level)), expected) << "mip " << level;
        }
    }
}

TEST_F(VKTextureTest, RefusedPixelsLeaveTheTextureAsItWas)
{
    constexpr uint32_t kOld = 0xFF445566u;
    CreateFinished(Chain(kOld, 1), 1);
    // 63 texels make 252 bytes, one texel short of the 256 that the whole mip takes.
    const std::vector<uint32_t> tooFew(size_t(kSize) * kSize - 1, 0xFFFFFFFFu);
    test::LogCapture log;

    // Idle GPU: the region's copy would read past the given bytes.
    VKImage* const image = m_Texture->GetImage();
    VKCommandBuffer& idle = BeginFrame(*m_Recorder);
    m_Texture->UpdateRegion(idle, 0, Pixels(tooFew), 0, 0, {kSize, kSize, 1});
    FinishFrame(idle);
    EXPECT_TRUE(log.Contains("were given; nothing is updated"));
    EXPECT_EQ(m_Texture->GetImage(), image);

    // Busy GPU, whole mip: the new image is refused, so the old one stays.
    const HostBuffer held = SubmitHeldRead();
    VKCommandBuffer& busy = BeginFrame(*m_Recorder);
    // With enough pixels this would replace the image by one made anew, so the record has to hold
    // on to its old image until the new one exists.
    m_Texture->UpdateRegion(busy, 0, Pixels(tooFew), 0, 0, {kSize, kSize, 1});
    EXPECT_EQ(m_Texture->GetImage(), image);
    SubmitFrame(busy.End());
    ReleaseGpu();
    EXPECT_EQ(Words(held), Chain(kOld, 1));
    EXPECT_EQ(ReadWords(0), Chain(kOld, 1));
}

TEST_F(VKTextureTest, OnlyTexturesMadeFromPixelsTakeRegionUpdates)
{
    // The surface's texture does have an image, so the update is refused for how the texture was
    // made and not for want of an image. The patch must neither swap that image nor cause a copy.
    VKRenderSurface& surface = Color(kSize, kSize, kVKSurfaceNone, 1, 91);
    ASSERT_NE(surface.texture, nullptr);
    VKImage* const image = surface.texture->GetImage();
    const std::vector<uint32_t> patch(4, 0xFFFFFFFFu);
    ImageCopies copies;
    VKCommandBuffer& recorder = BeginFrame(*m_Recorder);
    surface.texture->UpdateRegion(recorder, 0, Pixels(patch), 0, 0, {2, 2, 1});
    FinishFrame(recorder);
    EXPECT_EQ(surface.texture->GetImage(), image);
    EXPECT_EQ(copies.calls, 0);

    // A record without an image (made, never created) ignores updates too.
    VKTexture empty(*m_Images);
    VKCommandBuffer& again = BeginFrame(*m_Recorder);
    empty.UpdateRegion(again, 0, Pixels(patch), 0, 0, {2, 2, 1});
    FinishFrame(again);
    EXPECT_EQ(empty.GetImage(), nullptr);
}

TEST_F(VKTextureTest, CreationReplacesTheImageAndKeepsFormatAndColourSpace)
{
    CreateFinished(Chain(0xFF010203u, 1), 1);
    VKImage* const first = m_Texture->GetImage();
    // Keeps the first image in use, so the second Create may neither write into it nor destroy it
    // before the held read is done.
    const HostBuffer held = SubmitHeldRead();
    const std::vector<uint32_t> texels(size_t(kSize) * kSize, 0xFF0A0B0Cu);
    VKCommandBuffer& recorder = BeginFrame(*m_Recorder);
    m_Texture->Create(recorder, 90, kImageDimension2D, Pixels(texels), {kSize, kSize, 1}, kFormatRGBA8_SRGB, 1);
    EXPECT_NE(m_Texture->GetImage(), first);
    // The texel layout stays RGBA32 while the format goes from linear to sRGB, which shows as
    // colour space 1 and the sRGB Vulkan format.
    EXPECT_EQ(m_Texture->GetFormat(), kTexFormatRGBA32);
    EXPECT_EQ(m_Texture->GetColorSpace(), 1);
    EXPECT_EQ(m_Texture->GetVkFormat(), VK_FORMAT_R8G8B8A8_SRGB);
    SubmitFrame(recorder.End());
    ReleaseGpu();
    EXPECT_EQ(Words(held), Chain(0xFF010203u, 1));
    EXPECT_EQ(ReadWords(0), texels);
}

// The graphics format names the texels' layout and their reading: a volume reads linearly.
TEST_F(VKTextureTest, TheGraphicsFormatGivesTheTexelLayoutAndTheColourSpace)
{
    struct Case
    {
        GraphicsFormat format;
        ImageDimension dimension;
        int32_t texelLayout;
        int32_t colorSpace;
        VkFormat vkFormat;
    };
    // The same sRGB format gives colour space 1 in 2D but 0 as a volume, where the Vulkan format
    // turns to UNORM too. BGRA pixels keep their own texel layout in the record although the
    // image's format is RGBA.
    const Case cases[] = {
        {kFormatRGBA8_SRGB, kImageDimension2D, kTexFormatRGBA32, 1, VK_FORMAT_R8G8B8A8_SRGB},
        {kFormatRGBA8_SRGB, kImageDimension3D, kTexFormatRGBA32, 0, VK_FORMAT_R8G8B8A8_UNORM},
        {kFormatBGRA8_UNorm, kImageDimension2D, kTexFormatBGRA32, 0, VK_FORMAT_R8G8B8A8_UNORM},
    };
    const std::vector<uint32_t> texels(size_t(kSize) * kSize, 0xFF0A0B0Cu);
    for (const Case& c : cases)
    {
        VKCommandBuffer& recorder = BeginFrame(*m_Recorder);
        m_Texture->Create(recorder, 90, c.dimension, Pixels(texels), {kSize, kSize, 1}, c.format, 1);
        // The getters answer as soon as Create returns, before the frame is submitted. The frame
        // is finished afterwards, so the next round's Create meets no pending work.
        EXPECT_EQ(m_Texture->GetFormat(), c.texelLayout) << c.format;
        EXPECT_EQ(m_Texture->GetColorSpace(), c.colorSpace) << c.format;
        EXPECT_EQ(m_Texture->GetVkFormat(), c.vkFormat) << c.format;
        FinishFrame(recorder);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
