#pragma once
// VKImage: the back end's one image object (textures, render surfaces, multisampled companions,
// transfer images). It owns the VkImage, the memory bound to it and its views, and tracks the
// layout and access mask of the recorded work, so every operation can put the right barrier in
// front of itself. Only TransitionImage and DiscardAndTransitionImage change the tracked state;
// every other operation (ScopedImageLayout, the transfers of Images/ImageTransfers.h) brings the
// image into the layout it needs and back.
//
// Images are made by VKImageManager and destroyed through the deferred release once the GPU is
// past their last use. Views: a main view of all mips and layers; a storage view for storage
// usage; a stencil view for combined depth-stencil formats; and for attachment images with
// several mips or layers, per-mip all-layer views (when both exceed 1) and per-layer, per-mip
// views, looked up by GetView.
//
// Threads: the thread that records the work touching the image; destruction runs where the
// deferred release runs.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"

namespace morix
{
class VKCommandBuffer;

// What keeps framebuffers of an image's attachment views (the device's framebuffer cache): told
// before each such view is destroyed.
class ImageViewUsers
{
public:
    virtual void ReleaseImageView(VkImageView view) = 0;

protected:
    ~ImageViewUsers() = default;
};

enum class ImageViewPurpose : int32_t
{
    Default = 0,
    Stencil = 1,
    Storage = 2,
};

// The engine's texture dimensions as images carry them.
enum ImageDimension : int32_t
{
    kImageDimensionUnknown = -1,
    kImageDimension2D = 2,
    kImageDimension3D = 3,
    kImageDimensionCube = 4,
    kImageDimension2DArray = 5,
    kImageDimensionCubeArray = 6,
};

class VKImage final : public DeferredObjectRelease
{
public:
    VKImage(DeferredReleaseQueue& queue, VkDevice device, DeviceMemoryAllocator* allocator, ImageViewUsers* framebufferCache);
    ~VKImage() override;

    // Makes the views; every view uses the mapping, the storage view the storage format.
    void CreateViews(VkDevice device, const VkComponentMapping& mapping, VkFormat storageFormat);
    // Stencil: the stencil view, else the main view. Storage: the storage view. Otherwise the
    // view of a face (cubes) or slice (3D and arrays), -1 for all, and a mip; a face, slice or
    // mip outside the image answers null (logged once).
    VkImageView GetView(ImageViewPurpose purpose, int32_t face, int32_t slice, int32_t mip) const;
    // Accepted; the Vulkan objects stay unnamed.
    void SetName(const char*) {}

    // A clear of every mip and layer, from and back to the tracked layout.
    void ClearColor(VKCommandBuffer& commandBuffer, const VkClearColorValue& color);
    void ClearDepthStencil(VKCommandBuffer& commandBuffer, uint32_t stencil, float depth);

    // The image aspect, all mips; all layers for 3D, cube and array images, else layer 0.
    VkImageSubresourceRange GetDefaultRange() const;
    // The extent of a mip (at least 1 texel on each axis).
    VkExtent3D GetMipExtent(uint32_t mip) const;

    VkImage GetImage() const { return m_Image; }
    const DeviceMemoryAllocation& GetMemory() const { return m_Memory; }
    VkImageLayout GetLayout() const { return m_Layout; }
    VkAccessFlags GetAccess() const { return m_Access; }
    VkImageAspectFlags GetAspect() const { return m_Aspect; }
    VkImageUsageFlags GetUsage() const { return m_Usage; }
    VkFormat GetViewFormat() const { return m_ViewFormat; }
    VkExtent3D GetExtent() const { return {m_Width, m_Height, m_Depth}; }
    VkImageTiling GetTiling() const { return m_Tiling; }
    VkImageType GetImageType() const { return m_ImageType; }
    int32_t GetSamples() const { return m_Samples; }
    int32_t GetLayers() const { return m_Layers; }
    int32_t GetMips() const { return m_Mips; }
    ImageDimension GetDimension() const { return m_Dimension; }
    VkImageView GetMainView() const { return m_MainView; }
    VkImageView GetStorageView() const { return m_StorageView; }
    VkImageView GetStencilView() const { return m_StencilView; }
    // The view a shader samples: a combined depth-stencil image's depth-only view (Vulkan
    // refuses a sampled view of both aspects), else the main view.
    VkImageView GetSampledView() const { return m_DepthView != VK_NULL_HANDLE ? m_DepthView : m_MainView; }
    const dynamic_array<VkImageView>& GetSubresourceViews() const { return m_SubresourceViews; }

