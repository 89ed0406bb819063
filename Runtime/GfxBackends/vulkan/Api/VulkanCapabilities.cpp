/*
 * Asks the physical device for its features, properties and memory, and turns the answers into one
 * GraphicsCapabilities record. FillVulkanCapabilities drives the work through helpers that each
 * fill one group of fields. Some read what earlier ones wrote: the depth-stencil format must be
 * chosen before the render-texture formats are tested, and those before the depth-texture and
 * shadow-map flags. Format support comes through GetVulkanFormatInfo, while sample counts are
 * asked of the driver for each format and usage. The properties, limits and sampler address modes
 * live in file-level variables, so the whole process shares them and the next fill overwrites
 * them.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"

#include <cstdio>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// The capabilities record keeps pointers to these two, so they need static storage to outlive the
// fill. A second fill changes what every record filled earlier sees through its pointers.
VkPhysicalDeviceProperties s_Properties = {};
VkPhysicalDeviceLimits s_Limits = {};

// Indexed by the wrap mode, 0 to 3. The array isn't const because SetMirrorOnceSupport rewrites
// entry 3; constinit makes sure the values are there before any dynamic initialisation runs.
constinit VkSamplerAddressMode s_AddressModes[4] = {VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                                    VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE};

struct VendorName
{
    uint32_t id;
    const char* name;
};
// FillIdentity searches this in order and stops at the first match. Ids are unique but names are
// not: two different ids may report the same name, so code that cares about the vendor must
// compare ids.
constexpr VendorName kVendorNames[] = {
    {0x0000, "REFERENCE"}, {0x3D3D, "3dLabs"},  {0x102B, "Matrox"},   {0x5333, "S3"},        {0x1039, "SIS"},
    {0x18CA, "XGI"},       {0x8086, "Intel"},   {0x1002, "ATI"},      {0x10DE, "NVIDIA"},    {0x1023, "Trident"},
    {0x104A, "Imagination Technologies"},       {0x1106, "VIA/S3"},   {0x121A, "3dfx"},      {0x1AB8, "Parallels"},
    {0x1414, "Microsoft"}, {0x15AD, "VMWare"},  {0x5143, "Qualcomm"}, {0x4144564E, "NVIDIA"}, {0x13B5, "ARM"},
    {0x1010, "Imagination Technologies"},
};

// The ids that switch behaviour in FillVendorWorkarounds. kVendorNVIDIA and kVendorNVIDIAMobile
// share one name in the table above, so a test for that vendor has to check both.
constexpr uint32_t kVendorQualcomm = 0x5143;
constexpr uint32_t kVendorARM = 0x13B5;
constexpr uint32_t kVendorImagination = 0x104A;
constexpr uint32_t kVendorNVIDIA = 0x10DE;
constexpr uint32_t kVendorNVIDIAMobile = 0x4144564E;

// Indices into the per-format arrays of the record. The two defaults, 7 and 9, are aliases: they
// are never tested against the device, and FillRenderTextureFormats copies their entries from real
// formats.
constexpr int kDepthRenderTextureFormat = 1;
constexpr int kShadowMapRenderTextureFormat = 3;
constexpr int kDefaultRenderTextureFormat = 7;
constexpr int kDefaultHDRRenderTextureFormat = 9;

// The format must consume exactly one unsigned int. Output is cut at 63 characters; the longest
// text made here, "Unknown (ID=ffffffff)", takes 21.
String Printed(const char* format, uint32_t value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return String(text, kMemGfxDevice);
}

// The sample counts of a 2D optimal image of the format with the usage.
uint64_t ImageSampleMask(VkPhysicalDevice device, VkFormat format, VkImageUsageFlags usage)
{
    // The driver returns an error for a format and usage it can't combine. That becomes 0, which
    // means no sample count at all, not even 1.
    VkImageFormatProperties properties = {};
    if (g_Vulkan.vkGetPhysicalDeviceImageFormatProperties(device, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, usage, 0, &properties) !=
        VK_SUCCESS)
        return 0;
    return SampleCountMaskOf(properties.sampleCounts);
}

// True when either tiling has the feature. Given several bits it would accept any one of them, so
// callers pass a single bit.
bool HasFeature(VkFormat format, VkFormatFeatureFlags feature)
{
    const VulkanFormatInfo& info = GetVulkanFormatInfo(format);
    return ((info.linearFeatures | info.optimalFeatures) & feature) != 0;
}

// Stricter than HasFeature: all the bits must be present, and in optimal tiling. Asked for
// blending and linear filtering, a format that only blends gives false.
bool HasOptimalFeatures(VkFormat format, VkFormatFeatureFlags features)
{
    return (GetVulkanFormatInfo(format).optimalFeatures & features) == features;
}

void FillIdentity(GraphicsCapabilities& caps, const VkPhysicalDeviceProperties& properties)
{
    caps.rendererString = String(properties.deviceName, kMemGfxDevice);
    const char* vendor = nullptr;
    for (const VendorName& entry : kVendorNames)
    {
        if (entry.id == properties.vendorID)
        {
            vendor = entry.name;
            break;
        }
    }
    // An id outside the table is still reported, in hexadecimal: 0x1234 gives "Unknown (ID=1234)".
    caps.vendorString = vendor != nullptr ? String(vendor, kMemGfxDevice) : Printed("Unknown (ID=%x)", properties.vendorID);
    // Each vendor packs driverVersion in its own way, so it is printed as raw hexadecimal and not
    // split into parts as the API version is.
    caps.driverVersionString = Printed("0x%08x", properties.driverVersion);
    caps.vendorID = static_cast<int32_t>(properties.vendorID);
    caps.rendererID = static_cast<int32_t>(properties.deviceID);
    const uint32_t api = properties.apiVersion;
    // The major number starts at bit 22, the minor takes 10 bits from bit 12 and the patch the low
    // 12 bits. 0x402083 gives 1, then 0x402 & 0x3FF = 2, then 0x083 = 131, so 1.2.131. Without the
    // 0x3FF mask the major bits would leak into the minor number.
    const int major = static_cast<int>(api >> 22), minor = static_cast<int>((api >> 12) & 0x3FF), patch = static_cast<int>(api & 0xFFF);
    LogPrintf("Vulkan API version %d.%d.%d\n", major, minor, patch);
    LogPrintf("Vulkan vendor=[%s] id=[%x]\n", caps.vendorString.c_str(), properties.vendorID);
    LogPrintf("Vulkan renderer=[%s] id=[%x]\n", caps.rendererString.c_str(), properties.deviceID);
    LogPrintf("Vulkan device type %d\n", static_cast<int>(properties.deviceType));
    LogPrintf("Vulkan driverversion=[%s] uint=[%d]\n", caps.driverVersionString.c_str(), static_cast<int>(properties.driverVersion));
    char version[160];
    std::snprintf(version, sizeof(version), "Vulkan %d.%d.%d [%s]", major, minor, patch, caps.driverVersionString.c_str());
    caps.fixedVersionString = String(version, kMemGfxDevice);
}

void FillMemory(GraphicsCapabilities& caps, const VkPhysicalDeviceMemoryProperties& memory)
{
    // The counts are clamped to the sizes of Vulkan's fixed arrays, here and for the memory types
    // below, so the loops can't run past them.
    const uint32_t heaps = memory.memoryHeapCount < VK_MAX_MEMORY_HEAPS ? memory.memoryHeapCount : VK_MAX_MEMORY_HEAPS;
    bool hostHeap = false;
    double deviceLocal = 0.0;
    for (uint32_t i = 0; i < heaps; ++i)
    {
        // Heaps are sorted by the device-local flag alone. Sizes are in bytes and are summed in
        // MiB, in double, so several large heaps add up without overflow.
        if ((memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) == 0)
            hostHeap = true;
        else
            deviceLocal += static_cast<double>(memory.memoryHeaps[i].size) * (1.0 / 1048576.0);
    }
    // Both conditions count. A single shared heap gives false, and so do two heaps that are both
    // device-local.
    caps.vkDiscreteMemory = heaps > 1 && hostHeap;
    const uint32_t types = memory.memoryTypeCount < VK_MAX_MEMORY_TYPES ? memory.memoryTypeCount : VK_MAX_MEMORY_TYPES;
    for (uint32_t i = 0; i < types; ++i)
    {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) != 0)
            caps.hasMemorylessRenderTargets = true;
        // Both bits must be on the same memory type, hence the comparison with the whole mask; a
        // type that is visible but uncached doesn't qualify.
        constexpr VkMemoryPropertyFlags kHostCached = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        if ((flags & kHostCached) == kHostCached)
            caps.vkHasHostCachedMemory = true;
    }
    // The sum covers every device-local heap, including a small one the host can also map: 8192
    // MiB and 256 MiB report 8448.
    caps.videoMemoryMB = static_cast<float>(deviceLocal);
}

// The render-texture format's VkFormat, its depth format being the one this record chose.
VkFormat RenderTextureFormatOf(const GraphicsCapabilities& caps, int format, VulkanColorSpace colorSpace)
{
    // Needs vkDepthStencilFormat, so FillDepthFormats must have run. The depth format ignores the
    // colour space, which makes its linear and sRGB sample masks come from the same query.
    return format == kDepthRenderTextureFormat ? static_cast<VkFormat>(caps.vkDepthStencilFormat) : GetRenderTextureVulkanFormat(format, colorSpace);
}

// Works in passes: support flags first, then sample counts for the formats found supported, then
// the default HDR choice, and last the two alias entries. Each pass reads results of the ones
// before it.
void FillRenderTextureFormats(GraphicsCapabilities& caps, VkPhysicalDevice device)
{
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        // The aliases have no format of their own to test; their entries are written at the end of
        // this function.
        if (format == kDefaultRenderTextureFormat || format == kDefaultHDRRenderTextureFormat)
            continue;
        const VkFormat vkFormat = RenderTextureFormatOf(caps, format, VulkanColorSpace::Linear);
        const bool depth = format == kDepthRenderTextureFormat || format == kShadowMapRenderTextureFormat;
        if (vkFormat == VK_FORMAT_UNDEFINED)
        {
            caps.supportsRenderTextureFormat[format] = false;
            caps.supportsRandomWriteOnRenderTextureFormat[format] = false;
            continue;
        }
        // A depth format counts as supported once it has a VkFormat. The colour-attachment test
        // would reject it, since depth formats don't carry that feature.
        caps.supportsRenderTextureFormat[format] = depth || HasFeature(vkFormat, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
        caps.supportsRandomWriteOnRenderTextureFormat[format] = HasFeature(vkFormat, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
    }
    // Every mask is cleared first because the next loop skips the aliases and the unsupported
    // formats, which would otherwise keep values from an earlier fill.
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        caps.msaaSampleCountMask[format] = 0;
        caps.msaaSampleCountMaskSRGB[format] = 0;
    }
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        if (format == kDefaultRenderTextureFormat || format == kDefaultHDRRenderTextureFormat || !caps.supportsRenderTextureFormat[format])
            continue;
        const bool depth = format == kDepthRenderTextureFormat || format == kShadowMapRenderTextureFormat;
        // The driver answers per usage, and a depth format asked about as a colour attachment
        // would be refused and end up with mask 0.
        const VkImageUsageFlags usage = depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        caps.msaaSampleCountMask[format] = ImageSampleMask(device, RenderTextureFormatOf(caps, format, VulkanColorSpace::Linear), usage);
        caps.msaaSampleCountMaskSRGB[format] = ImageSampleMask(device, RenderTextureFormatOf(caps, format, VulkanColorSpace::SRGB), usage);
    }

    // The default HDR format: the first of float, half and 10-10-10-2 that blends and filters,
    // else the first that renders; the old choice stays when none does.
    constexpr int kHDRCandidates[] = {11, 2, 8};
    // A negative value means nothing chosen yet. If format 11 renders but can't blend, and 2
    // blends and filters, the first loop picks 2. If none of the three does both, the second loop
    // takes the first that renders, here 11.
    int chosen = -1;
    for (int candidate : kHDRCandidates)
    {
        if (HasOptimalFeatures(GetRenderTextureVulkanFormat(candidate, VulkanColorSpace::Linear),
                               VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
        {
            chosen = candidate;
            break;
        }
    }
    for (int i = 0; i < 3 && chosen < 0; ++i)
    {
        if (caps.supportsRenderTextureFormat[kHDRCandidates[i]])
            chosen = kHDRCandidates[i];
    }
    if (chosen >= 0)
        caps.vkDefaultHDRFormat = chosen;
    // A choice kept from before may lie outside the arrays, so the copy below then reads format 0
    // instead.
    const int hdr = caps.vkDefaultHDRFormat >= 0 && caps.vkDefaultHDRFormat < kRTFormatCount ? caps.vkDefaultHDRFormat : 0;
    // Each pair is an alias and the format it copies from. The copy must come after the masks are
    // filled and the HDR format is settled, or the aliases would carry stale entries.
    const int defaults[2][2] = {{kDefaultRenderTextureFormat, 0}, {kDefaultHDRRenderTextureFormat, hdr}};
    for (const auto& pair : defaults)
    {
        caps.supportsRenderTextureFormat[pair[0]] = caps.supportsRenderTextureFormat[pair[1]];
        caps.supportsRandomWriteOnRenderTextureFormat[pair[0]] = caps.supportsRandomWriteOnRenderTextureFormat[pair[1]];
        caps.msaaSampleCountMask[pair[0]] = caps.msaaSampleCountMask[pair[1]];
        caps.msaaSampleCountMaskSRGB[pair[0]] = caps.msaaSampleCountMaskSRGB[pair[1]];
    }
    LogPrintf("Vulkan: default RenderTexture HDR format: %d (%d)\n", caps.vkDefaultHDRFormat,
              static_cast<int>(GetRenderTextureVulkanFormat(caps.vkDefaultHDRFormat, VulkanColorSpace::Linear)));
}
} // namespace

// Vulkan's flag for N samples has the value N, while this mask sets bit N. Counts 1 and 4 arrive
// as 5 and leave as 0x12, bits 1 and 4. Counts of 32 and 64 are dropped; 64 couldn't be kept
// anyway, as a 64-bit value has no bit 64.
uint64_t SampleCountMaskOf(VkSampleCountFlags counts)
{
    uint64_t mask = 0;
    const uint32_t samples[] = {1, 2, 4, 8, 16};
    for (uint32_t count : samples)
    {
        if ((counts & count) != 0)
            mask |= uint64_t(1) << count;
    }
    return mask;
}

// Features of both tilings are merged, so a usage flag says that some tiling allows it. Code that
// needs optimal tiling has to ask HasOptimalFeatures.
uint32_t GetVulkanFormatUsage(VkFormat format)
{
    const VulkanFormatInfo& info = GetVulkanFormatInfo(format);
    const VkFormatFeatureFlags features = info.linearFeatures | info.optimalFeatures;
    uint32_t usage = 0;
    if ((features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0)
        usage |= kFormatUsageSample;
    if ((features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0)
        usage |= kFormatUsageRandomWrite;
    if ((features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) != 0)
        usage |= kFormatUsageBlend;
    // Colour and depth attachments both count as renderable, so this flag alone doesn't tell which
    // kind of target the format suits.
    if ((features & (VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) != 0)
        usage |= kFormatUsageRender;
    return usage;
}

VkSamplerAddressMode GetVulkanAddressMode(TextureWrapMode wrapMode)
{
    // A wrap mode outside 0 to 3 becomes repeat instead of reading past the array.
    return wrapMode >= 0 && wrapMode < 4 ? s_AddressModes[wrapMode] : VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

void SetMirrorOnceSupport(bool supported)
{
    // Mirror-clamp may be used only when the device has it enabled; otherwise mode 3 falls back to
    // mirrored repeat, read from entry 2, which never changes. Both cases assign, so a later
    // device with support gets the real mode back.
    s_AddressModes[3] = supported ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE : s_AddressModes[2];
}

// All zero until FillVulkanCapabilities has run once.
const VkPhysicalDeviceProperties& GetVulkanPhysicalDeviceProperties() { return s_Properties; }

namespace
{
// Which component counts of each vertex format the device reads from a vertex buffer.
void FillVertexFormats(GraphicsCapabilities& caps)
{
    // Every vertex channel is fed, from the default vertex buffers where a mesh lacks one.
    caps.vertexChannelsNeedingData = 255;
    for (int format = 0; format < kVertexFormatCount; ++format)
    {
        uint8_t dimensions = 0;
        for (int count = 1; count <= 4; ++count)
        {
            const VkFormat vkFormat = VertexFormatToVkFormat(format, count);
            // Bit count - 1 stands for that many components. A device that reads 1, 2 and 4
            // components of a format but not 3 gives 1 + 2 + 8 = 11.
            if (vkFormat != VK_FORMAT_UNDEFINED && (GetVulkanFormatInfo(vkFormat).bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) != 0)
                dimensions |= static_cast<uint8_t>(1u << (count - 1));
        }
        caps.vertexFormatDimensions[format] = dimensions;
    }
}

void FillLimits(GraphicsCapabilities& caps, const VkPhysicalDeviceFeatures& features, const VkPhysicalDeviceLimits& limits)
{
    caps.usesOpenGLTextureCoords = false;
    caps.maxVSyncCount = 1;
    caps.hasAnisoFilter = features.samplerAnisotropy != VK_FALSE;
    const int anisotropy = static_cast<int>(limits.maxSamplerAnisotropy);
    // Without the feature the level is 1 whatever the limit says; with it, the limit is cut to a
    // whole number and kept at 1 or more.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? (anisotropy > 1 ? anisotropy : 1) : 1;
    // The cap is applied while the value is still unsigned, so a huge driver limit becomes 64 and
    // not a negative number. The caps of 8 below work the same way.
    caps.maxTexUnits = static_cast<int32_t>(limits.maxPerStageDescriptorSampledImages < 64 ? limits.maxPerStageDescriptorSampledImages : 64);
    caps.maxCubemapSize = static_cast<int32_t>(limits.maxImageDimensionCube);
    caps.hasMipMaxLevel = true;
    caps.hasMultiSample = true;
    caps.hasMultiSampleAutoResolve = true;
    caps.hasBlendAdvanced = false;
    caps.hasBlendAdvancedCoherent = false;
    caps.maxConstantBufferSize = static_cast<int32_t>(limits.maxUniformBufferRange);
    caps.maxTextureSize = static_cast<int32_t>(limits.maxImageDimension2D);
    caps.updatesDynamicTexturesThroughImage = true;
    caps.maxRenderTextureSize = static_cast<int32_t>(limits.maxImageDimension2D);
    caps.hasTimerQuery = true;
    caps.maxTextureArraySlices = static_cast<int32_t>(limits.maxImageArrayLayers);
    caps.maxMRTs = static_cast<int32_t>(limits.maxColorAttachments < 8 ? limits.maxColorAttachments : 8);
    caps.maxRandomWriteTargets =
        static_cast<int32_t>(limits.maxPerStageDescriptorStorageBuffers < 8 ? limits.maxPerStageDescriptorStorageBuffers : 8);
    caps.hasIndependentBlend = features.independentBlend != VK_FALSE;
    caps.hasBlendLogicOps = features.logicOp != VK_FALSE;
    caps.hasNativeRenderPass = true;
    caps.has32BitIndexBuffer = true;
}

// The depth buffers' sample counts and the depth-stencil format.
void FillDepthFormats(GraphicsCapabilities& caps, VkPhysicalDevice device)
{
    // Depth buffers' sample counts: none, 16-bit, with stencil.
    caps.msaaSampleCountMaskDepth[kDepthBufferFormatNone] = 0xFFFFFFFFull;
    // Zero marks a depth buffer kind with no usable sample count. These entries stay that way
    // unless a format below proves to be a depth attachment in optimal tiling.
    caps.msaaSampleCountMaskDepth[kDepthBufferFormat16] = 0;
    caps.msaaSampleCountMaskDepth[kDepthBufferFormat24] = 0;
    if (HasOptimalFeatures(VK_FORMAT_D16_UNORM, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        caps.msaaSampleCountMaskDepth[kDepthBufferFormat16] = ImageSampleMask(device, VK_FORMAT_D16_UNORM, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    caps.vkDepthStencilFormat = VK_FORMAT_UNDEFINED;
    // Tried in order, and the first that works as a depth attachment in either tiling wins. A
    // device with only the 32-bit float format ends up with that in vkDepthStencilFormat, and with
    // its sample counts under kDepthBufferFormat24.
    for (VkFormat candidate : {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT})
    {
        if (HasOptimalFeatures(candidate, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
            caps.msaaSampleCountMaskDepth[kDepthBufferFormat24] = ImageSampleMask(device, candidate, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
        if (HasFeature(candidate, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        {
            caps.vkDepthStencilFormat = candidate;
            break;
        }
    }
    // Not fatal here. The undefined format makes RenderTextureFormatOf return undefined for the
    // depth render texture, which marks it unsupported and so turns off hasNativeDepthTexture and
    // hasStencilInDepthTexture.
    if (caps.vkDepthStencilFormat == VK_FORMAT_UNDEFINED)
        LogPrintf("Can't find any supported Vulkan depth-stencil format\n");
}

// The sampled texture formats, the render-texture formats and each graphics format's usages.
void FillTextureFormats(GraphicsCapabilities& caps, VkPhysicalDevice device)
{
    for (int format = 0; format < kTextureFormatCount; ++format)
    {
        const VkFormat vkFormat = GetVulkanTextureFormat(format, VulkanColorSpace::Linear).format;
        caps.supportsTextureFormat[format] = vkFormat != VK_FORMAT_UNDEFINED && HasFeature(vkFormat, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    }
    // Must follow FillDepthFormats, whose chosen format it reads.
    FillRenderTextureFormats(caps, device);

    for (int format = 0; format < kGraphicsFormatCount; ++format)
        caps.formatUsage[format] = GetVulkanFormatUsage(GraphicsFormatToVkFormat(static_cast<GraphicsFormat>(format)));
    // 10-10-10-2 is what render-texture format 8 became on this device.
    caps.formatUsage[kFormatRGB10A2_UNorm] = GetVulkanFormatUsage(GetRenderTextureVulkanFormat(8, VulkanColorSpace::Linear));
    // Blending is looked up in formatUsage by graphics format, so this runs after that array is
    // complete, including the entry just replaced.
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        const GraphicsFormat graphicsFormat = GetRenderTextureGraphicsFormats(format).linear;
        caps.supportsBlendingOnRenderTextureFormat[format] = (caps.formatUsage[graphicsFormat] & kFormatUsageBlend) != 0;
    }
}

// The vendors' driver workarounds.
void FillVendorWorkarounds(GraphicsCapabilities& caps, const VkPhysicalDeviceProperties& properties)
{
    const uint32_t vendor = properties.vendorID;
    caps.vkIsQualcomm = vendor == kVendorQualcomm;
    caps.vkIsARM = vendor == kVendorARM;
    caps.vkIsImagination = vendor == kVendorImagination;
    // By the shifts in FillIdentity, 0x40001E is version 1.0.30. A kVendorQualcomm device at or
    // below it gets both the pool and the readback flags; one at 1.1.0, which is 0x401000, gets
    // only the readback flag of the two.
    if (vendor == kVendorQualcomm && properties.apiVersion <= 0x40001E)
    {
        caps.vkRecreateCommandPoolOnReset = true;
        caps.vkReadbackViaTemporaryImage = true;
        caps.vkARMProgramWorkaround = 0;
    }
    else
    {
        caps.vkRecreateCommandPoolOnReset = false;
        caps.vkReadbackViaTemporaryImage = vendor == kVendorQualcomm;
        caps.vkARMProgramWorkaround = vendor == kVendorARM ? 1 : 0;
    }
    if (vendor == kVendorNVIDIA || vendor == kVendorNVIDIAMobile)
        caps.vkARMProgramWorkaround = 0;
    caps.vkForceSingleSample = false;
    // Other vendors keep the scale the record already had.
    if (vendor == kVendorARM)
        caps.shadowProjectionEpsilonScale = 100.0f;
    caps.vkQualcommVertexInputWorkaround = vendor == kVendorQualcomm;
}
} // namespace

// Needs g_Vulkan's functions loaded and the device's extensions settled, since both are asked
// here. The record is updated in place: some fields, such as hasMemorylessRenderTargets and
// vkHasHostCachedMemory, are only ever raised to true, so the values the caller starts with
// matter.
void FillVulkanCapabilities(GraphicsCapabilities& caps, const VKContext& context)
{
    const VkPhysicalDevice device = context.physicalDevice;
    VkPhysicalDeviceFeatures features = {};
    g_Vulkan.vkGetPhysicalDeviceFeatures(device, &features);
    VkPhysicalDeviceProperties properties = {};
    g_Vulkan.vkGetPhysicalDeviceProperties(device, &properties);
    VkPhysicalDeviceMemoryProperties memory = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(device, &memory);
    // Copied into static storage before the record takes the addresses, because the local
    // structure is gone when this function returns.
    s_Properties = properties;
    s_Limits = properties.limits;
    caps.vkPhysicalDeviceProperties = &s_Properties;
    caps.vkPhysicalDeviceLimits = &s_Limits;
    const VkPhysicalDeviceLimits& limits = s_Limits;

    FillMemory(caps, memory);
    FillIdentity(caps, properties);

    // This assignment sets the base mask and must stay ahead of the lines below that add bits to
    // it. Eight or more colour attachments add bit 0x200000.
    caps.shaderCaps = limits.maxColorAttachments > 7 ? 0x20CFF7u : 0xCFF7u;
    FillVertexFormats(caps);
    FillLimits(caps, features, limits);
    FillDepthFormats(caps, device);
    FillTextureFormats(caps, device);

    caps.has3DTexture = true;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.hasSRGBReadWrite = true;
    caps.hasViewportClear = true;
    caps.hasRenderToCubemap = true;
    caps.hasRenderTo3D = false;
    caps.hasShadows = true;
    caps.hasRawShadowDepthSampling = true;

    caps.hasNativeDepthTexture = caps.supportsRenderTextureFormat[kDepthRenderTextureFormat];
    // The format is checked for undefined before its features are looked up. Rendering to it isn't
    // enough: it must also be sampled in optimal tiling.
    caps.hasStencilInDepthTexture = caps.supportsRenderTextureFormat[kDepthRenderTextureFormat] && caps.vkDepthStencilFormat != 0 &&
                                    HasOptimalFeatures(static_cast<VkFormat>(caps.vkDepthStencilFormat), VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    caps.hasNativeShadowMap = caps.supportsRenderTextureFormat[kShadowMapRenderTextureFormat];

    caps.hasMirrorOnce = IsDeviceExtensionEnabled("VK_KHR_sampler_mirror_clamp_to_edge");
    caps.vkShaderDrawParameters = IsDeviceExtensionEnabled("VK_KHR_shader_draw_parameters");
    if (!caps.vkShaderDrawParameters)
        LogPrintf("Vulkan: no shader draw parameters; instanced programs count instances from an indirect draw's first instance\n");
    // Applies the extension test to the shared address modes, so samplers set up through
    // GetVulkanAddressMode before this point could get a mode the device lacks.
    SetMirrorOnceSupport(caps.hasMirrorOnce);

    caps.hasGPUSkinning = true;
    caps.sparseTextureSupport = 0;
    caps.usesReverseZ = true;

    if (features.geometryShader)
        caps.shaderCaps |= kShaderRequireGeometry;
    if (features.tessellationShader)
        caps.shaderCaps |= kShaderRequireTessellation;
    // Both ends of the vertex-to-fragment interface must carry at least 128 components; 128 out
    // and 112 in leaves the bit clear, as it is in both base masks.
    if (limits.maxVertexOutputComponents > 127 && limits.maxFragmentInputComponents > 127)
        caps.shaderCaps |= 0x8u;
    if (features.imageCubeArray)
        caps.shaderCaps |= kShaderRequireCubeArray;

    caps.vkSupportsDebugNames = false;
    // Nanoseconds per timestamp tick: at a period of 52.0, a difference of 1000 ticks is 52000 ns.
    caps.vkTimestampPeriod = limits.timestampPeriod;
    caps.copyTextureSupport = kCopyTextureSupportAll;
    caps.vkShaderClipDistance = features.shaderClipDistance != VK_FALSE;
    caps.vkFillModeNonSolid = features.fillModeNonSolid != VK_FALSE;
    FillVendorWorkarounds(caps, properties);
    caps.vkUseSecondaryCommandBuffers = true;
}
} // namespace morix
