/*
 * Tests how the framebuffer cache shares, sizes and drops framebuffers, by swapping the
 * vkCreateFramebuffer entry point for a recorder that notes each create info and forwards to the
 * real function. A test builds a setup from surfaces, takes a render pass from the pass cache, and
 * asks for a binding through the fixture's Get. It then compares handles, the cache's count and
 * the recorded infos, so a cache hit shows up as no new record. The recorder's state is static and
 * outlives a test, which is why SetUp resets it.
 */
#include "Runtime/GfxBackends/vulkan/Targets/FramebufferCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Tests/Targets/TargetsTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
PFN_vkCreateFramebuffer s_RealCreateFramebuffer = nullptr;
std::vector<VkFramebufferCreateInfo> s_Created;
// Copies the struct only, so pointers inside the stored info, such as pAttachments, are not valid
// once the call has returned. Tests read just the plain values: width, height and layers.
VKAPI_ATTR VkResult VKAPI_CALL RecordFramebuffer(VkDevice device, const VkFramebufferCreateInfo* info, const VkAllocationCallbacks* callbacks,
                                                 VkFramebuffer* framebuffer)
{
    s_Created.push_back(*info);
    return s_RealCreateFramebuffer(device, info, callbacks, framebuffer);
}

class FramebufferCacheTest : public test::TargetsTest
{
protected:
    void SetUp() override
    {
        test::TargetsTest::SetUp();
        s_Created.clear();
        // Installed after the base SetUp and before any test body runs. The real pointer must be
        // stored before the first framebuffer is made, because the recorder calls through it.
        m_Override.emplace(g_Vulkan.vkCreateFramebuffer, &RecordFramebuffer);
        s_RealCreateFramebuffer = m_Override->Original();
        // The set of messages already logged lasts longer than one test; without this, an earlier
        // report of the same message could hide the one a test waits for.
        ClearLogMessageOnceSet();
    }
    void TearDown() override
    {
        m_Override.reset();
        test::TargetsTest::TearDown();
    }
    // Gives the pass whose key ignores load and store actions, so setups that differ only in those
    // get the same VkRenderPass.
    VkRenderPass CompatiblePass(const RenderPassSetup& setup)
    {
        RenderPassKey key;
        BuildCompatibleRenderPassKey(key, setup);
        return m_RenderPasses->GetOrCreate(key);
    }
    // The binding of the setup, its records restored at once.
    FramebufferBinding Get(const RenderPassSetup& setup, VkRenderPass pass)
    {
        FramebufferBinding binding;
        VKCommandBuffer& recorder = Begin();
        m_Framebuffers->GetFramebuffer(binding, recorder, setup, pass, 0);
        // Copied before Reset, so the returned handles and counts do not depend on what Reset does
        // to the binding.
        FramebufferBinding copy = binding;
        binding.Reset(recorder);
        SubmitRecorded();
        return copy;
    }
    std::optional<test::VulkanEntryPointOverride<PFN_vkCreateFramebuffer>> m_Override;
};

// The pass is part of the cache's lookup: the same setup with the same pass hits, while the same
// setup with another pass makes a second framebuffer.
TEST_F(FramebufferCacheTest, SameAttachmentsShareAFramebufferPerRenderPass)
{
    VKRenderSurface& color = Color(64, 64, kVKSurfaceNone, 1, 51);
    const RenderPassSetup setup = MakeSetup({RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep)});
    const VkRenderPass pass = CompatiblePass(setup);
    const FramebufferBinding first = Get(setup, pass);
    const FramebufferBinding second = Get(setup, pass);
    ASSERT_NE(first.framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(second.framebuffer, first.framebuffer);
    EXPECT_EQ(s_Created.size(), 1u);
    EXPECT_EQ(first.attachmentCount, 1u);

    RenderPassKey loadKey;
    // The full key holds the keep load, where the compatible key holds don't care, so the two keys
    // name different passes for one setup.
    BuildRenderPassKey(loadKey, setup);
    const VkRenderPass other = m_RenderPasses->GetOrCreate(loadKey);
    ASSERT_NE(other, pass);
    const FramebufferBinding third = Get(setup, other);
    EXPECT_NE(third.framebuffer, first.framebuffer);
    EXPECT_EQ(m_Framebuffers->GetCount(), 2u);
}

TEST_F(FramebufferCacheTest, SizeIsTheFirstAttachmentsMipAndLayersFollowTheSlice)
{
    VKRenderSurface& mipped = Color(256, 128, kVKSurfaceMipMaps, 1, 52);
    RenderPassAttachmentSetup attachment = RenderPassAttachmentSetup::Color(&mipped, kLoadActionKeep, kStoreActionKeep);
    // Mip 2 of a 256 x 128 surface is 256 >> 2 = 64 by 128 >> 2 = 32, which the binding and the
    // create info must both report.
    attachment.SetTarget(0, 2, -1);
    RenderPassSetup setup = MakeSetup({attachment});
    const FramebufferBinding binding = Get(setup, CompatiblePass(setup));
    EXPECT_EQ(binding.width, 64u);
    EXPECT_EQ(binding.height, 32u);
    ASSERT_EQ(s_Created.size(), 1u);
    EXPECT_EQ(s_Created[0].width, 64u);
    EXPECT_EQ(s_Created[0].layers, 1u);

    struct Case
    {
        int32_t slice;
        uint32_t layers;
    };
    VKRenderSurface& array = Color(32, 32, kVKSurfaceNone, 1, 53, kImageDimension2DArray, 6);
    // Slice -1 targets the whole array, so all 6 layers; slice 2 targets one layer.
    for (const Case& c : {Case{-1, 6}, Case{2, 1}})
    {
        // Cleared for each case, so that the size check below counts this case's framebuffer
        // alone.
        s_Created.clear();
        RenderPassAttachmentSetup layered = RenderPassAttachmentSetup::Color(&array, kLoadActionKeep, kStoreActionKeep);
        layered.SetTarget(c.slice, 0, -1);
        setup = MakeSetup({layered});
        const FramebufferBinding made = Get(setup, CompatiblePass(setup));
        EXPECT_NE(made.framebuffer, VK_NULL_HANDLE) << c.slice;
        ASSERT_EQ(s_Created.size(), 1u) << c.slice;
        EXPECT_EQ(s_Created[0].layers, c.layers) << c.slice;
    }
}

