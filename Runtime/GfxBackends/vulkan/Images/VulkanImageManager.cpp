/*
 * Turns surface and texture requests into image creation parameters, checks surface formats
 * against the device before an image is made, and answers samplers, compute buffers and texture
 * records by key or id. The image makers here meet in NewImage, which gives each image the
 * manager's allocator, release queue and framebuffer cache; surfaces and multisampled images then
 * get their views. Init has to run first, since it sets those shared members and makes the default
 * sampler that new texture records start with. Texture records live in the device's TextureIdMap,
 * not in the manager, so the id methods do nothing or answer null when there is no map.
 */
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

namespace morix
{
namespace
{
constexpr VkImageUsageFlags kTransferUsages = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
constexpr VkComponentMapping kIdentityMapping = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                                 VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
// What a reserved texture id holds in the map.
void* const kReservedTextureId = reinterpret_cast<void*>(uintptr_t(1));

// Whether the device can make an attachment image of this format with these usages in optimal
// tiling (storage usage asks it of the storage format). An image of a format the device cannot
// make is never created: the creation is undefined, and the driver or a layer may hand back a
// handle that crashes the first barrier.
bool CanMakeSurfaceImage(VkFormat format, VkFormat storageFormat, VkImageUsageFlags usage, VkFormatFeatureFlags attachmentFeature)
{
    // Undefined is refused before the device is asked, so a format code that maps to no Vulkan
    // format ends in the caller's error message and a null image.
    if (format == VK_FORMAT_UNDEFINED || storageFormat == VK_FORMAT_UNDEFINED)
        return false;
    VkFormatFeatureFlags required = attachmentFeature;
    // A sampled depth surface, for instance, is asked for the depth-stencil attachment and
    // sampled-image features together.
    if ((usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0)
        required |= VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    if (!FormatSupportsFeatures(format, VK_IMAGE_TILING_OPTIMAL, required))
        return false;
    // The two formats differ for a random-write sRGB surface: its sRGB view format was tested for
    // attachment and sampling above, its linear image format is tested for storage here.
    return (usage & VK_IMAGE_USAGE_STORAGE_BIT) == 0 ||
           FormatSupportsFeatures(storageFormat, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
}

// An attachment's usages: its own kind, input, and transfers unless the image is transient.
VkImageUsageFlags AttachmentUsage(VkImageUsageFlags usage, VkImageUsageFlags attachmentUsage)
{
    usage |= attachmentUsage | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    // Vulkan lets a transient image carry attachment usages only, so transfer bits would make its
    // creation invalid.
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        usage |= kTransferUsages;
    return usage;
}

// Fills what the texture and surface makers have in common. Format, view format and tiling are
// left as the caller or the defaults set them.
void SetImageShape(VKImage::CreateParameters& parameters, ImageDimension dimension, int32_t layers, VkExtent3D extent, int32_t mips,
                   VkImageUsageFlags usage, int32_t samples)
{
    parameters.dimension = dimension;
    parameters.layers = layers;
    parameters.extent = extent;
    parameters.mips = mips;
    parameters.usage = usage;
    parameters.samples = samples;
}
} // namespace

void VKImageManager::Init(VkPhysicalDevice physicalDevice, VkDevice device, BufferManager* bufferManager, ImageViewUsers* framebufferCache,
                          DeferredReleaseQueue& releaseQueue)
{
    m_PhysicalDevice = physicalDevice;
    m_MemoryProperties = {};
    m_Device = device;
    m_BlockAllocator.emplace(256, 0x40000, 128);
    // Points into the optional's own storage, so it must not outlive m_BlockAllocator. Non-null
    // also marks the manager as initialised, which Shutdown tests.
    m_Allocator = &*m_BlockAllocator;
    m_BufferManager = bufferManager;
    m_FramebufferCache = framebufferCache;
    m_ReleaseQueue = &releaseQueue;
    m_SamplerCache.Create(releaseQueue);
    // Entries of an earlier run would point to samplers of that run; null sends the first lookup
    // of each state to FillSamplerState.
    for (std::atomic<VKSampler*>& entry : m_SamplerTable)
        entry.store(nullptr, std::memory_order_relaxed);
    m_Buffers.clear();
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_MemoryProperties);
    // Packs to key 0x901: level 1, filter 1 at bit 8 (0x100) and comparison 2 at bit 10 (0x800),
    // with the wraps (repeat) and the bias zero. The sampler is made last because GetSampler needs
    // both m_Device and the created cache.
    VKSamplerDescription bilinear;
    bilinear.filterMode = 1;
    bilinear.anisoLevel = 1;
    bilinear.mipBias = 0.0f;
    bilinear.comparison = 2;
    m_DefaultSampler = GetSampler(PackSamplerKey(bilinear));
}

void VKImageManager::Shutdown()
{
    // Null before Init and after an earlier Shutdown, so an explicit call followed by the
    // destructor's does the work once.
    if (m_Allocator == nullptr)
        return;
    // The samplers go to the deferred release queue given to Init, so that queue must still be
    // alive here.
    m_SamplerCache.Shutdown();
    m_Buffers.clear();
    m_DefaultSampler = nullptr;
    m_Allocator = nullptr;
    m_BlockAllocator.reset();
}

// The caller owns the result and gives it up with Release. The outcome of Create is not tested
// here: an image that got no memory still comes back non-null, and GetMemory().IsValid() tells it
// apart.
VKImage* VKImageManager::NewImage(const VKImage::CreateParameters& parameters)
{
    VKImage* image = MORIX_NEW(VKImage, kMemGfxDevice, *m_ReleaseQueue, m_Device, m_Allocator, m_FramebufferCache);
    image->Create(m_MemoryProperties, parameters);
    return image;
}

// Views are made only over an image with memory: Vulkan refuses views of an unbound image.
VKImage* VKImageManager::NewImageWithViews(const VKImage::CreateParameters& parameters, VkFormat storageFormat)
{
    VKImage* image = NewImage(parameters);
    if (image->GetMemory().IsValid())
        image->CreateViews(m_Device, kIdentityMapping, storageFormat);
    return image;
}

// Nothing is asked of the device here, unlike for surfaces, so the caller must pass a format,
// tiling and usage that the device supports together. The second view format is only recorded for
// views made later.
VKImage* VKImageManager::CreateTextureImage(ImageDimension dimension, int32_t layers, VkExtent3D extent, VkFormat format, int32_t mips,
                                            VkImageUsageFlags usage, int32_t samples, VkImageTiling tiling, VkFormat secondViewFormat)
{
    VKImage::CreateParameters parameters;
    parameters.format = format;
    parameters.viewFormat = secondViewFormat;
    SetImageShape(parameters, dimension, layers, extent, mips, usage, samples);
    parameters.tiling = tiling;
    return NewImage(parameters);
}

VKImage* VKImageManager::CreateColorSurfaceImage(ImageDimension dimension, int32_t layers, VkExtent3D extent, int32_t renderTextureFormat,
                                                 VulkanColorSpace colorSpace, int32_t mips, VkImageUsageFlags usage, int32_t samples)
{
    usage = AttachmentUsage(usage, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    VKImage::CreateParameters parameters;
    parameters.format = GetRenderTextureVulkanFormat(renderTextureFormat, colorSpace);
    // Storage images cannot be sRGB: the image is made linear and viewed as sRGB.
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0 && colorSpace == VulkanColorSpace::SRGB)
    {
        // The sRGB format has to move to viewFormat before format is overwritten. An 8-bit RGBA
        // target would thus be a UNORM image seen through sRGB views.
        parameters.viewFormat = parameters.format;
        parameters.format = GetRenderTextureVulkanFormat(renderTextureFormat, VulkanColorSpace::Linear);
    }
    // Rendering and sampling go through the view format, so that is the one tested for them;
    // without a separate one the image's own format serves for both.
    const VkFormat viewFormat = parameters.viewFormat != VK_FORMAT_UNDEFINED ? parameters.viewFormat : parameters.format;
    if (!CanMakeSurfaceImage(viewFormat, parameters.format, usage, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
    {
        MORIX_LOG_ERROR("Vulkan: render-texture format %d (VkFormat %d) cannot be a colour attachment with usage 0x%x on this device; "
                        "the surface has no image",
                        renderTextureFormat, static_cast<int>(viewFormat), static_cast<unsigned>(usage));
        return nullptr;
    }
    SetImageShape(parameters, dimension, layers, extent, mips, usage, samples);
    // The storage view takes the image's own format, which the swap above has kept from being
    // sRGB.
    return NewImageWithViews(parameters, parameters.format);
}

VKImage* VKImageManager::CreateDepthSurfaceImage(ImageDimension dimension, int32_t layers, VkExtent3D extent, int32_t depthCode,
                                                 int32_t mips, VkImageUsageFlags usage, int32_t samples)
{
    VKImage::CreateParameters parameters;
    // Whether the surface will be sampled takes part in the choice of format, so the check below
    // must run on the format chosen here and not on the depth code.
    parameters.format = GetDepthVulkanFormat(depthCode, (usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0);
    usage = AttachmentUsage(usage, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    if (!CanMakeSurfaceImage(parameters.format, parameters.format, usage, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
    {
        MORIX_LOG_ERROR("Vulkan: depth code %d (VkFormat %d) cannot be a depth attachment with usage 0x%x on this device; "
                        "the surface has no image",
                        depthCode, static_cast<int>(parameters.format), static_cast<unsigned>(usage));
        return nullptr;
    }
    SetImageShape(parameters, dimension, layers, extent, mips, usage, samples);
    return NewImageWithViews(parameters, VK_FORMAT_UNDEFINED);
}

// A plain image with one mip and no second view format; like a texture image it comes back without
// views.
VKImage* VKImageManager::CreateImage(VkFormat format, ImageDimension dimension, int32_t layers, VkExtent3D extent, VkImageTiling tiling,
                                     VkImageUsageFlags usage, int32_t samples)
{
    return CreateTextureImage(dimension, layers, extent, format, 1, usage, samples, tiling, VK_FORMAT_UNDEFINED);
}

VKImage* VKImageManager::CreateCopyImage(const VKImage& source, VkExtent3D extent, VkImageTiling tiling)
{
    // The copy is made in the source's view format, so that is the one tested. A linear image
    // viewed as sRGB therefore gives an sRGB copy.
    if (!FormatSupportsFeatures(source.GetViewFormat(), tiling, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
        return nullptr;
    VKImage::CreateParameters parameters;
    parameters.format = source.GetViewFormat();
    parameters.dimension = source.GetDimension();
    parameters.layers = source.GetLayers();
    parameters.mips = source.GetMips();
    // All three must be zero to mean the source's size. The mip count stays the source's in either
    // case, so a given extent must have room for it: 64x64 allows at most 7 mips.
    parameters.extent = extent.width == 0 && extent.height == 0 && extent.depth == 0 ? source.GetExtent() : extent;
    parameters.usage = kTransferUsages;
    // The copy has one sample whatever the source has. Vulkan copies only between equal sample
    // counts, so a multisampled source has to be resolved into it instead.
    parameters.samples = 1;
    parameters.tiling = tiling;
    parameters.retryWithoutDeviceLocal = tiling == VK_IMAGE_TILING_OPTIMAL;
    return NewImage(parameters);
}

VKImage* VKImageManager::CreateMultisampledImage(const VKImage& source, int32_t samples, VkImageUsageFlags usage)
{
    VKImage::CreateParameters parameters;
    parameters.format = source.GetViewFormat();
    // Vulkan allows several samples only for 2D images with a single mip, so the dimension is
    // fixed here, while the mip count is taken over and the source should have just one.
    parameters.dimension = kImageDimension2D;
    parameters.layers = source.GetLayers();
    parameters.mips = source.GetMips();
    parameters.extent = source.GetExtent();
    parameters.usage = usage | kTransferUsages | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    parameters.samples = samples;
    return NewImageWithViews(parameters, parameters.format);
}

// The key is the sampler's whole identity: descriptions that pack to the same key share one
// sampler.
VKSampler* VKImageManager::GetSampler(uint64_t key) { return m_SamplerCache.GetOrCreate(key, m_Device); }

VKSampler* VKImageManager::FillSamplerState(uint32_t state)
{
    // Two threads filling one entry store the same sampler (the cache makes it once).
    VKSampler* sampler = GetSampler(PackSamplerKey(SamplerDescriptionFromState(state)));
    // The mask agrees with the description, which reads only the low nine bits: state 0x205 is
    // stored in entry 5 and describes the same sampler as state 5.
    m_SamplerTable[state & (kSamplerStateCount - 1)].store(sampler, std::memory_order_relaxed);
    return sampler;
}

// The map holds a bare pointer and owns nothing. To put another buffer under an id, the old entry
// must be unregistered first, since emplace does not overwrite.
void VKImageManager::RegisterBuffer(int32_t id, GraphicsBuffer* buffer) { m_Buffers.emplace(id, buffer); }

GraphicsBuffer* VKImageManager::FindBuffer(int32_t id) const
{
    const auto found = m_Buffers.find(id);
    return found != m_Buffers.end() ? found->second : nullptr;
}

void VKImageManager::UnregisterBuffer(int32_t id) { m_Buffers.erase(id); }

VKTexture* VKImageManager::FindTexture(TextureID id) const
{
    TextureIdMap* map = GetTextureIdMap();
    if (id == 0 || map == nullptr)
        return nullptr;
    void* value = map->Find(id);
    // The reserved mark is not an address, so it has to be sorted out before the cast; following
    // it as a record would crash.
    if (value == nullptr || value == kReservedTextureId)
        return nullptr;
    return static_cast<VKTexture*>(value);
}

void VKImageManager::ReserveTextureId(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (id == 0 || map == nullptr)
        return;
    // From here on FindTexture and FindOrCreateTexture answer null for the id, and RemoveTexture
    // drops it without deleting anything.
    map->Insert(id, kReservedTextureId);
}

// Render-target records.
VKTexture* VKImageManager::FindOrCreateTexture(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (id == 0 || map == nullptr)
        return nullptr;
    void* value = map->Find(id);
    if (value == kReservedTextureId)
        return nullptr;
    if (value != nullptr)
        return static_cast<VKTexture*>(value);
    // The record is complete before it goes into the map, so a lookup cannot meet a half-made one.
    // The price is that a record that loses the insertion must be deleted below.
    VKTexture* texture = MORIX_NEW(VKTexture, kMemGfxDevice, *this);
    std::atomic<void*>* slot = map->Insert(id, texture);
    // Another value under the id (a record stored meanwhile) wins; so does a refused id.
    void* stored = slot != nullptr ? slot->load(std::memory_order_acquire) : nullptr;
    // After our record is deleted, a refused id gives null, another record is returned in its
    // place, and a reserved mark gives null.
    if (stored != texture)
    {
        MORIX_DELETE(texture, kMemGfxDevice);
        return stored != kReservedTextureId ? static_cast<VKTexture*>(stored) : nullptr;
    }
    return texture;
}

void VKImageManager::RemoveTexture(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (id == 0 || map == nullptr)
        return;
    // Read before the removal, because the map's entry is how the record is reached for deletion.
    void* value = map->Find(id);
    map->Remove(id);
    if (value != nullptr && value != kReservedTextureId)
    {
        VKTexture* texture = static_cast<VKTexture*>(value);
        // Leaves the record's image pointer null, so the destructor that follows finds nothing to
        // release a second time.
        texture->ReleaseImage();
        MORIX_DELETE(texture, kMemGfxDevice);
    }
}

void VKImageManager::ReleaseRemainingTextures()
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return;
    // The ids first: each removal may rebuild the table under the walk.
    dynamic_array<TextureID> ids(kMemTempAlloc);
    for (TextureIdMap::Iterator it = map->Begin(); it != map->End(); ++it)
        if (it.Value() != nullptr && it.Value() != kReservedTextureId)
            ids.push_back(TextureID(it.Key()));
    // RemoveTexture looks each id up afresh, so it works on the table as the earlier removals left
    // it.
    for (TextureID id : ids)
        RemoveTexture(id);
}
} // namespace morix
