/*
 * Builds Vulkan images with their memory and views, and records the barriers that move them
 * between layouts. Create or Adopt has to come first, because RecordParameters fills the usage,
 * aspect, size and counts that CreateViews, GetView, the barrier ranges and the destructor all
 * read. CreateViews lays the per-mip and per-layer views out in one array, and GetView computes an
 * index into it, so the two must agree on the order. The barrier functions share MakeBarrier; the
 * tracked layout and access supply the source half of the next transition, so they follow the
 * order of recording, not of execution on the GPU.
 */
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

#include <atomic>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEventHub.h"

namespace morix
{
namespace
{
// Decides both whether CreateViews makes per-subresource views and whether the destructor tells
// the framebuffer cache about views, so widening it changes both.
constexpr VkImageUsageFlags kAttachmentUsages = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;

// Dimensions whose barriers cover the full layer count. For the others, plain 2D among them,
// GetDefaultRange and TransitionImageSubresource stay on layer 0.
bool HasAllLayers(ImageDimension dimension)
{
    return dimension == kImageDimension3D || dimension == kImageDimensionCube || dimension == kImageDimension2DArray ||
           dimension == kImageDimensionCubeArray;
}

// The view type that spans the whole image. An unknown dimension falls to the default and is
// viewed as 2D.
VkImageViewType ViewTypeOf(ImageDimension dimension)
{
    switch (dimension)
    {
        case kImageDimension3D: return VK_IMAGE_VIEW_TYPE_3D;
        case kImageDimensionCube: return VK_IMAGE_VIEW_TYPE_CUBE;
        case kImageDimension2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        case kImageDimensionCubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
        default: return VK_IMAGE_VIEW_TYPE_2D;
    }
}

// The destination access is derived from the new layout; a caller that needs a narrower mask
// overwrites it before recording. The source access has to be passed in, since it depends on what
// was done to the image before.
VkImageMemoryBarrier MakeBarrier(const VKImage& image, VkAccessFlags srcAccess, VkImageLayout oldLayout, VkImageLayout newLayout,
                                 const VkImageSubresourceRange& range)
{
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = GetLayoutAccessMask(newLayout);
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // Both families ignored means no queue ownership transfer: the barrier orders work and changes
    // the layout within one queue family.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.GetImage();
    barrier.subresourceRange = range;
    return barrier;
}
} // namespace

// The values are sums of VkAccessFlagBits. 0x180, for example, is color attachment read (0x80)
// plus write (0x100), and 0x600 is depth-stencil read (0x200) plus write (0x400). Layouts not
// listed, the undefined one included, grant no access.
VkAccessFlags GetLayoutAccessMask(VkImageLayout layout)
{
    switch (layout)
    {
        case VK_IMAGE_LAYOUT_GENERAL: return 0x19e0;
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL: return 0x180;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL: return 0x600;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL: return 0x200;
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL: return 0x20;
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return 0x800;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return 0x1000;
        case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return 0x8000;
        default: return 0;
    }
}

VkPipelineStageFlags GetLayoutStages(VkImageLayout layout)
{
    if (layout == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL || layout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
        return VK_PIPELINE_STAGE_TRANSFER_BIT;
    return VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
}

VKImage::VKImage(DeferredReleaseQueue& queue, VkDevice device, DeviceMemoryAllocator* allocator, ImageViewUsers* framebufferCache)
    : DeferredObjectRelease(queue)
    , m_FramebufferCache(framebufferCache)
    , m_Allocator(allocator)
    , m_Device(device)
{
}

// Makes the image, then binds memory, then records the parameters. Recording happens even when the
// image or its memory was refused, so the getters then still answer the requested size and format;
// success shows only in the handle and the allocation.
void VKImage::Create(const VkPhysicalDeviceMemoryProperties& memoryProperties, const CreateParameters& parameters)
{
    // Vulkan allows a view in a format other than the image's only when the image was created with
    // the mutable flag. It is set just for a real difference, as it can cost the driver its
    // compression.
    const bool mutableFormat = parameters.viewFormat != VK_FORMAT_UNDEFINED && parameters.viewFormat != parameters.format;
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = parameters.dimension == kImageDimension3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    // Cube views can only be made of images carrying this flag, and it cannot be added after
    // creation.
    if (parameters.dimension == kImageDimensionCube || parameters.dimension == kImageDimensionCubeArray)
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    if (mutableFormat)
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    info.format = parameters.format;
    info.extent = parameters.extent;
    info.mipLevels = static_cast<uint32_t>(parameters.mips);
    info.arrayLayers = static_cast<uint32_t>(parameters.layers);
    // The sample count bits have the value of the count they name (4 is VK_SAMPLE_COUNT_4_BIT), so
    // the cast holds for the powers of two Vulkan defines.
    info.samples = static_cast<VkSampleCountFlagBits>(parameters.samples);
    info.tiling = parameters.tiling;
    info.usage = parameters.usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Matches the initial value of m_Layout, so the first tracked transition starts from the
    // layout the image really has.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // A refused image keeps the null handle: no memory is bound and no view is made for it.
    if (g_Vulkan.vkCreateImage(m_Device, &info, nullptr, &m_Image) != VK_SUCCESS)
        m_Image = VK_NULL_HANDLE;

    VkMemoryPropertyFlags wanted = parameters.memoryFlags;
    // Flags given by the caller are taken as they are; the tiling and the transient usage count
    // only when there are none. Linear images then get host-visible, coherent memory that the CPU
    // can map and write without flushes.
    if (wanted == 0)
    {
        wanted = parameters.tiling == VK_IMAGE_TILING_OPTIMAL ? VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT
                                                              : VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        if ((parameters.usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) != 0)
            wanted |= VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    }
    if (m_Allocator != nullptr)
    {
        m_Memory = AllocateImageMemory(m_Device, memoryProperties, *m_Allocator, m_Image, wanted);
        // The second try drops only the device-local bit and keeps the rest: a plain optimal image
        // that asked for device-local memory alone asks for no particular property the second
        // time.
        if (!m_Memory.IsValid() && parameters.retryWithoutDeviceLocal && (wanted & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0)
            m_Memory =
                AllocateImageMemory(m_Device, memoryProperties, *m_Allocator, m_Image, wanted & ~VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    }

    RecordParameters(parameters, info.imageType);
}

void VKImage::RecordParameters(const CreateParameters& parameters, VkImageType imageType)
{
    m_Usage = parameters.usage;
    m_ViewFormat = parameters.viewFormat != VK_FORMAT_UNDEFINED ? parameters.viewFormat : parameters.format;
    m_Layers = parameters.layers;
    m_Mips = parameters.mips;
    m_Width = parameters.extent.width;
    m_Height = parameters.extent.height;
    m_Depth = parameters.extent.depth;
    m_Tiling = parameters.tiling;
    m_ImageType = imageType;
    m_Samples = parameters.samples;
    m_Dimension = parameters.dimension;
    // The aspect comes from the image's own format, not from the view format. Combined formats
    // collect both bits, and color is used only when neither test matched, so the mask is not
    // empty.
    m_Aspect = 0;
    if (IsDepthFormat(parameters.format))
        m_Aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (IsStencilFormat(parameters.format))
        m_Aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    if (m_Aspect == 0)
        m_Aspect = VK_IMAGE_ASPECT_COLOR_BIT;
}

// Leaves m_Memory untouched, so there is nothing to free for the image. Without a Detach before
// destruction, the destructor would destroy a VkImage that belongs to its other owner.
void VKImage::Adopt(VkImage image, const CreateParameters& parameters)
{
    m_Image = image;
    RecordParameters(parameters, parameters.dimension == kImageDimension3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D);
}

// Only the image handle is given up. Views made for it stay with this object and are still
// destroyed by the destructor.
VkImage VKImage::Detach()
{
    const VkImage image = m_Image;
    m_Image = VK_NULL_HANDLE;
    return image;
}

VkImageView VKImage::MakeView(VkDevice device, VkImageViewType type, VkFormat format, const VkComponentMapping& mapping,
                              const VkImageSubresourceRange& range)
{
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = m_Image;
    info.viewType = type;
    info.format = format;
    info.components = mapping;
    info.subresourceRange = range;
    VkImageView view = VK_NULL_HANDLE;
    const VkResult result = g_Vulkan.vkCreateImageView(device, &info, nullptr, &view);
    // A failed view is reported and answered as null. CreateViews stores that null in its array
    // slot, so the indices of later views do not shift.
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, "VKImage", __LINE__);
        return VK_NULL_HANDLE;
    }
    return view;
}

void VKImage::CreateViews(VkDevice device, const VkComponentMapping& mapping, VkFormat storageFormat)
{
    const VkImageViewType mainType = ViewTypeOf(m_Dimension);
    const VkImageSubresourceRange all = {m_Aspect, 0, static_cast<uint32_t>(m_Mips), 0, static_cast<uint32_t>(m_Layers)};
    m_MainView = MakeView(device, mainType, m_ViewFormat, mapping, all);
    if ((m_Usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0)
        m_StorageView = MakeView(device, mainType, storageFormat, mapping, all);
    // The three combined depth-stencil formats have consecutive enum values, so a range test finds
    // them. The main view keeps both aspects for attachment use, while the two extra views select
    // one each.
    if (m_ViewFormat >= VK_FORMAT_D16_UNORM_S8_UINT && m_ViewFormat <= VK_FORMAT_D32_SFLOAT_S8_UINT)
    {
        VkImageSubresourceRange stencil = all;
        stencil.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
        m_StencilView = MakeView(device, mainType, m_ViewFormat, mapping, stencil);
        VkImageSubresourceRange depth = all;
        depth.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
        m_DepthView = MakeView(device, mainType, m_ViewFormat, mapping, depth);
    }
    const uint32_t mips = static_cast<uint32_t>(m_Mips);
    const uint32_t layers = static_cast<uint32_t>(m_Layers);
    if ((m_Usage & kAttachmentUsages) == 0 || (mips <= 1 && layers <= 1))
        return;
    const bool both = mips > 1 && layers > 1;
    m_SubresourceViews.clear();
    // With 4 mips and 6 layers there are 4 all-layer views plus 24 single ones, 28 in total, which
    // is 4 x (6 + 1).
    m_SubresourceViews.reserve(both ? mips * (layers + 1) : mips * layers);
    if (both)
    {
        // The all-layer views go first, one per mip, and take the row that GetView reaches as
        // layer -1.
        for (uint32_t mip = 0; mip < mips; ++mip)
            m_SubresourceViews.push_back(MakeView(device, mainType, m_ViewFormat, mapping, {m_Aspect, mip, 1, 0, layers}));
    }
    // A 3D image has no 2D views of its own (it is not made 2D-array compatible): its per-mip
    // views are 3D ones.
    const VkImageViewType singleType = m_ImageType == VK_IMAGE_TYPE_3D ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
    // Layers outside, mips inside: the views of one layer lie next to each other, as the index in
    // GetView expects.
    for (uint32_t layer = 0; layer < layers; ++layer)
        for (uint32_t mip = 0; mip < mips; ++mip)
            m_SubresourceViews.push_back(MakeView(device, singleType, m_ViewFormat, mapping, {m_Aspect, mip, 1, layer, 1}));
}

VkImageView VKImage::GetView(ImageViewPurpose purpose, int32_t face, int32_t slice, int32_t mip) const
{
    // Stencil and storage requests are answered before the subresource is looked at, so face,
    // slice and mip have no effect on them.
    if (purpose == ImageViewPurpose::Stencil)
        return m_StencilView != VK_NULL_HANDLE ? m_StencilView : m_MainView;
    if (purpose == ImageViewPurpose::Storage)
        return m_StorageView;
    // Comes before the range check: an image with a single subresource answers its main view
    // whatever face, slice or mip is asked for.
    if (m_Mips == 1 && m_Layers == 1)
        return m_MainView;
    int32_t layer = 0;
    // Plain 2D images keep layer 0 and ignore both arguments. For cube arrays the slice counts
    // single layers, not whole cubes, as it is checked against the layer count.
    if (m_Dimension == kImageDimensionCube)
        layer = face;
    else if (m_Dimension == kImageDimension3D || m_Dimension == kImageDimension2DArray || m_Dimension == kImageDimensionCubeArray)
        layer = slice;
    const bool both = m_Mips > 1 && m_Layers > 1;
    if (layer < -1 || layer >= m_Layers || mip < 0 || mip >= m_Mips)
    {
        static std::atomic<bool> s_Reported{false};
        // The flag is shared by all images, and exchange lets exactly one thread see false, so one
        // line is logged per run.
        if (!s_Reported.exchange(true))
            MORIX_LOG_ERROR("Vulkan image: no view of layer %d, mip %d in an image of %d layers and %d mips", layer, mip, m_Layers, m_Mips);
        return VK_NULL_HANDLE;
    }
    // Images without per-subresource views (no attachment usage) have the main view only.
    if (m_SubresourceViews.empty())
        return m_MainView;
    if (layer == -1)
        return both ? (static_cast<size_t>(mip) < m_SubresourceViews.size() ? m_SubresourceViews[mip] : VK_NULL_HANDLE) : m_MainView;
    // With 4 mips and 6 layers, layer 2 and mip 3 give (2 + 1) x 4 + 3 = 15: the 4 all-layer views
    // come first, then 8 views of layers 0 and 1. Without the leading row, the layer is not moved
    // up by one.
    const size_t index = both ? size_t(layer + 1) * m_Mips + mip : size_t(layer) * m_Mips + mip;
    return index < m_SubresourceViews.size() ? m_SubresourceViews[index] : VK_NULL_HANDLE;
}

// Users go before what they use: framebuffers before their view, views before the image, the image
// before its memory.
VKImage::~VKImage()
{
    ResourceEventHub& hub = GetResourceEventHub();
    const bool attachment = (m_Usage & kAttachmentUsages) != 0;
    auto destroyView = [&](VkImageView view, bool framebufferView) {
        if (view == VK_NULL_HANDLE)
            return;
        // Must precede the destruction of the view, because cached framebuffers still refer to it.
        // Storage, stencil and depth views pass false and skip this step.
        if (attachment && framebufferView && m_FramebufferCache != nullptr)
            m_FramebufferCache->ReleaseImageView(view);
        hub.NotifyImageViewDestroyed(view);
        g_Vulkan.vkDestroyImageView(m_Device, view, nullptr);
    };
    destroyView(m_MainView, true);
    destroyView(m_StorageView, false);
    destroyView(m_StencilView, false);
    destroyView(m_DepthView, false);
    for (VkImageView view : m_SubresourceViews)
        destroyView(view, true);
    m_SubresourceViews.clear();
    if (m_Image != VK_NULL_HANDLE)
    {
        hub.NotifyImageDestroyed(m_Image);
        g_Vulkan.vkDestroyImage(m_Device, m_Image, nullptr);
    }
    if (m_Memory.IsValid() && m_Allocator != nullptr)
        m_Allocator->Free(m_Device, m_Memory);
}

VkImageSubresourceRange VKImage::GetDefaultRange() const
{
    return {m_Aspect, 0, static_cast<uint32_t>(m_Mips), 0, HasAllLayers(m_Dimension) ? static_cast<uint32_t>(m_Layers) : 1u};
}

VkExtent3D VKImage::GetMipExtent(uint32_t mip) const
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test. For a 256 x 64
    // image, mip 7 gives 2 x 1: 64 >> 7 is 0 and is raised to 1.
    auto shifted = [mip](uint32_t size) {
        const uint32_t value = mip < 32 ? size >> mip : 0;
        return value != 0 ? value : 1u;
    };
    return {shifted(m_Width), shifted(m_Height), shifted(m_Depth)};
}

void TransitionImage(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout newLayout, VkPipelineStageFlags srcStages,
                     VkPipelineStageFlags dstStages)
{
    // The tracked access becomes the source mask, so the caller's source stages must cover the
    // stages where that access took place.
    const VkImageMemoryBarrier barrier = MakeBarrier(image, image.m_Access, image.m_Layout, newLayout, image.GetDefaultRange());
    commandBuffer.ImageBarrier(srcStages, dstStages, 1, &barrier);
    image.m_Layout = newLayout;
    image.m_Access = barrier.dstAccessMask;
}

void TransitionImage(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout newLayout, VkPipelineStageFlags srcStages,
                     VkPipelineStageFlags dstStages, VkAccessFlags dstAccess)
{
    VkImageMemoryBarrier barrier = MakeBarrier(image, image.m_Access, image.m_Layout, newLayout, image.GetDefaultRange());
    // Vulkan requires each access bit to be supported by the given stages. The full mask of the
    // general layout holds attachment and transfer bits that a shader stage alone does not
    // support.
    barrier.dstAccessMask = dstAccess;
    commandBuffer.ImageBarrier(srcStages, dstStages, 1, &barrier);
    image.m_Layout = newLayout;
    image.m_Access = dstAccess;
}

void DiscardAndTransitionImage(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout newLayout, VkPipelineStageFlags srcStages,
                               VkPipelineStageFlags dstStages)
{
    // An old layout of undefined lets the driver discard the texels, so this suits only images
    // that are about to be fully rewritten. The tracked layout plays no part, and the source
    // stages alone order the barrier after earlier work.
    const VkImageMemoryBarrier barrier = MakeBarrier(image, 0, VK_IMAGE_LAYOUT_UNDEFINED, newLayout, image.GetDefaultRange());
    commandBuffer.ImageBarrier(srcStages, dstStages, 1, &barrier);
    image.m_Layout = newLayout;
    image.m_Access = barrier.dstAccessMask;
}

// The tracked state stays as it was, so the caller has to keep the returned access and pass it as
// the source access of the barrier that leads back.
VkAccessFlags ChangeImageLayout(VKCommandBuffer& commandBuffer, VKImage& image, VkAccessFlags srcAccess, VkImageLayout oldLayout,
                                VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages)
{
    const VkImageMemoryBarrier barrier = MakeBarrier(image, srcAccess, oldLayout, newLayout, image.GetDefaultRange());
    commandBuffer.ImageBarrier(srcStages, dstStages, 1, &barrier);
    return barrier.dstAccessMask;
}

VkAccessFlags TransitionImageSubresource(VKCommandBuffer& commandBuffer, VKImage& image, VkAccessFlags srcAccess, VkImageLayout oldLayout,
                                         VkImageLayout newLayout, VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages,
                                         int32_t face, int32_t slice, int32_t mip)
{
    // Starts as all mips of layer 0 and is narrowed or widened below. Face 3, mip 2 of a cube ends
    // as base mip 2 and base layer 3, with one of each. Indices are not checked here, so the
    // caller keeps them inside the image.
    VkImageSubresourceRange range = {image.GetAspect(), 0, static_cast<uint32_t>(image.GetMips()), 0, 1};
    if (mip >= 0)
    {
        range.baseMipLevel = static_cast<uint32_t>(mip);
        range.levelCount = 1;
    }
    const ImageDimension dimension = image.GetDimension();
    int32_t layer = 0;
    bool layered = false;
    if (dimension == kImageDimensionCube)
    {
        layer = face;
        layered = true;
    }
    else if (HasAllLayers(dimension))
    {
        layer = slice;
        layered = true;
    }
    if (layered)
    {
        if (layer < 0)
            range.layerCount = static_cast<uint32_t>(image.GetLayers());
        else
            range.baseArrayLayer = static_cast<uint32_t>(layer);
    }
    const VkImageMemoryBarrier barrier = MakeBarrier(image, srcAccess, oldLayout, newLayout, range);
    commandBuffer.ImageBarrier(srcStages, dstStages, 1, &barrier);
    return barrier.dstAccessMask;
}

ScopedImageLayout::ScopedImageLayout(VKCommandBuffer& commandBuffer, VKImage& image, VkImageLayout temporaryLayout)
    : m_CommandBuffer(commandBuffer)
    , m_Image(image)
    , m_TemporaryLayout(temporaryLayout)
{
    // Needs an image that has already left the undefined layout: the destructor moves it back to
    // the tracked layout, and Vulkan does not accept undefined as the target of a transition.
    m_TemporaryAccess = ChangeImageLayout(commandBuffer, image, image.GetAccess(), image.GetLayout(), temporaryLayout,
                                          GetLayoutStages(image.GetLayout()), GetLayoutStages(temporaryLayout));
}

ScopedImageLayout::~ScopedImageLayout()
{
    // Reads the tracked layout again instead of a saved copy, so no tracked transition of this
    // image may be recorded within the scope. The command buffer and the image are held by
    // reference and must outlive this object.
    ChangeImageLayout(m_CommandBuffer, m_Image, m_TemporaryAccess, m_TemporaryLayout, m_Image.GetLayout(),
                      GetLayoutStages(m_TemporaryLayout), GetLayoutStages(m_Image.GetLayout()));
}
} // namespace morix
