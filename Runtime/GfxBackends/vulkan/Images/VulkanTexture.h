#pragma once
// VKTexture: the back end's record of one engine texture id (kept in the TextureIdMap by the
// image manager): its image, the packed sampler key of the texture's own settings and the
// sampler in use. Render-texture buffers make their images here (CreateAsColorSurface,
// CreateAsDepthSurface; format -1). The sampler in use may differ from the texture's key: a
// filtering key on a format that cannot filter linearly in the image's tiling samples with point
// filtering, unless it compares depth.
//
// Threads: the render thread; the recording threads read and record uses.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class VKCommandBuffer;
class VKImage;
class VKImageManager;
class VKSampler;
struct VKSamplerDescription;
struct SourceImageData;
enum class VulkanColorSpace : int32_t;
enum ImageDimension : int32_t;
enum GraphicsFormat : int32_t;

class VKTexture
{
public:
    // Format of images made as render-texture buffers.
    static constexpr int32_t kRenderTargetFormat = -1;

    explicit VKTexture(VKImageManager& manager);
    ~VKTexture();
    VKTexture(const VKTexture&) = delete;
    VKTexture& operator=(const VKTexture&) = delete;

    // A texture from engine pixels of the graphics format (layout as VKImageManager::CreateTexture
    // reads it, in the format's texture format); an sRGB format reads as sRGB except in a volume.
    // The old image goes to the deferred release. Answers the sampler in use when it changed,
    // else null.
    VKSampler* Create(VKCommandBuffer& commandBuffer, int32_t textureId, ImageDimension dimension, const SourceImageData& data,
                      VkExtent3D extent, GraphicsFormat format, int32_t mips);
    // Writes a rectangle of one mip of a texture made from pixels. Work recorded before may still
    // read the image on the GPU: then the texture moves to a new image first (made anew from the
    // pixels when they cover its one mip, else a copy of the old one) and the old image goes to
    // the deferred release, so those reads see the old texels.
    void UpdateRegion(VKCommandBuffer& commandBuffer, int32_t mip, const SourceImageData& data, int32_t x, int32_t y, VkExtent3D extent);

    // extent is the surface's size (depth for volumes); the image ends in the shader-read layout.
    void CreateAsColorSurface(VKCommandBuffer& commandBuffer, int32_t textureId, ImageDimension dimension, int32_t layers,
                              VkExtent3D extent, int32_t renderTextureFormat, bool sRGB, int32_t mips, bool randomWrite, int32_t samples);
    // comparison: the sampler key's comparison field (0 compares depth).
    void CreateAsDepthSurface(VKCommandBuffer& commandBuffer, int32_t textureId, ImageDimension dimension, int32_t layers,
                              VkExtent3D extent, int32_t depthFormat, int32_t comparison, int32_t mips, int32_t samples);

    // The sampler in use when it changed, else null.
    VKSampler* SetSamplerSettings(const VKSamplerDescription& description);
    VKSampler* UpdateSampler();

    // The image goes to the deferred release.
    void ReleaseImage();
    void ResetImage(int32_t colorSpace, int32_t format);

    VkDescriptorImageInfo GetSampledImageInfo(VKCommandBuffer& commandBuffer, VkPipelineStageFlags dstStages, VkSampler sampler);
    VkDescriptorImageInfo GetStorageImageInfo(VKCommandBuffer& commandBuffer, VkPipelineStageFlags dstStages);

    VKImage* GetImage() const { return m_Image; }
    VKImage* GetImageForUse(const VKCommandBuffer& commandBuffer) const;
    VKSampler* GetSampler() const { return m_Sampler; }
    uint64_t GetSamplerKey() const { return m_SamplerKey; }
    int32_t GetFormat() const { return m_Format; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetLayerCount() const;
    int32_t GetMipCount() const;
    VkExtent3D GetExtent() const;
    VkFormat GetVkFormat() const;
    void SetDebugName(const char*) {}
    // For the texture-image code: takes one reference of the image (the old one is released).
    void SetImage(VKImage* image);

private:
    VKImageManager& m_Manager;
    VKSampler* m_Sampler;
    uint64_t m_SamplerKey;
    VKImage* m_Image = nullptr;
    int32_t m_Format = 0;
    int32_t m_ColorSpace = 0;
};
} // namespace morix
