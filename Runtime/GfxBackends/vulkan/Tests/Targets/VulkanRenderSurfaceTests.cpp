/*
 * Checks how render surfaces get their images on a Vulkan device: whether the surface's own image,
 * the swap chain's or a texture's is rendered to, and which one takes the resolved samples. A
 * texture id given to a surface can be looked up afterwards in the image manager, which holds the
 * records by id. Work recorded after Begin reaches the device with SubmitRecorded, so read-backs
 * follow it. Several tests change the shared graphics capabilities, because creation and the
 * resolve queries depend on them. The last tests cover a texture's sampler and the barriers before
 * sampling.
 */
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Targets/AttachmentViewRecord.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Tests/Targets/TargetsTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class VKRenderSurfaceTest : public test::TargetsTest
{
};

// A swap chain of two images, with or without back buffers.
class FakeSwapChain final : public SwapChainImageSource
{
public:
    // An index past the two images answers null instead of reading beyond the array, which lets a
    // surface be asked for image 2.
    VKImage* GetSwapChainImage(uint32_t index) const override { return index < 2 ? images[index] : nullptr; }
    bool UsesBackBuffers() const override { return usesBackBuffers; }
    VKImage* GetBackBufferImage(uint32_t index) const override { return index < 2 ? backBuffers[index] : nullptr; }
    // The sides differ, so an extent with width and height swapped would show up in the checks.
    VkExtent2D GetSwapChainExtent() const override { return {48, 40}; }

    // Plain pointers filled in by the test; this class neither makes nor destroys the images.
    VKImage* images[2] = {};
    VKImage* backBuffers[2] = {};
    bool usesBackBuffers = false;
};

TEST(VKRenderSurfaceCounts, NextPow2SampleCount)
{
    // Zero still gives one sample and the result stops at 64: 33 goes up to 64, while 65 comes
    // back down to it.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {33, 64}, {64, 64}, {65, 64}};
    for (const auto& [samples, rounded] : cases)
        EXPECT_EQ(NextPow2SampleCount(samples), rounded) << samples;
}

TEST(VKRenderSurfaceCounts, LayersDepthAndMipsFollowDimensionAndFlags)
{
    struct Case
    {
        int32_t dimension;
        int32_t layers;
        int32_t depth;
    };
    // With volumeDepth 5, a 2D surface ignores the value, a 3D one takes it as depth, and an array
    // takes it as layers. A cube array multiplies it by its faces: 5 * 6 = 30.
    for (const Case& c : {Case{kImageDimension2D, 1, 1}, Case{kImageDimension3D, 1, 5}, Case{kImageDimensionCube, 6, 1},
                          Case{kImageDimension2DArray, 5, 1}, Case{kImageDimensionCubeArray, 30, 1}})
    {
        RenderSurfaceBase surface;
        surface.dimension = c.dimension;
        surface.volumeDepth = 5;
        EXPECT_EQ(GetSurfaceLayerCount(surface), c.layers) << c.dimension;
        EXPECT_EQ(GetSurfaceDepth(surface), c.depth) << c.dimension;
    }
    RenderSurfaceBase surface;
    // The mip count follows the larger side: 256 halves down to 1 in 9 levels (256, 128, ... 1),
    // although the height of 100 would run out sooner. Without the mip flag the same size has one
    // level.
    surface.width = 256;
    surface.height = 100;
    EXPECT_EQ(GetSurfaceMipCount(surface), 1);
    surface.flags = kVKSurfaceMipMaps;
    EXPECT_EQ(GetSurfaceMipCount(surface), 9);
}

