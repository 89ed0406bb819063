#pragma once
// VKImageManager: the main device's maker of images and keeper of samplers and compute buffers.
// It holds what every image needs (the memory types, the logical device, a block allocator of
// its own, the framebuffer cache that is told of destroyed attachment views, the deferred-
// release queue every image and sampler is released into), the default sampler, the sampler
// cache with the 512-entry table of 9-bit sampler states in front of it, and the registry of
// compute buffers by engine id. It also answers the texture records of engine texture ids from
// the device's TextureIdMap, where the value 1 marks an id a render surface reserved.
//
// Threads: image creation, the registry and the texture ids on the thread that owns the device;
// the samplers from any recording thread (the cache's lock; the table takes none).

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxBackends/vulkan/Images/DeviceNeutralResources.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/SamplerCache.h"
#include "Runtime/GfxBackends/vulkan/Memory/BlockMemoryAllocator.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"

namespace morix
{
class BufferManager;
class DeferredReleaseQueue;
class ImageViewUsers;
class VKCommandBuffer;
class VKSampler;
struct SourceImageData;
class VKTexture;

class VKImageManager final : public ComputeBufferRegistry
{
public:
    static constexpr uint32_t kSamplerStateCount = 512;

    VKImageManager() = default;
    ~VKImageManager() { Shutdown(); }
    VKImageManager(const VKImageManager&) = delete;
    VKImageManager& operator=(const VKImageManager&) = delete;

    // framebufferCache may be null (then nothing is told of destroyed views).
    void Init(VkPhysicalDevice physicalDevice, VkDevice device, BufferManager* bufferManager, ImageViewUsers* framebufferCache,
              DeferredReleaseQueue& releaseQueue);
    // Releases every cached sampler once, empties the registry and frees the allocator; every
    // image must be gone.
    void Shutdown();

    // Images, or null when the manager cannot make one (see each). A texture image has no
    // views; secondViewFormat (0 none) is its views' format.
    VKImage* CreateTextureImage(ImageDimension dimension, int32_t layers, VkExtent3D extent, VkFormat format, int32_t mips,
                                VkImageUsageFlags usage, int32_t samples, VkImageTiling tiling, VkFormat secondViewFormat);
    // Colour and input attachment, also a transfer source and destination unless transient;
    // views made.
    VKImage* CreateColorSurfaceImage(ImageDimension dimension, int32_t layers, VkExtent3D extent, int32_t renderTextureFormat,
                                     VulkanColorSpace colorSpace, int32_t mips, VkImageUsageFlags usage, int32_t samples);
    // depthCode: 0 none, 1 16-bit, others the device's depth-stencil format.
    VKImage* CreateDepthSurfaceImage(ImageDimension dimension, int32_t layers, VkExtent3D extent, int32_t depthCode, int32_t mips,
                                     VkImageUsageFlags usage, int32_t samples);
    VKImage* CreateImage(VkFormat format, ImageDimension dimension, int32_t layers, VkExtent3D extent, VkImageTiling tiling,
                         VkImageUsageFlags usage, int32_t samples);
    // For transfers: the source's format, dimension, layers and mips; extent all zero means the
    // source's. Null when the format cannot be a colour attachment in the tiling.
    VKImage* CreateCopyImage(const VKImage& source, VkExtent3D extent, VkImageTiling tiling);
    VKImage* CreateMultisampledImage(const VKImage& source, int32_t samples, VkImageUsageFlags usage);

    // Texture images from engine pixels (TextureImages.h, defined in TextureImages.cpp).
    // colorSpace: 1 sRGB. Null when no samplable format exists or the data is short.
    VKImage* CreateTexture(VKCommandBuffer& commandBuffer, ImageDimension dimension, const SourceImageData& data, VkExtent3D extent,
                           int32_t textureFormat, int32_t colorSpace, int32_t mips, VkImageUsageFlags usage, int32_t samples);
    void UpdateTextureRegion(VKCommandBuffer& commandBuffer, VKImage& image, const SourceImageData& data, int32_t mip, int32_t x,
                             int32_t y, VkExtent3D extent);
    VKImage* DuplicateTextureImage(VKCommandBuffer& commandBuffer, VKImage& source, ImageDimension dimension, int32_t textureFormat,
                                   int32_t colorSpace);

