#pragma once
// Test support of the render-target tests: the image fixture with the device's two caches (the
// image manager tells the framebuffer cache of destroyed views), the texture-id map, render
// surfaces made as the device makes them and released at the end, the capabilities the target
// code reads (restored afterwards), setups of colour and depth attachments, and read-back of
// any mip of an image.

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/vulkan/Targets/FramebufferCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"

namespace morix::test
{
// Render-texture format 0 (RGBA8, 37 linear) and the 16-bit depth code.
constexpr int32_t kColorFormat = 0;
constexpr int32_t kDepth16 = 1;

class TargetsTest : public ImageTest
{
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        if (GetTextureIdMap() == nullptr)
            CreateTextureIdMap();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        m_SavedResolve = caps.hasMultiSampleAutoResolve;
        m_SavedMemoryless = caps.hasMemorylessRenderTargets;
        caps.hasMultiSampleAutoResolve = true;
        caps.hasMemorylessRenderTargets = false;
        m_Framebuffers.emplace(m_Device);
        m_RenderPasses.emplace(m_Device);
        // The manager as the device makes it: destroyed attachment views reach the cache.
        m_Images.reset();
        m_Images.emplace();
        m_Images->Init(Context()->physicalDevice, m_Device, &Manager(), &*m_Framebuffers, *m_ReleaseQueue);
    }
    void TearDown() override
    {
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        for (std::unique_ptr<VKRenderSurface>& surface : m_Surfaces)
            VKRenderSurface::Release(*surface, *m_Images);
        m_Surfaces.clear();
        ImageTest::TearDown();
        m_Framebuffers.reset();
        m_RenderPasses.reset();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.hasMultiSampleAutoResolve = m_SavedResolve;
        caps.hasMemorylessRenderTargets = m_SavedMemoryless;
    }

    VKRenderSurface& NewSurface(int32_t width, int32_t height, VKSurfaceFlags flags, int32_t samples, int32_t textureId,
                                ImageDimension dimension = kImageDimension2D, int32_t volumeDepth = 1)
    {
        m_Surfaces.push_back(std::make_unique<VKRenderSurface>());
        VKRenderSurface& surface = *m_Surfaces.back();
        surface.textureID = textureId;
        surface.width = width;
        surface.height = height;
        surface.volumeDepth = volumeDepth;
        surface.samples = samples;
        surface.flags = flags;
        surface.dimension = dimension;
        return surface;
    }
    // Colour and depth surfaces made and their work submitted.
    VKRenderSurface& Color(int32_t width, int32_t height, VKSurfaceFlags flags = kVKSurfaceNone, int32_t samples = 1, int32_t textureId = 0,
                           ImageDimension dimension = kImageDimension2D, int32_t volumeDepth = 1)
    {
        VKRenderSurface& surface = NewSurface(width, height, flags, samples, textureId, dimension, volumeDepth);
        VKRenderSurface::CreateColor(surface, Begin(), *m_Images, kColorFormat);
        SubmitRecorded();
        return surface;
    }
    VKRenderSurface& Depth(int32_t width, int32_t height, VKSurfaceFlags flags = kVKSurfaceNone, int32_t samples = 1, int32_t textureId = 0)
    {
        VKRenderSurface& surface = NewSurface(width, height, flags, samples, textureId);
        surface.colorSurface = 0;
        VKRenderSurface::CreateDepth(surface, Begin(), *m_Images, kDepth16);
        SubmitRecorded();
        return surface;
    }

    // One subpass drawing every colour attachment; the depth attachment (if any) last.
    static RenderPassSetup MakeSetup(std::initializer_list<RenderPassAttachmentSetup> colors,
                                     std::optional<RenderPassAttachmentSetup> depth = std::nullopt)
    {
        RenderPassSetup setup;
        RenderSubPass& subpass = setup.subPasses.emplace_back();
        for (const RenderPassAttachmentSetup& color : colors)
        {
            subpass.colors.push_back(static_cast<int32_t>(setup.attachments.size()));
            setup.attachments.push_back(color);
        }
        if (depth)
        {
            setup.depthAttachment = static_cast<int32_t>(setup.attachments.size());
            setup.attachments.push_back(*depth);
        }
        return setup;
    }

    // The texels of one mip of layer 0: a colour format's own texel size; the depth aspect of a
    // depth format as 2 bytes each for 16-bit depth, else 4.
    std::vector<uint8_t> ReadMip(VKImage& image, uint32_t mip)
    {
        const VkExtent3D extent = image.GetMipExtent(mip);
        const VkFormat format = image.GetViewFormat();
        const uint32_t texelBytes = !IsDepthFormat(format) ? GetFormatBlockBytes(format) : format == VK_FORMAT_D16_UNORM ? 2 : 4;
        const size_t size = size_t(extent.width) * extent.height * texelBytes;
        HostBuffer buffer = MakeBuffer(size);
        VKCommandBuffer& recorder = Begin();
        {
            ScopedImageLayout layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy region = {};
            region.imageSubresource = {image.GetAspect() & ~VkImageAspectFlags(VK_IMAGE_ASPECT_STENCIL_BIT), mip, 0, 1};
            region.imageExtent = extent;
            recorder.CopyImageToBuffer(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &region);
        }
        SubmitRecorded();
        std::vector<uint8_t> bytes(size);
        std::memcpy(bytes.data(), buffer.memory.mapped, size);
        return bytes;
    }
    static uint32_t Texel(const std::vector<uint8_t>& bytes, size_t index)
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + index * 4, 4);
        return word;
    }

    std::optional<FramebufferCache> m_Framebuffers;
    std::optional<VKRenderPassCache> m_RenderPasses;
    std::vector<std::unique_ptr<VKRenderSurface>> m_Surfaces;
    bool m_SavedResolve = false;
    bool m_SavedMemoryless = false;
};
} // namespace morix::test