TEST_F(VKRenderSurfaceTest, MultisampledTextureWithoutTheFlagGetsAnOwnImageThatResolvesIntoIt)
{
    // Three samples are asked for on a surface with texture id 61. The texture's image stays at
    // one sample so that it can be sampled normally, and the four samples live in an own image.
    VKRenderSurface& surface = Color(64, 64, kVKSurfaceNone, 3, 61);
    ASSERT_NE(surface.texture, nullptr);
    ASSERT_NE(surface.ownImage, nullptr);
    EXPECT_EQ(surface.texture->GetImage()->GetSamples(), 1);
    EXPECT_EQ(surface.ownImage->GetSamples(), 4) << "rounded to a power of two";
    EXPECT_EQ(surface.GetImage(0), surface.ownImage);
    EXPECT_EQ(surface.GetResolveImage(0), surface.texture->GetImage());
    EXPECT_TRUE(surface.Resolves());

    VKCommandBuffer& recorder = Begin();
    AttachmentViewRecord attachment = GetAttachmentViewRecord(surface, recorder, -1, 0, 0, 0);
    AttachmentViewRecord resolve = GetResolveViewRecord(surface, recorder, -1, 0, 0, 0);
    // The own image is not sampled by anyone, so its record names no image to put back. The
    // resolve record does name the texture's image, because that one has to return to its
    // shader-read layout after the pass.
    EXPECT_EQ(attachment.image, nullptr);
    EXPECT_EQ(attachment.GetView(), surface.ownImage->GetMainView());
    EXPECT_EQ(surface.ownImage->GetLayout(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(resolve.image, surface.texture->GetImage());
    EXPECT_EQ(resolve.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(surface.texture->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << "tracked state untouched";
    // Restore puts the image back to the layout still tracked for it, so it has to be recorded
    // before the submit.
    resolve.Restore(recorder);
    EXPECT_EQ(resolve.image, nullptr) << "restored records are reset";
    SubmitRecorded();

    // Without the resolve capability nothing resolves.
    GraphicsCapabilitiesInstance().hasMultiSampleAutoResolve = false;
    // The surface was made while the capability was on and still changes its answer, so the
    // capability is read at the time of the call and not kept from creation.
    EXPECT_FALSE(surface.Resolves());
    EXPECT_EQ(GetResolveViewRecord(surface, Begin(), -1, 0, 0, 0).GetView(), VK_NULL_HANDLE);
    SubmitRecorded();
}

TEST_F(VKRenderSurfaceTest, MultisampledTextureFlagPutsTheSamplesInTheTexture)
{
    // With this flag the texture itself is multisampled, so there is no second image and nothing
    // separate to resolve from. Compare the test above, where the same kind of request without the
    // flag gives two images.
    VKRenderSurface& surface = Color(64, 64, kVKSurfaceMultisampledTexture, 4, 62);
    ASSERT_NE(surface.texture, nullptr);
    EXPECT_EQ(surface.ownImage, nullptr);
    EXPECT_EQ(surface.texture->GetImage()->GetSamples(), 4);
    EXPECT_EQ(surface.texture->GetFormat(), VKTexture::kRenderTargetFormat);
}

TEST_F(VKRenderSurfaceTest, MemorylessSurfaceReservesItsIdAndHasOnlyATransientImage)
{
    // The device shows lazily allocated memory (its one real type stays what is allocated).
    ShowMemoryTypes({VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                     VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT},
                    1);
    // The manager is made anew after the memory types change, so that its Init runs against the
    // types now shown and not the earlier ones.
    m_Images.reset();
    m_Images.emplace();
    m_Images->Init(Context()->physicalDevice, m_Device, &Manager(), &*m_Framebuffers, *m_ReleaseQueue);
    GraphicsCapabilitiesInstance().hasMemorylessRenderTargets = true;
    VKRenderSurface& surface = Color(64, 64, kVKSurfaceMemoryless, 1, 63);
    EXPECT_EQ(surface.texture, nullptr);
    ASSERT_NE(surface.ownImage, nullptr);
    EXPECT_NE(surface.ownImage->GetUsage() & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, 0u);
    // A reserved id sits in the id map without a texture behind it. That is why both manager
    // lookups answer null while the map's own Find does not.
    EXPECT_EQ(m_Images->FindTexture(63), nullptr);
    EXPECT_EQ(m_Images->FindOrCreateTexture(63), nullptr) << "a reserved id makes no record";
    EXPECT_NE(GetTextureIdMap()->Find(63), nullptr);
    AttachmentViewRecord record = GetAttachmentViewRecord(surface, Begin(), -1, 0, 0, 0);
    SubmitRecorded();
    EXPECT_EQ(record.transient, 1);

    // Without the capability the own image is an ordinary one.
    GraphicsCapabilitiesInstance().hasMemorylessRenderTargets = false;
    // The flag alone is not enough: the same request with the capability off gives an own image
    // without the transient usage.
    VKRenderSurface& plain = Color(64, 64, kVKSurfaceMemoryless, 1, 64);
    ASSERT_NE(plain.ownImage, nullptr);
    EXPECT_EQ(plain.ownImage->GetUsage() & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, 0u);
}

TEST_F(VKRenderSurfaceTest, ColourFormatIsSRGBOnlyWithoutRandomWrite)
{
    struct Case
    {
        VKSurfaceFlags flags;
        VkFormat format;
        bool storage;
    };
    // Random write wins over sRGB. Such a surface needs storage usage, which sRGB formats
    // generally do not support, so the third case falls back to the plain UNORM format.
    for (const Case& c : {Case{kVKSurfaceNone, VK_FORMAT_R8G8B8A8_UNORM, false}, Case{kVKSurfaceSRGB, VK_FORMAT_R8G8B8A8_SRGB, false},
                          Case{kVKSurfaceSRGB | kVKSurfaceRandomWrite, VK_FORMAT_R8G8B8A8_UNORM, true}})
    {
        // Texture id 0 means no texture, so the image under test is the surface's own.
        VKRenderSurface& surface = Color(32, 32, c.flags, 1, 0);
        ASSERT_NE(surface.ownImage, nullptr) << c.flags;
        EXPECT_EQ(surface.GetVkFormat(), c.format) << c.flags;
        EXPECT_EQ((surface.ownImage->GetUsage() & VK_IMAGE_USAGE_STORAGE_BIT) != 0, c.storage) << c.flags;
    }
    // Depth-only formats and the no-buffer flag make nothing.
    VKRenderSurface& depthFormat = NewSurface(32, 32, kVKSurfaceNone, 1, 65);
    VKRenderSurface::CreateColor(depthFormat, Begin(), *m_Images, 1);
    VKRenderSurface& noBuffer = NewSurface(32, 32, kVKSurfaceNoBuffer, 1, 66);
    // Begin was already called for depthFormat, so this records into the same command buffer and
    // the one submit below covers both surfaces.
    VKRenderSurface::CreateColor(noBuffer, *m_Recorder, *m_Images, test::kColorFormat);
    SubmitRecorded();
    for (VKRenderSurface* surface : {&depthFormat, &noBuffer})
    {
        // A surface left without an image must still answer its queries: one layer, one mip and an
        // undefined format, not a read through a null image.
        EXPECT_EQ(surface->GetImage(0), nullptr);
        EXPECT_EQ(surface->GetLayerCount(), 1);
        EXPECT_EQ(surface->GetMipCount(), 1);
        EXPECT_EQ(surface->GetVkFormat(), VK_FORMAT_UNDEFINED);
    }
}

// Every render-texture format, as the surface's own image and as a texture's: a format the device
// cannot render to makes no image (nothing is transitioned or cleared); one it can is made in the
// table's format and is cleared to zero.
TEST_F(VKRenderSurfaceTest, EveryRenderTextureFormatEitherMakesAClearedImageOrNone)
{
    for (int32_t format = 0; format < kRTFormatCount; ++format)
    {
        if (IsDepthRenderTextureFormat(format))
            continue;
        const VkFormat expected = GetRenderTextureVulkanFormat(format, VulkanColorSpace::Linear);
        // Id 0 tests the own image and 200 + format a texture's image. Adding the format keeps the
        // ids apart, so format 19 uses id 219 and never meets a record left by another format.
        for (const int32_t textureId : {0, 200 + format})
        {
            // A texture's image is sampled as well.
            const VkFormatFeatureFlags needed =
                VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | (textureId != 0 ? VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT : 0);
            // The undefined format is ruled out first, so the device is not asked about the
            // features of a format that does not exist.
            const bool renderable = expected != VK_FORMAT_UNDEFINED && FormatSupportsFeatures(expected, VK_IMAGE_TILING_OPTIMAL, needed);
            VKRenderSurface& surface = NewSurface(8, 8, kVKSurfaceNone, 1, textureId);
            VKRenderSurface::CreateColor(surface, Begin(), *m_Images, format);
            SubmitRecorded();
            VKImage* image = surface.GetImage(0);
            const std::string what = "format " + std::to_string(format) + " texture " + std::to_string(textureId);
            if (!renderable)
            {
                EXPECT_EQ(image, nullptr) << what;
                EXPECT_EQ(surface.GetVkFormat(), VK_FORMAT_UNDEFINED) << what;
                EXPECT_EQ(surface.GetLayerCount(), 1) << what;
                continue;
            }
            ASSERT_NE(image, nullptr) << what;
            EXPECT_NE(image->GetImage(), VkImage(VK_NULL_HANDLE)) << what;
            EXPECT_EQ(surface.GetVkFormat(), expected) << what;
            if (textureId != 0)
            {
                // With one sample and a texture, the texture's image is rendered to directly and
                // no own image is needed.
                EXPECT_EQ(surface.ownImage, nullptr) << what;
            }
            // The block size divides the byte count further down, so a zero has to stop the test
            // here.
            ASSERT_GT(GetFormatBlockBytes(expected), 0u) << what;
            const std::vector<uint8_t> texels = ReadMip(*image, 0);
            EXPECT_EQ(texels.size(), size_t(8 * 8) * GetFormatBlockBytes(expected)) << what;
            EXPECT_EQ(texels, std::vector<uint8_t>(texels.size(), 0)) << what;
            // And it takes writes: a clear to ones (in any component type) leaves no texel zero.
            VkClearColorValue ones = {};
            // The clear colour is a union. Integer formats therefore receive the bit pattern of
            // 1.0f, 0x3F800000, which is also not zero.
            for (float& value : ones.float32)
                value = 1.0f;
            image->ClearColor(Begin(), ones);
            SubmitRecorded();
            const std::vector<uint8_t> written = ReadMip(*image, 0);
            const size_t texelBytes = GetFormatBlockBytes(expected);
            // One nonzero byte is enough for a texel to count as written. Asking for every byte
            // would be wrong: 1.0f in a 32-bit channel is stored as 00 00 80 3F.
            for (size_t texel = 0; texel < written.size() / texelBytes; ++texel)
            {
                const auto first = written.begin() + std::ptrdiff_t(texel * texelBytes);
                ASSERT_TRUE(std::any_of(first, first + std::ptrdiff_t(texelBytes), [](uint8_t b) { return b != 0; }))
                    << what << " texel " << texel;
            }
        }
    }
}

// A device without a depth-stencil format: depth surfaces that ask for it are made without image,
// while the 16-bit code still makes one.
TEST_F(VKRenderSurfaceTest, DepthSurfaceWithoutADeviceFormatHasNoImage)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The capabilities are shared by the whole process, so both values are saved and put back. The
    // checks in the loop are EXPECTs, which carry on after a failure, so the restoring lines are
    // still reached.
    const int32_t saved = caps.vkDepthStencilFormat;
    const bool savedSampleable = caps.hasStencilInDepthTexture;
    caps.vkDepthStencilFormat = 0;
    caps.hasStencilInDepthTexture = true; // a depth texture asks for the device's format too
    for (const int32_t textureId : {0, 90})
    {
        VKRenderSurface& none = NewSurface(16, 16, kVKSurfaceNone, 1, textureId);
        // The surface is marked as a depth surface before CreateDepth sees it.
        none.colorSurface = 0;
        VKRenderSurface::CreateDepth(none, Begin(), *m_Images, 2);
        SubmitRecorded();
        EXPECT_EQ(none.GetImage(0), nullptr) << textureId;
        EXPECT_EQ(none.GetVkFormat(), VK_FORMAT_UNDEFINED) << textureId;
    }
    caps.vkDepthStencilFormat = saved;
    caps.hasStencilInDepthTexture = savedSampleable;
    VKRenderSurface& depth16 = Depth(16, 16);
    ASSERT_NE(depth16.GetImage(0), nullptr);
    EXPECT_EQ(depth16.GetVkFormat(), VK_FORMAT_D16_UNORM);
}

TEST_F(VKRenderSurfaceTest, DepthTextureComparesOnlyForShadowMaps)
{
    VKRenderSurface& shadow = Depth(32, 32, kVKSurfaceShadowMap, 1, 67);
    VKRenderSurface& plain = Depth(32, 32, kVKSurfaceNone, 1, 68);
    ASSERT_NE(shadow.texture, nullptr);
    ASSERT_NE(plain.texture, nullptr);
    // Bits 10 and 11 of the sampler key hold the comparison setting. Here 0 means that the sampler
    // compares, as shadow maps need, and 1 that it returns the stored depth.
    EXPECT_EQ((shadow.texture->GetSamplerKey() >> 10) & 3, 0u);
    EXPECT_EQ((plain.texture->GetSamplerKey() >> 10) & 3, 1u);
    EXPECT_EQ(shadow.ownImage, nullptr);
    EXPECT_NE(shadow.texture->GetImage()->GetUsage() & VK_IMAGE_USAGE_SAMPLED_BIT, 0u);
    // Without a texture the depth buffer is the surface's own.
    VKRenderSurface& own = Depth(32, 32);
    ASSERT_NE(own.ownImage, nullptr);
    EXPECT_EQ(own.ownImage->GetLayout(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
}

TEST_F(VKRenderSurfaceTest, ImagesComeFromOwnImageThenSwapChainThenTexture)
{
    FakeSwapChain swapChain;
    for (int i = 0; i < 2; ++i)
    {
        swapChain.images[i] = Keep(m_Images->CreateColorSurfaceImage(kImageDimension2D, 1, {48, 40, 1}, test::kColorFormat,
                                                                     VulkanColorSpace::Linear, 1, 0, 1));
        swapChain.backBuffers[i] = Keep(m_Images->CreateColorSurfaceImage(kImageDimension2D, 1, {48, 40, 1}, test::kColorFormat,
                                                                          VulkanColorSpace::Linear, 1, 0, 1));
    }
    // The surface has no size of its own; the extent of 48 checked below comes from the bound swap
    // chain.
    VKRenderSurface& back = NewSurface(0, 0, kVKSurfaceNone, 1, 0);
    VKRenderSurface::InitBackBuffer(back);
    VKRenderSurface::BindSwapChain(back, &swapChain);
    // One sample needs no own image, so GetImage falls through to the swap chain.
    VKRenderSurface::RebuildColorBackBuffer(back, Begin(), *m_Images, 1, 1);
    SubmitRecorded();
    EXPECT_EQ(back.GetImage(1), swapChain.images[1]);
    EXPECT_EQ(back.GetImage(2), nullptr) << "beyond the image count";
    EXPECT_EQ(back.GetExtent().width, 48u);
    // The switch takes effect without binding again, so the surface asks its swap chain on each
    // GetImage call and keeps no image pointer from it.
    swapChain.usesBackBuffers = true;
    EXPECT_EQ(back.GetImage(1), swapChain.backBuffers[1]);
    EXPECT_EQ(back.GetResolveImage(1), nullptr) << "one sample resolves nothing";

    // Multisampled: an own image like the swap chain's takes precedence and resolves into it.
    VKRenderSurface::RebuildColorBackBuffer(back, Begin(), *m_Images, 0, 3);
    SubmitRecorded();
    ASSERT_NE(back.ownImage, nullptr);
    EXPECT_EQ(back.ownImage->GetSamples(), 4);
    EXPECT_EQ(back.GetImage(0), back.ownImage);
    // Back buffers are still switched on, so the resolve goes to the back buffer and not to the
    // swap chain's image.
    EXPECT_EQ(back.GetResolveImage(0), swapChain.backBuffers[0]);
    EXPECT_TRUE(back.Resolves());
    AttachmentViewRecord resolve = GetResolveViewRecord(back, Begin(), -1, 0, 0, 0);
    SubmitRecorded();
    EXPECT_EQ(resolve.GetView(), swapChain.backBuffers[0]->GetMainView());

    // The depth back buffer takes the swap chain's extent; depth format 0 makes nothing.
    VKRenderSurface& depth = NewSurface(0, 0, kVKSurfaceNone, 1, 0);
    VKRenderSurface::InitBackBuffer(depth);
    VKRenderSurface::SetDepthBackBuffer(depth);
    VKRenderSurface::RebuildDepthBackBuffer(depth, Begin(), *m_Images, swapChain, test::kDepth16, 1);
    SubmitRecorded();
    ASSERT_NE(depth.ownImage, nullptr);
    EXPECT_EQ(depth.ownImage->GetExtent().width, 48u);
    EXPECT_EQ(depth.ownImage->GetExtent().height, 40u);
    // Rebuilding with depth format 0 also drops the own image made by the rebuild just before.
    VKRenderSurface::RebuildDepthBackBuffer(depth, Begin(), *m_Images, swapChain, 0, 1);
    SubmitRecorded();
    EXPECT_EQ(depth.ownImage, nullptr);
}

TEST_F(VKRenderSurfaceTest, TextureRecordsByIdAreMadeOnceAndRemoved)
{
    VKTexture* record = m_Images->FindOrCreateTexture(71);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(m_Images->FindOrCreateTexture(71), record);
    EXPECT_EQ(m_Images->FindTexture(71), record);
    EXPECT_EQ(record->GetSampler(), m_Images->GetDefaultSampler());
    // Id 0 stands for a surface without a texture, so it never gets a record.
    EXPECT_EQ(m_Images->FindOrCreateTexture(0), nullptr);
    m_Images->RemoveTexture(71);
    EXPECT_EQ(m_Images->FindTexture(71), nullptr);
    EXPECT_EQ(GetTextureIdMap()->Find(71), nullptr);
    // A reserved id: removed, nothing destroyed; an absent id does nothing.
    m_Images->ReserveTextureId(72);
    m_Images->RemoveTexture(72);
    EXPECT_EQ(GetTextureIdMap()->Find(72), nullptr);
    m_Images->RemoveTexture(73);

    // A surface's release removes its record and sends the image to the deferred release.
    VKRenderSurface& surface = Color(16, 16, kVKSurfaceNone, 1, 74);
    ASSERT_NE(m_Images->FindTexture(74), nullptr);
    VKRenderSurface::Release(surface, *m_Images);
    EXPECT_EQ(m_Images->FindTexture(74), nullptr);
    EXPECT_EQ(surface.texture, nullptr);
}

// Render-texture format 19 is R32 signed integer: no format of its kind filters linearly.
constexpr int32_t kIntegerColorFormat = 19;

TEST_F(VKRenderSurfaceTest, FormatWithoutLinearFilteringSamplesWithPointUnlessComparing)
{
    VKRenderSurface& surface = NewSurface(16, 16, kVKSurfaceNone, 1, 75);
    VKRenderSurface::CreateColor(surface, Begin(), *m_Images, kIntegerColorFormat);
    SubmitRecorded();
    ASSERT_NE(surface.texture, nullptr);
    VKTexture& texture = *surface.texture;
    ASSERT_EQ(texture.GetVkFormat(), VK_FORMAT_R32_SINT);
    ASSERT_FALSE(FormatSupportsFeatures(VK_FORMAT_R32_SINT, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT));
    // Bits 8 and 9 of the key hold the filter: 0 is point and 1 bilinear.
    EXPECT_EQ((texture.GetSampler()->GetKey() >> 8) & 3, 0u) << "the default bilinear key samples with point";
    struct Case
    {
        int32_t filter;
        int32_t comparison;
        int32_t samplerFilter;
    };
    // A filter of 1 or 2 becomes 0 while comparison is 1 or 2, because the format cannot filter.
    // With comparison 0 the sampler compares, and the filter is kept as asked: {2, 1} gives 0, {2,
    // 0} gives 2.
    for (const Case& c : {Case{1, 2, 0}, Case{2, 1, 0}, Case{0, 2, 0}, Case{1, 0, 1}, Case{2, 0, 2}})
    {
        VKSamplerDescription description;
        description.filterMode = c.filter;
        description.comparison = c.comparison;
        texture.SetSamplerSettings(description);
        EXPECT_EQ((texture.GetSampler()->GetKey() >> 8) & 3, uint64_t(c.samplerFilter)) << c.filter << " " << c.comparison;
        // Two keys are in play. The texture remembers the settings as they were asked for, while
        // its sampler is looked up by the key adjusted to the format.
        EXPECT_EQ(texture.GetSamplerKey(), PackSamplerKey(description)) << "the texture's own key stays";
    }
    // The same effective key keeps the sampler; a filtering format keeps the filter.
    VKSamplerDescription bilinear;
    bilinear.filterMode = 2;
    bilinear.comparison = 0;
    // The last case of the loop already set filter 2 with comparison 0, so this call changes
    // nothing and answers null.
    EXPECT_EQ(texture.SetSamplerSettings(bilinear), nullptr);
    VKRenderSurface& filtering = Color(16, 16, kVKSurfaceNone, 1, 77);
    EXPECT_EQ((filtering.texture->GetSampler()->GetKey() >> 8) & 3, 1u);
}

TEST_F(VKRenderSurfaceTest, SampledRenderTargetMovesToShaderReadUnlessThereForFragments)
{
    VKRenderSurface& surface = Color(16, 16, kVKSurfaceNone, 1, 76);
    VKTexture& texture = *surface.texture;
    VKImage& image = *texture.GetImage();
    // The log records commands while it lives. Its lines are a static list, so they are read
    // through the class.
    test::CommandLog log;
    VKCommandBuffer& recorder = Begin();
    TransitionImage(recorder, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    // The barrier that made the image a colour attachment is dropped from the log, so the counts
    // below start with the sampling calls.
    test::CommandLog::Lines().clear();
    const VkSampler sampler = texture.GetSampler()->GetSampler();
    VkDescriptorImageInfo info = texture.GetSampledImageInfo(recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, sampler);
    EXPECT_EQ(info.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(info.imageView, image.GetMainView());
    EXPECT_EQ(info.sampler, sampler);
    ASSERT_EQ(test::CommandLog::Lines().size(), 1u);
    EXPECT_NE(test::CommandLog::Lines()[0].find("src=0x1c00 dst=0x80"), std::string::npos) << test::CommandLog::Lines()[0];
    texture.GetSampledImageInfo(recorder, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, sampler);
    EXPECT_EQ(test::CommandLog::Lines().size(), 1u) << "already readable by fragments";
    // The layout is already right here, but the earlier barrier covered the fragment stage alone.
    // Vertex shaders reading the image need a barrier of their own, even though no layout changes.
    texture.GetSampledImageInfo(recorder, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, sampler);
    EXPECT_EQ(test::CommandLog::Lines().size(), 2u) << "vertex stages need their barrier";
    SubmitRecorded();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
