/*
 * Checks which views an image makes, how they are indexed, what its destruction announces and
 * which layout and access it tracks. The fixture replaces vkCreateImageView in g_Vulkan with a
 * recorder that passes each call on, so tests can compare the requested view types in order. Some
 * tests build m_Images again, because the memory types or the view users have to be in place when
 * Init runs. The last test uses no fixture and compares the layout tables alone.
 */
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Memory/ResourceEventHub.h"
#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The view types the image asks for, in order.
std::vector<VkImageViewType> s_ViewTypes;
// The entry point that the override replaced. SetUp fills it right after installing the recorder,
// before a test asks for its first view.
PFN_vkCreateImageView s_RealCreateImageView = nullptr;
// Notes the type before the call, so a request counts even if the driver refuses it, then returns
// the real result.
VKAPI_ATTR VkResult VKAPI_CALL RecordViewType(VkDevice device, const VkImageViewCreateInfo* info, const VkAllocationCallbacks* callbacks,
                                              VkImageView* view)
{
    s_ViewTypes.push_back(info->viewType);
    return s_RealCreateImageView(device, info, callbacks, view);
}

class VKImageTest : public test::ImageTest
{
protected:
    // The recorded list is a global that outlives each test, so it is cleared here or the indices
    // checked below would be shifted by earlier views.
    void SetUp() override
    {
        test::ImageTest::SetUp();
        s_ViewTypes.clear();
        m_ViewOverride.emplace(g_Vulkan.vkCreateImageView, &RecordViewType);
        s_RealCreateImageView = m_ViewOverride->Original();
    }
    // Undoes SetUp in reverse order: the override goes before the base fixture does.
    void TearDown() override
    {
        m_ViewOverride.reset();
        test::ImageTest::TearDown();
    }
    std::optional<test::VulkanEntryPointOverride<PFN_vkCreateImageView>> m_ViewOverride;
};

constexpr VkExtent3D k64 = {64, 64, 1};

