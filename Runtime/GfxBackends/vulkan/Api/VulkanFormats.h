#pragma once
// The Vulkan back end's knowledge of formats: the per-VkFormat table (block size, bytes per
// block, components, kind, number type, and the device's format features, filled once per
// process by InitVulkanFormatProperties), the engine's graphics formats, texture formats (with a
// fallback and a component swizzle), render-texture formats and vertex formats as VkFormats.
// Every lookup is bounds-checked: a number outside its table answers 0 (VK_FORMAT_UNDEFINED, no
// features, no format).
//
// Threads: the feature fields are written once, while the context is created on the thread that
// creates the device, before any image exists; everything is read from any thread afterwards.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
enum class VulkanFormatKind : uint8_t
{
    Color = 0,
    Depth = 1,
    Stencil = 2,
    DepthStencil = 3,
    BlockCompressed = 4,
};

enum VulkanNumberType : uint16_t
{
    kVulkanNumberSRGB = 0x01,
    kVulkanNumberUNorm = 0x02,
    kVulkanNumberSNorm = 0x04,
    kVulkanNumberUInt = 0x08,
    kVulkanNumberSInt = 0x10,
    kVulkanNumberUFloat = 0x20,
    kVulkanNumberSFloat = 0x40,
    kVulkanNumberUScaled = 0x80,
};

struct VulkanFormatInfo
{
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t bytesPerBlock;
    uint8_t componentCount;
    VulkanFormatKind kind;
    uint16_t numberType;
    VkFormatFeatureFlags linearFeatures;
    VkFormatFeatureFlags optimalFeatures;
    VkFormatFeatureFlags bufferFeatures;
};

constexpr int kVulkanFormatCount = 185;
// The row of a VkFormat; the all-zero row 0 for one outside 0 to 184.
const VulkanFormatInfo& GetVulkanFormatInfo(VkFormat format);

// Fills the feature fields of formats 1 to 184 from the device; only the first call in the
// process does anything. On ARM the B10G11R11 float format also blends; when
// A2R10G10B10_UNORM cannot be sampled and rendered but A2B10G10R10_UNORM can, render-texture
// format 8 maps to the latter from then on.
void InitVulkanFormatProperties(VkPhysicalDevice physicalDevice);
// Tests: the optimal-tiling features of one format replaced (answers the previous ones), to show
// the format choices of a device without them. Restore what it answered.
VkFormatFeatureFlags SetVulkanFormatOptimalFeaturesForTesting(VkFormat format, VkFormatFeatureFlags features);
// Tests and benchmarks that fill the table from stand-in queries: what the table holds (the
// device features of every format, render-texture format 8, whether it was filled), taken and
// put back; a state taken before the first fill puts back an unfilled table, which the next
// device fills from its own queries.
struct VulkanFormatPropertiesState
{
    VkFormatFeatureFlags linear[kVulkanFormatCount] = {};
    VkFormatFeatureFlags optimal[kVulkanFormatCount] = {};
    VkFormatFeatureFlags buffer[kVulkanFormatCount] = {};
    int16_t renderTexture2101010[2] = {VK_FORMAT_A2R10G10B10_UNORM_PACK32, VK_FORMAT_A2R10G10B10_UNORM_PACK32};
    bool filled = false;
};
VulkanFormatPropertiesState SaveVulkanFormatPropertiesForTesting();
void RestoreVulkanFormatPropertiesForTesting(const VulkanFormatPropertiesState& state);

// The VkFormat of an engine graphics format (0 to 145).
VkFormat GraphicsFormatToVkFormat(GraphicsFormat graphicsFormat);

// The colour space of a texture or render texture: 1 sRGB, else linear.
enum class VulkanColorSpace : int32_t
{
    Linear = 0,
    SRGB = 1,
};

struct VulkanTextureFormat
{
    VkFormat format;
    VkComponentMapping mapping;
};
// An engine texture format (0 to 65) as the VkFormat of the colour space with its swizzle
// (identity for a format without one).
VulkanTextureFormat GetVulkanTextureFormat(int32_t textureFormat, VulkanColorSpace colorSpace);
// As above, but 0 for a format that needs a swizzle.
VkFormat GetUnswizzledVulkanFormat(int32_t textureFormat, VulkanColorSpace colorSpace);
// The engine texture format itself when its VkFormat has the features in the tiling (and its
// swizzle is allowed), else the first one down its fallback chain that has; 0 when none.
int32_t FindSupportedTextureFormat(int32_t textureFormat, VulkanColorSpace colorSpace, VkImageTiling tiling, VkFormatFeatureFlags required,
                                   bool allowSwizzled);
// The linear features for linear tiling, the optimal ones otherwise, hold every required bit.
bool FormatSupportsFeatures(VkFormat format, VkImageTiling tiling, VkFormatFeatureFlags required);

// A render-texture format (0 to 27): format 1 is the device's depth-stencil format (the
// capabilities' vkDepthStencilFormat).
VkFormat GetRenderTextureVulkanFormat(int32_t renderTextureFormat, VulkanColorSpace colorSpace);
// The depth buffer of a render surface: 0 none, 1 16-bit depth, other codes the device's
// depth-stencil format, but 16-bit depth when it must be sampled and the depth-stencil format
// cannot.
VkFormat GetDepthVulkanFormat(int32_t depthCode, bool sampleable);
// What the device's depth-stencil format and its sampling are (set by the capability set-up).
void SetVulkanDepthStencilFormat(VkFormat format, bool stencilSampleable);

// An engine vertex format (0 to 12) with 1 to 4 components.
VkFormat VertexFormatToVkFormat(int32_t vertexFormat, int32_t componentCount);

uint32_t GetFormatBlockBytes(VkFormat format);
VkExtent2D GetFormatBlockSize(VkFormat format);
bool IsDepthFormat(VkFormat format);
bool IsStencilFormat(VkFormat format);
// A mip's extent: width and height shifted, each at least the block's; depth at least 1.
VkExtent3D GetMipExtent(VkExtent3D extent, VkFormat format, uint32_t mip);
// Bytes of a region: bytes per block x depth x blocks across x blocks down.
uint64_t GetRegionByteSize(VkExtent3D extent, VkFormat format);
} // namespace morix