TEST_F(FramebufferCacheTest, DestroyingAnImageDropsExactlyItsFramebuffers)
{
    VKRenderSurface& a = Color(64, 64, kVKSurfaceNone, 1, 54);
    VKRenderSurface& b = Color(64, 64, kVKSurfaceNone, 1, 55);
    const RenderPassSetup setupA = MakeSetup({RenderPassAttachmentSetup::Color(&a, kLoadActionKeep, kStoreActionKeep)});
    const RenderPassSetup setupB = MakeSetup({RenderPassAttachmentSetup::Color(&b, kLoadActionKeep, kStoreActionKeep)});
    const VkRenderPass pass = CompatiblePass(setupA);
    Get(setupA, pass);
    RenderPassKey loadKey;
    BuildRenderPassKey(loadKey, setupA);
    // A second framebuffer for a, through another pass: destroying a must drop both, not just the
    // first one found.
    Get(setupA, m_RenderPasses->GetOrCreate(loadKey));
    const VkFramebuffer kept = Get(setupB, pass).framebuffer;
    ASSERT_EQ(m_Framebuffers->GetCount(), 3u);

    VKRenderSurface::Release(a, *m_Images);
    // The count is checked only after the release queue has been emptied, since releasing the
    // surface may leave its image waiting there. Of the 3 framebuffers, a's two go and b's one
    // stays.
    m_ReleaseQueue->DestroyAll();
    EXPECT_EQ(m_Framebuffers->GetCount(), 1u);
    s_Created.clear();
    EXPECT_EQ(Get(setupB, pass).framebuffer, kept);
    EXPECT_TRUE(s_Created.empty()) << "b's framebuffer was kept";
}

TEST_F(FramebufferCacheTest, MissingViewIsLoggedOnceAndMakesNoFramebuffer)
{
    // No buffer: the surface has no image at all.
    VKRenderSurface& empty = Color(64, 64, kVKSurfaceNoBuffer, 1, 0);
    VKRenderSurface& color = Color(64, 64);
    const RenderPassSetup setup = MakeSetup({RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep),
                                             RenderPassAttachmentSetup::Color(&empty, kLoadActionKeep, kStoreActionKeep)});
    // Built from the good surface alone. It need not match the two-attachment setup, as no
    // framebuffer is expected to be made with it.
    const VkRenderPass pass = CompatiblePass(MakeSetup({RenderPassAttachmentSetup::Color(&color, kLoadActionKeep, kStoreActionKeep)}));
    test::LogCapture log;
    // The second round shows two things: the message is not repeated, and the failure is not
    // stored as an entry, since the count stays 0.
    for (int i = 0; i < 2; ++i)
    {
        const FramebufferBinding binding = Get(setup, pass);
        EXPECT_EQ(binding.framebuffer, VK_NULL_HANDLE);
    }
    EXPECT_TRUE(s_Created.empty());
    EXPECT_EQ(m_Framebuffers->GetCount(), 0u);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Missing Vulkan framebuffer attachment image?"});
}

// Two attachments in the setup become three views: colour at 0, depth at 1, then the colour's
// resolve target at 2. This is the order of the render pass key's entries, which the framebuffer
// must follow for its views to line up with the pass.
TEST_F(FramebufferCacheTest, ResolveViewsFollowColourAndDepthViews)
{
    VKRenderSurface& msaa = Color(64, 64, kVKSurfaceNone, 4, 56);
    VKRenderSurface& depth = Depth(64, 64, kVKSurfaceNone, 4);
    const RenderPassSetup setup =
        MakeSetup({RenderPassAttachmentSetup::Color(&msaa, kLoadActionKeep, 1)}, RenderPassAttachmentSetup::Depth(&depth, kLoadActionKeep, 3));
    const FramebufferBinding binding = Get(setup, CompatiblePass(setup));
    ASSERT_NE(binding.framebuffer, VK_NULL_HANDLE);
    ASSERT_EQ(binding.attachmentCount, 3u);
    ASSERT_EQ(s_Created.size(), 1u);
    EXPECT_EQ(binding.attachments[0].view, msaa.ownImage->GetMainView());
    EXPECT_EQ(binding.attachments[1].view, depth.ownImage->GetMainView());
    EXPECT_EQ(binding.attachments[2].image, msaa.texture->GetImage()) << "the texture's sub-resource resolves";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
