#pragma once
// VKRenderSurface: the Vulkan back end's render surface, the device layer's record followed by
// the images behind it. A render texture's colour or depth buffer normally lives in the image of
// the texture's VKTexture record, so that it can be sampled later; the surface keeps an image of
// its own when it renders multisampled into a single-sample texture, when it is memoryless, or
// when it has no texture. The colour back buffer takes its images from the swap chain, reached
// through SwapChainImageSource.
//
// Image sources in order: own image, then the swap chain's (its back buffer when it uses one),
// then the texture's.
//
// Threads: created and released on the render thread; read by the recording threads.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Targets/SwapChainImageSource.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
class VKCommandBuffer;
class VKImage;
class VKImageManager;
class VKTexture;

// The bits of the surface flags this back end reads.
enum VKSurfaceFlags : uint32_t
{
    kVKSurfaceNone = 0,
    kVKSurfaceMipMaps = 0x2,
    kVKSurfaceSRGB = 0x4,
    kVKSurfaceShadowMap = 0x8,
    kVKSurfaceRandomWrite = 0x10,
    kVKSurfaceNoBuffer = 0x40,
    kVKSurfaceAutoMips = 0x80,
    kVKSurfaceXREyeTexture = 0x400,
    kVKSurfaceMemoryless = 0x2000,
    kVKSurfaceMultisampledTexture = 0x4000,
};
MORIX_ENUM_FLAGS(VKSurfaceFlags);

// n rounded up to a power of two: 1 for 0 and 1, at most 64.
int32_t NextPow2SampleCount(int32_t samples);

struct VKRenderSurface : RenderSurfaceBase
{
    VKTexture* texture = nullptr;
    VKImage* ownImage = nullptr;
    const SwapChainImageSource* swapChain = nullptr;

    // Always true; a failed image leaves the surface without it.
    static bool CreateColor(VKRenderSurface& surface, VKCommandBuffer& commandBuffer, VKImageManager& manager, int32_t renderTextureFormat);
    static bool CreateDepth(VKRenderSurface& surface, VKCommandBuffer& commandBuffer, VKImageManager& manager, int32_t depthFormat);
    static void Release(VKRenderSurface& surface, VKImageManager& manager);

    static void InitBackBuffer(VKRenderSurface& surface);
    static void BindSwapChain(VKRenderSurface& surface, const SwapChainImageSource* swapChain);
    static void SetDepthBackBuffer(VKRenderSurface& surface);
    static void RebuildColorBackBuffer(VKRenderSurface& surface, VKCommandBuffer& commandBuffer, VKImageManager& manager, uint32_t index,
                                       int32_t samples);
    static void RebuildDepthBackBuffer(VKRenderSurface& surface, VKCommandBuffer& commandBuffer, VKImageManager& manager,
                                       const SwapChainImageSource& swapChain, int32_t depthFormat, int32_t samples);

    bool IsColorBackBuffer() const { return colorSurface != 0 && swapChain != nullptr; }
    VKImage* GetImage(uint32_t index) const;
    VKImage* GetResolveImage(uint32_t index) const;
    // The same, with the use recorded in the command buffer's frame value.
    VKImage* GetImageForUse(uint32_t index, const VKCommandBuffer& commandBuffer) const;
    VKImage* GetResolveImageForUse(uint32_t index, const VKCommandBuffer& commandBuffer) const;
    bool Resolves() const;
    VkFormat GetVkFormat() const;
    int32_t GetLayerCount() const;
    int32_t GetMipCount() const;
    VkExtent3D GetExtent() const;
    void SetDebugName(const char*) {}
};

// The XR device's notice that a colour surface with kVKSurfaceXREyeTexture got its texture image;
// installed by the XR module while a device exists (none: nothing is told). Its answer is ignored.
using VREyeTextureNotice = bool (*)(const VKRenderSurface& surface, VKTexture& texture, VKImage& image);
void SetVREyeTextureNotice(VREyeTextureNotice notice);

// Layers and depth of a surface by its dimension; the mip count of its flags and size.
int32_t GetSurfaceLayerCount(const RenderSurfaceBase& surface);
int32_t GetSurfaceDepth(const RenderSurfaceBase& surface);
int32_t GetSurfaceMipCount(const RenderSurfaceBase& surface);
} // namespace morix