    // Creation (VKImageManager): the Vulkan image and its memory, the parameters recorded.
    struct CreateParameters
    {
        VkFormat format = VK_FORMAT_UNDEFINED;
        // VK_FORMAT_UNDEFINED: the image's own.
        VkFormat viewFormat = VK_FORMAT_UNDEFINED;
        ImageDimension dimension = kImageDimension2D;
        int32_t layers = 1;
        VkExtent3D extent = {1, 1, 1};
        int32_t mips = 1;
        VkImageUsageFlags usage = 0;
        int32_t samples = 1;
        VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL;
        // False: the wanted memory flags are not retried without the device-local bit.
        bool retryWithoutDeviceLocal = true;
        // Overrides the flags the tiling wants (0: by tiling and usage).
        VkMemoryPropertyFlags memoryFlags = 0;
    };
    void Create(const VkPhysicalDeviceMemoryProperties& memoryProperties, const CreateParameters& parameters);
    // Wraps an image another object owns (a swap chain's): no memory; the parameters recorded
    // as Create records them. Detach hands the image back, so that destruction leaves it alone.
    void Adopt(VkImage image, const CreateParameters& parameters);
    VkImage Detach();

private:
    friend void TransitionImage(VKCommandBuffer&, VKImage&, VkImageLayout, VkPipelineStageFlags, VkPipelineStageFlags);
    friend void TransitionImage(VKCommandBuffer&, VKImage&, VkImageLayout, VkPipelineStageFlags, VkPipelineStageFlags, VkAccessFlags);
    friend void DiscardAndTransitionImage(VKCommandBuffer&, VKImage&, VkImageLayout, VkPipelineStageFlags, VkPipelineStageFlags);
    void RecordParameters(const CreateParameters& parameters, VkImageType imageType);
    VkImageView MakeView(VkDevice device, VkImageViewType type, VkFormat format, const VkComponentMapping& mapping,
                         const VkImageSubresourceRange& range);

    VkImage m_Image = VK_NULL_HANDLE;
    DeviceMemoryAllocation m_Memory;
    VkImageLayout m_Layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageAspectFlags m_Aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    VkImageUsageFlags m_Usage = 0;
    VkAccessFlags m_Access = 0;
    VkFormat m_ViewFormat = VK_FORMAT_UNDEFINED;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Depth = 0;
    VkImageTiling m_Tiling = VK_IMAGE_TILING_OPTIMAL;
    VkImageType m_ImageType = VK_IMAGE_TYPE_2D;
    int32_t m_Samples = 1;
    int32_t m_Layers = 1;
    int32_t m_Mips = 1;
    ImageDimension m_Dimension = kImageDimensionUnknown;
    VkImageView m_MainView = VK_NULL_HANDLE;
    VkImageView m_StorageView = VK_NULL_HANDLE;
    VkImageView m_StencilView = VK_NULL_HANDLE;
    VkImageView m_DepthView = VK_NULL_HANDLE;
    dynamic_array<VkImageView> m_SubresourceViews{kMemGfxDevice};
    ImageViewUsers* m_FramebufferCache;
    DeviceMemoryAllocator* m_Allocator;
    VkDevice m_Device;
};

// The access mask a barrier into the layout grants.
VkAccessFlags GetLayoutAccessMask(VkImageLayout layout);
// Transfer layouts pair with the transfer stage, all others with all graphics stages.
VkPipelineStageFlags GetLayoutStages(VkImageLayout layout);

// Image layouts, recorded as barriers into the command buffer. TransitionImage and
// DiscardAndTransitionImage change the image's tracked layout and access; the others leave them
// and answer the access the new layout grants.
void TransitionImage(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout newLayout, VkPipelineStageFlags srcStages,
                     VkPipelineStageFlags dstStages);
// The same with the access the new use needs in place of all the layout grants: a shader stage
// supports only shader reads and writes, so a move for a shader binding asks those alone.
void TransitionImage(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout newLayout, VkPipelineStageFlags srcStages,
                     VkPipelineStageFlags dstStages, VkAccessFlags dstAccess);
// The same from the undefined layout and no access: the image's contents are dropped.
void DiscardAndTransitionImage(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout newLayout, VkPipelineStageFlags srcStages,
                               VkPipelineStageFlags dstStages);
VkAccessFlags ChangeImageLayout(VKCommandBuffer& commandBuffer, VKImage& image, VkAccessFlags srcAccess, VkImageLayout oldLayout,
                                VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages);
// One mip (all when mip < 0) of one face or slice (all when below 0; layer 0 for 2D).
VkAccessFlags TransitionImageSubresource(VKCommandBuffer& commandBuffer, VKImage& image, VkAccessFlags srcAccess, VkImageLayout oldLayout,
                                         VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages,
                                         int32_t face, int32_t slice, int32_t mip);

// Moves the image into a layout for its scope and back, with the tracked state untouched.
class ScopedImageLayout
{
public:
    ScopedImageLayout(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout temporaryLayout);
    ~ScopedImageLayout();
    ScopedImageLayout(const ScopedImageLayout&) = delete;
    ScopedImageLayout& operator=(const ScopedImageLayout&) = delete;

private:
    VKCommandBuffer& m_CommandBuffer;
    VKImage& m_Image;
    VkImageLayout m_TemporaryLayout;
    VkAccessFlags m_TemporaryAccess;
};
} // namespace morix