    VKSampler* GetDefaultSampler() const { return m_DefaultSampler; }
    VKSampler* GetSampler(uint64_t key);
    // state below 512. Once the table entry is filled, one relaxed load and no lock.
    VKSampler* GetSamplerForState(uint32_t state)
    {
        VKSampler* sampler = m_SamplerTable[state & (kSamplerStateCount - 1)].load(std::memory_order_relaxed);
        return sampler != nullptr ? sampler : FillSamplerState(state);
    }
    SamplerCache& GetSamplerCache() { return m_SamplerCache; }
    // What this device's unbound combined image samplers and random-write slots are written with:
    // filled by the device once it has made the resources, each half cleared before it destroys
    // them; read (not written) by every thread that records for the device.
    DeviceNeutralResources& GetNeutralResources() { return m_NeutralResources; }
    const DeviceNeutralResources& GetNeutralResources() const { return m_NeutralResources; }

    // The compute buffers by id, which compute resources name them by: the engine buffer (its
    // current VulkanBuffer changes when it is renamed). The first buffer registered under an id
    // stays; a buffer takes itself out when it is destroyed.
    void RegisterBuffer(int32_t id, GraphicsBuffer* buffer) override;
    GraphicsBuffer* FindBuffer(int32_t id) const override;
    void UnregisterBuffer(int32_t id) override;

    // The id's texture record; null for id 0, an absent id or a reserved one.
    VKTexture* FindTexture(TextureID id) const;
    // Marks the id as a render surface's (no texture record); an id already present keeps its
    // value; id 0 does nothing.
    void ReserveTextureId(TextureID id);

    // Render-target records (Targets/): the id's texture record, made with the default sampler
    // on first use; null for id 0 or a reserved id. RemoveTexture drops the id and frees its
    // record (its image to the deferred release); an absent id does nothing.
    VKTexture* FindOrCreateTexture(TextureID id);
    void RemoveTexture(TextureID id);
    // Every texture record left in the id map (textures the engine still holds while the device
    // goes): each id removed and its image released, so that a later delete of the id frees
    // nothing a second time. Reserved ids stay.
    void ReleaseRemainingTextures();
    ImageViewUsers* GetFramebufferCache() const { return m_FramebufferCache; }

    VkDevice GetDevice() const { return m_Device; }
    BufferManager* GetBufferManager() const { return m_BufferManager; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_MemoryProperties; }

private:
    // A new image created with the parameters; WithViews adds its views (with the storage view's
    // format, VK_FORMAT_UNDEFINED for the image's own).
    VKImage* NewImage(const VKImage::CreateParameters& parameters);
    VKImage* NewImageWithViews(const VKImage::CreateParameters& parameters, VkFormat storageFormat);
    VKSampler* FillSamplerState(uint32_t state);

    VkPhysicalDevice m_PhysicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties = {};
    VkDevice m_Device = VK_NULL_HANDLE;
    std::optional<BlockMemoryAllocator> m_BlockAllocator;
    DeviceMemoryAllocator* m_Allocator = nullptr;
    BufferManager* m_BufferManager = nullptr;
    VKSampler* m_DefaultSampler = nullptr;
    ImageViewUsers* m_FramebufferCache = nullptr;
    DeferredReleaseQueue* m_ReleaseQueue = nullptr;
    SamplerCache m_SamplerCache;
    DeviceNeutralResources m_NeutralResources;
    std::atomic<VKSampler*> m_SamplerTable[kSamplerStateCount] = {};
    std::map<int32_t, GraphicsBuffer*> m_Buffers;
};
} // namespace morix