TEST_F(VKImageTest, ViewsFollowDimensionMipsAndLayers)
{
    // A cube texture: one cube view, no array.
    VKImage* cube = Keep(m_Images->CreateTextureImage(kImageDimensionCube, 6, k64, VK_FORMAT_R8G8B8A8_UNORM, 1, VK_IMAGE_USAGE_SAMPLED_BIT,
                                                      1, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED));
    ASSERT_TRUE(cube->GetMemory().IsValid());
    EXPECT_EQ(cube->GetMainView(), VK_NULL_HANDLE) << "texture images leave their views to the caller";
    cube->CreateViews(m_Device, {}, VK_FORMAT_UNDEFINED);
    ASSERT_EQ(s_ViewTypes, std::vector<VkImageViewType>{VK_IMAGE_VIEW_TYPE_CUBE});
    EXPECT_TRUE(cube->GetSubresourceViews().empty());
    // With no subresource views to choose from, the lookup answers with the main view, which spans
    // all 6 layers.
    EXPECT_EQ(cube->GetView(ImageViewPurpose::Default, 3, 0, 0), cube->GetMainView());
    EXPECT_EQ(cube->GetDefaultRange().layerCount, 6u);

    // A 2D-array surface of 4 layers and 3 mips: 3 all-layer views, then 12 single ones.
    s_ViewTypes.clear();
    VKImage* array = Keep(m_Images->CreateColorSurfaceImage(kImageDimension2DArray, 4, k64, 0, VulkanColorSpace::Linear, 3, 0, 1));
    // The main view is recorded in s_ViewTypes but is no subresource view: 3 + 4 * 3 = 15 of
    // those, and 16 calls in all. Entry 0 is therefore the main view, 1 to 3 are the all-layer
    // views and 4 is the first single-layer one.
    ASSERT_EQ(array->GetSubresourceViews().size(), 15u);
    ASSERT_EQ(s_ViewTypes.size(), 16u);
    EXPECT_EQ(s_ViewTypes[0], VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    EXPECT_EQ(s_ViewTypes[1], VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    EXPECT_EQ(s_ViewTypes[4], VK_IMAGE_VIEW_TYPE_2D);
    // Layer -1 asks for all layers. The index is (layer + 1) * mips + mip: (-1 + 1) * 3 + 2 = 2
    // here, and (1 + 1) * 3 + 2 = 8 for layer 1 below.
    EXPECT_EQ(array->GetView(ImageViewPurpose::Default, 0, -1, 2), array->GetSubresourceViews()[2]);
    EXPECT_EQ(array->GetView(ImageViewPurpose::Default, 0, 1, 2), array->GetSubresourceViews()[8]);
    // 0x93 is input attachment (0x80), colour attachment (0x10) and both transfer bits (0x3),
    // which the surface gets although the call passes no usage of its own.
    EXPECT_EQ(array->GetUsage() & 0x93u, 0x93u);

    // 5 mips of one layer: index = mip.
    VKImage* mips = Keep(m_Images->CreateColorSurfaceImage(kImageDimension2D, 1, k64, 0, VulkanColorSpace::Linear, 5, 0, 1));
    // A single layer gets no separate all-layer views, so the index is the plain mip and not (0 +
    // 1) * 5 + mip.
    ASSERT_EQ(mips->GetSubresourceViews().size(), 5u);
    for (int32_t mip = 0; mip < 5; ++mip)
        EXPECT_EQ(mips->GetView(ImageViewPurpose::Default, 0, 0, mip), mips->GetSubresourceViews()[mip]) << mip;
    // No storage usage was asked for, so there is no storage view, and the lookup gives null
    // rather than falling back to the main view.
    EXPECT_EQ(mips->GetView(ImageViewPurpose::Storage, 0, 0, 0), VK_NULL_HANDLE);
}

TEST_F(VKImageTest, ViewsOutsideTheImageAreNull)
{
    test::LogCapture log;
    VKImage* array = Keep(m_Images->CreateColorSurfaceImage(kImageDimension2DArray, 4, k64, 0, VulkanColorSpace::Linear, 3, 0, 1));
    // With 4 layers and 3 mips, layers -1 to 3 and mips 0 to 2 exist. The first three lookups each
    // step just outside one bound; the last takes the highest valid pair.
    EXPECT_EQ(array->GetView(ImageViewPurpose::Default, 0, 4, 0), VK_NULL_HANDLE);
    EXPECT_EQ(array->GetView(ImageViewPurpose::Default, 0, 0, 3), VK_NULL_HANDLE);
    EXPECT_EQ(array->GetView(ImageViewPurpose::Default, 0, -2, 0), VK_NULL_HANDLE);
    EXPECT_NE(array->GetView(ImageViewPurpose::Default, 0, 3, 2), VK_NULL_HANDLE);
}

TEST_F(VKImageTest, A3DAttachmentGetsA3DViewPerMip)
{
    VKImage* volume = Keep(m_Images->CreateColorSurfaceImage(kImageDimension3D, 1, {16, 16, 4}, 0, VulkanColorSpace::Linear, 3, 0, 1));
    // The depth of 4 adds no views: the volume has one layer, which leaves one view per mip. The
    // recorded list also holds the main view, and that has to be 3D as well.
    ASSERT_EQ(volume->GetSubresourceViews().size(), 3u);
    EXPECT_EQ(volume->GetImageType(), VK_IMAGE_TYPE_3D);
    for (VkImageViewType type : s_ViewTypes)
        EXPECT_EQ(type, VK_IMAGE_VIEW_TYPE_3D);
    EXPECT_EQ(volume->GetView(ImageViewPurpose::Default, 0, 0, 1), volume->GetSubresourceViews()[1]);
}

// The aspect each view was made with, while it lives.
struct ViewAspects
{
    // Static, because the replacement has to be a plain function pointer, so its lambda can
    // capture nothing. The constructor empties the map for each use.
    static inline std::map<VkImageView, VkImageAspectFlags> aspects;
    static inline PFN_vkCreateImageView create = nullptr;

    // Installed on top of the fixture's recorder, so Original() is RecordViewType here and a call
    // passes through both. As a local of the test it is gone before TearDown removes the recorder
    // beneath it.
    ViewAspects()
        : m_Create(g_Vulkan.vkCreateImageView, [](VkDevice d, const VkImageViewCreateInfo* i, const VkAllocationCallbacks* a, VkImageView* v) {
            // The handle is known only after the call, and a failed call leaves none to file the
            // aspect under.
            const VkResult result = create(d, i, a, v);
            if (result == VK_SUCCESS)
                aspects[*v] = i->subresourceRange.aspectMask;
            return result;
        })
    {
        aspects.clear();
        create = m_Create.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkCreateImageView> m_Create;
};

TEST_F(VKImageTest, CombinedDepthStencilFormatsGetAStencilView)
{
    ViewAspects views;
    // Whichever combined format the device renders depth into.
    VkFormat combined = VK_FORMAT_D24_UNORM_S8_UINT;
    // Vulkan promises depth-stencil attachment support for at least one of these two formats, but
    // not for a particular one.
    if (!FormatSupportsFeatures(combined, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        combined = VK_FORMAT_D32_SFLOAT_S8_UINT;
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    VKImage* stencil =
        Keep(m_Images->CreateTextureImage(kImageDimension2D, 1, k64, combined, 1, usage, 1, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED));
    stencil->CreateViews(m_Device, {}, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(stencil->GetAspect(), uint32_t(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
    ASSERT_NE(stencil->GetStencilView(), VK_NULL_HANDLE);
    EXPECT_EQ(stencil->GetView(ImageViewPurpose::Stencil, 0, 0, 0), stencil->GetStencilView());
    EXPECT_NE(stencil->GetStencilView(), stencil->GetMainView());
    // Shaders sample the depth: a view of both aspects cannot be sampled.
    EXPECT_EQ(ViewAspects::aspects[stencil->GetSampledView()], VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(ViewAspects::aspects[stencil->GetMainView()], VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));

    VKImage* depth = Keep(m_Images->CreateTextureImage(kImageDimension2D, 1, k64, VK_FORMAT_D16_UNORM, 1, usage, 1, VK_IMAGE_TILING_OPTIMAL,
                                                       VK_FORMAT_UNDEFINED));
    depth->CreateViews(m_Device, {}, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(depth->GetAspect(), uint32_t(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(depth->GetStencilView(), VK_NULL_HANDLE);
    // Asking a format without stencil for its stencil view by purpose gives the main view, while
    // GetStencilView itself stays null.
    EXPECT_EQ(depth->GetView(ImageViewPurpose::Stencil, 0, 0, 0), depth->GetMainView());
    EXPECT_EQ(depth->GetSampledView(), depth->GetMainView());
}

TEST_F(VKImageTest, TransientSurfacesAskForLazilyAllocatedMemory)
{
    const VkImageUsageFlags transient = VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
    // A device with lazily allocated local memory.
    ShowMemoryTypes({0xF | VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT}, 0x1);
    // The manager is rebuilt after the memory types change, so nothing that Init worked out from
    // the earlier types remains.
    m_Images.reset();
    m_Images.emplace();
    m_Images->Init(Context()->physicalDevice, m_Device, &Manager(), nullptr, *m_ReleaseQueue);
    // Not passed to Keep, since the test releases this image itself further down.
    VKImage* lazy = m_Images->CreateColorSurfaceImage(kImageDimension2D, 1, k64, 0, VulkanColorSpace::Linear, 1, transient, 1);
    EXPECT_TRUE(lazy->GetMemory().IsValid());
    EXPECT_NE(lazy->GetMemory().propertyFlags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, 0u);
    // Of the usual 0x93 the attachment bits 0x90 stay and the transfer bits 0x3 go, as Vulkan
    // allows a transient image no usage beyond attachments.
    EXPECT_EQ(lazy->GetUsage() & 0x93u, 0x90u) << "no transfer bits on a transient surface";
    EXPECT_NE(lazy->GetMainView(), VK_NULL_HANDLE);
    // Gone before the manager whose allocator holds its memory.
    lazy->Release();
    m_ReleaseQueue->DestroyAll();

    // Without it: no memory after the retry, and no views of an image without memory.
    ShowMemoryTypes({0xF}, 0x1);
    m_Images.reset();
    m_Images.emplace();
    m_Images->Init(Context()->physicalDevice, m_Device, &Manager(), nullptr, *m_ReleaseQueue);
    VKImage* none = Keep(m_Images->CreateColorSurfaceImage(kImageDimension2D, 1, k64, 0, VulkanColorSpace::Linear, 1, transient, 1));
    // The VkImage exists even though no memory type suits it, so the image handle alone does not
    // tell whether the image can be used; the memory has to be checked.
    EXPECT_NE(none->GetImage(), VK_NULL_HANDLE);
    EXPECT_FALSE(none->GetMemory().IsValid());
    EXPECT_EQ(none->GetMainView(), VK_NULL_HANDLE);
    ShowRealMemoryTypes();
}

class ImageDestructionListener final : public ResourceEventListener
{
public:
    // mainView has to be set before the image is released; while it is null, each view is reported
    // as a plain "view".
    void OnImageViewDestroyed(VkImageView view) override { events.push_back(view == mainView ? "main view" : "view"); }
    void OnImageDestroyed(VkImage) override { events.push_back("image"); }
    VkImageView mainView = VK_NULL_HANDLE;
    std::vector<std::string> events;
};

// Stands where Init takes the framebuffer cache and records, in order, the views it is told to let
// go.
class ViewUsers final : public ImageViewUsers
{
public:
    void ReleaseImageView(VkImageView view) override { released.push_back(view); }
    std::vector<VkImageView> released;
};

TEST_F(VKImageTest, DestructionTellsTheFramebufferCacheThenAnnouncesViewsThenTheImage)
{
    ViewUsers users;
    m_Images.reset();
    m_Images.emplace();
    m_Images->Init(Context()->physicalDevice, m_Device, &Manager(), &users, *m_ReleaseQueue);
    VKImage* image =
        m_Images->CreateColorSurfaceImage(kImageDimension2D, 1, k64, 0, VulkanColorSpace::Linear, 2, VK_IMAGE_USAGE_STORAGE_BIT, 1);
    ASSERT_NE(image->GetStorageView(), VK_NULL_HANDLE);
    ImageDestructionListener listener;
    listener.mainView = image->GetMainView();
    // Copied out beforehand, because the image must not be read once it has been released.
    const std::vector<VkImageView> attachmentViews = {image->GetMainView(), image->GetSubresourceViews()[0],
                                                      image->GetSubresourceViews()[1]};
    // The listener is unregistered straight after Release, so the events have to arrive within
    // that call and not when the release queue is emptied later.
    GetResourceEventHub().Register(listener, kResourceEventImageViewDestroyed | kResourceEventImageDestroyed);
    image->Release();
    GetResourceEventHub().Unregister(listener);
    // Main, storage, then the two mip views; the storage view is in no framebuffer.
    const std::vector<std::string> expected = {"main view", "view", "view", "view", "image"};
    EXPECT_EQ(listener.events, expected);
    EXPECT_EQ(users.released, attachmentViews);
}

TEST_F(VKImageTest, OnlyTransitionImageMovesTheTrackedLayout)
{
    test::CommandLog log;
    VKImage* image =
        Keep(m_Images->CreateColorSurfaceImage(kImageDimension2D, 1, k64, 0, VulkanColorSpace::Linear, 1, VK_IMAGE_USAGE_SAMPLED_BIT, 1));
    test::CommandLog::Name(image->GetImage(), "I");
    VKCommandBuffer& recorder = Begin();
    test::CommandLog::Name(recorder.GetCommandBuffer(), "P");
    // The image starts in the undefined layout (0) with no access, so this records 0->5 and
    // 0x0->0x20, and shader read (0x20) becomes the tracked access.
    TransitionImage(recorder, *image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(image->GetAccess(), 0x20u);
    {
        // The scope records a barrier to layout 6 here and the one back to 5 at its closing brace,
        // yet the tracked layout stays 5 throughout. It has to close before SubmitRecorded, or the
        // way back would not be part of the submitted commands.
        ScopedImageLayout scoped(recorder, *image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    EXPECT_EQ(image->GetAccess(), 0x20u);
    SubmitRecorded();
    // Stage 0x8000 is all graphics and 0x1000 is transfer. The scope is given no stages; the ones
    // it uses agree with GetLayoutStages for layouts 5 and 6.
    const std::vector<std::string> expected = {
        "vkCmdPipelineBarrier P src=0x8000 dst=0x8000 flags=0x0 memory=0 buffers=0 images=1 I(0->5 0x0->0x20)",
        "vkCmdPipelineBarrier P src=0x8000 dst=0x1000 flags=0x0 memory=0 buffers=0 images=1 I(5->6 0x20->0x800)",
        "vkCmdPipelineBarrier P src=0x1000 dst=0x8000 flags=0x0 memory=0 buffers=0 images=1 I(6->5 0x800->0x20)",
    };
    EXPECT_EQ(test::CommandLog::Lines(), expected);
}

TEST(VKImageLayouts, AccessAndStagesByLayout)
{
    // The general layout's 0x19e0 joins the reads and writes of transfer (0x1800), colour
    // attachment (0x180) and shader (0x60). Likewise 0x600 is depth-stencil read plus write, of
    // which the read-only layout keeps the read, 0x200.
    const std::pair<VkImageLayout, VkAccessFlags> table[] = {
        {VK_IMAGE_LAYOUT_UNDEFINED, 0},
        {VK_IMAGE_LAYOUT_GENERAL, 0x19e0},
        {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0x180},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0x600},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, 0x200},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0x20},
        {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0x800},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0x1000},
        {VK_IMAGE_LAYOUT_PREINITIALIZED, 0},
        {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0x8000},
    };
    for (const auto& [layout, access] : table)
    {
        EXPECT_EQ(GetLayoutAccessMask(layout), access) << layout;
        // The two transfer layouts map to the transfer stage; the other eight, undefined among
        // them, map to all graphics stages.
        const bool transfer = layout == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL || layout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        EXPECT_EQ(GetLayoutStages(layout),
                  transfer ? uint32_t(VK_PIPELINE_STAGE_TRANSFER_BIT) : uint32_t(VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
