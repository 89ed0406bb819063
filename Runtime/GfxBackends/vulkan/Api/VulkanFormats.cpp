/*
 * Translates the engine's format numbers to VkFormats and answers questions about a VkFormat's
 * blocks, size and device features. The translations are array lookups by format number; the
 * features sit in a mutable table that InitVulkanFormatProperties fills from the device. Until
 * that has run, the feature fields are zero, so FindSupportedTextureFormat, which walks the
 * fallback chains by testing them, finds nothing for a request that needs a feature. The depth
 * formats come from the graphics capabilities instead, which must be set before they are asked
 * for.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// The row number is the VkFormat's value, so the included list must hold its rows in that order
// without gaps. The three trailing zeros are the feature fields, filled later.
VulkanFormatInfo s_Formats[kVulkanFormatCount] = {
#define MORIX_VULKAN_FORMAT(value, name, blockWidth, blockHeight, bytes, components, kind, numberType)                                     \
    {blockWidth, blockHeight, bytes, components, static_cast<VulkanFormatKind>(kind), numberType, 0, 0, 0},
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormatTable.inc"
#undef MORIX_VULKAN_FORMAT
};
// Stands in for a format outside the table. Its block size is 0 by 0, which is why the size
// calculations below check for zero before they divide or clamp.
const VulkanFormatInfo kNoFormat = {};
constinit bool s_FormatPropertiesDone = false;
// Render-texture format 8, 10-10-10-2.
constexpr int kRTFormatARGB2101010Index = 8;

// Engine graphics format -> VkFormat, each row keyed by its graphics format.
struct GraphicsFormatRow
{
    GraphicsFormat graphicsFormat;
    VkFormat vkFormat;
};
// Looked up by position, not by searching the graphicsFormat field, so the rows must stand in
// ascending graphics format order. The assertion below checks only their number, not their order.
constexpr GraphicsFormatRow kGraphicsFormats[] = {
#define MORIX_VULKAN_GRAPHICS_FORMAT(graphicsFormat, vkFormat) {graphicsFormat, vkFormat},
#include "Runtime/GfxBackends/vulkan/Api/VulkanGraphicsFormatTable.inc"
#undef MORIX_VULKAN_GRAPHICS_FORMAT
};
static_assert(sizeof(kGraphicsFormats) / sizeof(kGraphicsFormats[0]) == kGraphicsFormatCount, "one row per graphics format");

// Negative because 0 is a real index into kSwizzles.
constexpr int8_t kNoSwizzle = -1;
// One engine texture format. For example, row 3 is {23, 29, 4, 4}: R8G8B8 UNORM in linear, R8G8B8
// SRGB in sRGB, engine format 4 as the next one to try, and kSwizzles[4], which forces alpha to
// one.
struct TextureFormatRow
{
    int16_t linear;
    // 0 where the format has no sRGB variant; an sRGB request then moves on to the fallback.
    int16_t srgb;
    // An engine texture format, not a VkFormat; 0 ends the chain.
    int8_t fallback;
    int8_t swizzle;
};
// Engine texture format -> VkFormat per colour space, the next format to try and the swizzle.
// "BGR 24 bit" (8) is read as three bytes, shown blue, green, red; "RGB HDR Compressed BC6H"
// (24) falls back to half-float RGBA, which its software decoder writes.
constexpr TextureFormatRow kTextureFormats[kTextureFormatCount] = {
    {0, 0, 4, kNoSwizzle},     {9, 0, 4, 5},              {2, 0, 4, 1},              {23, 29, 4, 4},            {37, 43, 0, kNoSwizzle},
    {37, 43, 4, 1},            {109, 0, 20, 6},           {4, 0, 4, kNoSwizzle},     {23, 0, 4, 2},             {70, 0, 18, 0},
    {131, 132, 4, kNoSwizzle}, {135, 136, 4, kNoSwizzle}, {137, 138, 4, kNoSwizzle}, {2, 0, 4, kNoSwizzle},     {37, 43, 4, 3},
    {76, 0, 16, kNoSwizzle},   {83, 0, 17, kNoSwizzle},   {97, 0, 0, kNoSwizzle},    {100, 0, 15, kNoSwizzle},  {103, 0, 16, kNoSwizzle},
    {109, 0, 17, kNoSwizzle},  {0, 0, 0, kNoSwizzle},     {123, 0, 0, kNoSwizzle},   {106, 0, 20, kNoSwizzle},  {143, 0, 17, kNoSwizzle},
    {145, 146, 4, kNoSwizzle}, {139, 0, 4, kNoSwizzle},   {141, 0, 4, kNoSwizzle},   {0, 0, 4, kNoSwizzle},     {0, 0, 4, kNoSwizzle},
    {0, 0, 4, kNoSwizzle},     {0, 0, 4, kNoSwizzle},     {0, 0, 4, kNoSwizzle},     {0, 0, 4, kNoSwizzle},     {147, 148, 4, kNoSwizzle},
    {0, 0, 4, kNoSwizzle},     {0, 0, 4, kNoSwizzle},     {0, 0, 0, kNoSwizzle},     {0, 0, 0, kNoSwizzle},     {0, 0, 0, kNoSwizzle},
    {0, 0, 0, kNoSwizzle},     {153, 0, 15, kNoSwizzle},  {154, 0, 15, kNoSwizzle},  {155, 0, 16, kNoSwizzle},  {156, 0, 16, kNoSwizzle},
    {147, 148, 4, kNoSwizzle}, {149, 150, 4, kNoSwizzle}, {151, 152, 4, kNoSwizzle}, {157, 158, 4, kNoSwizzle}, {161, 162, 4, kNoSwizzle},
    {165, 166, 4, kNoSwizzle}, {171, 172, 4, kNoSwizzle}, {179, 180, 4, kNoSwizzle}, {183, 184, 4, kNoSwizzle}, {157, 158, 4, kNoSwizzle},
    {161, 162, 4, kNoSwizzle}, {165, 166, 4, kNoSwizzle}, {171, 172, 4, kNoSwizzle}, {179, 180, 4, kNoSwizzle}, {183, 184, 4, kNoSwizzle},
    {0, 0, 4, kNoSwizzle},     {0, 0, 4, kNoSwizzle},     {16, 0, 16, kNoSwizzle},   {9, 0, 15, kNoSwizzle},    {0, 0, 4, kNoSwizzle},
    {0, 0, 4, kNoSwizzle},
};

constexpr VkComponentSwizzle R = VK_COMPONENT_SWIZZLE_R;
constexpr VkComponentSwizzle G = VK_COMPONENT_SWIZZLE_G;
constexpr VkComponentSwizzle B = VK_COMPONENT_SWIZZLE_B;
constexpr VkComponentSwizzle A = VK_COMPONENT_SWIZZLE_A;
constexpr VkComponentSwizzle kOne = VK_COMPONENT_SWIZZLE_ONE;
constexpr VkComponentSwizzle kZero = VK_COMPONENT_SWIZZLE_ZERO;
// Indexed by TextureFormatRow::swizzle, so a new mapping belongs at the end. Each lists the
// sources of red, green, blue and alpha: {G, B, A, R} reads bytes stored as alpha, red, green,
// blue through an RGBA format, and {kZero, kZero, kZero, R} shows a one-channel format as alpha
// only.
constexpr VkComponentMapping kSwizzles[] = {
    {R, R, R, R}, {G, B, A, R}, {B, G, R, kOne}, {B, G, R, A}, {R, G, B, kOne}, {kZero, kZero, kZero, R}, {G, B, R, A},
};
constexpr VkComponentMapping kIdentity = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                          VK_COMPONENT_SWIZZLE_IDENTITY};

// The two columns differ only for render-texture formats 0 and 20; the others give the same
// VkFormat in both colour spaces.
struct RenderTextureFormatRow
{
    int16_t linear;
    int16_t srgb;
};
// Render-texture format -> VkFormat per colour space; 1 (depth) is the device's depth-stencil
// format, 7 and 9 (the defaults) are made concrete before a surface exists. Format 8 may change
// once, at InitVulkanFormatProperties.
RenderTextureFormatRow s_RenderTextureFormats[kRTFormatCount] = {
    {37, 43},  {0, 0},   {97, 97},   {124, 124}, {4, 4},     {2, 2},   {8, 8},     {0, 0},   {58, 58}, {0, 0},
    {91, 91},  {109, 109}, {103, 103}, {83, 83}, {100, 100}, {76, 76}, {9, 9},     {108, 108}, {102, 102}, {99, 99},
    {44, 50},  {0, 0},   {122, 122}, {77, 77},   {95, 95},   {16, 16}, {0, 0},     {0, 0},
};

// Engine vertex format -> VkFormat of 1 to 4 components.
constexpr int16_t kVertexFormats[kVertexFormatCount][4] = {
    {100, 103, 106, 109}, {76, 83, 90, 97},   {9, 16, 23, 37},      {9, 16, 23, 37},      {10, 17, 24, 38},
    {70, 77, 84, 91},     {71, 78, 85, 92},   {13, 20, 27, 41},     {14, 21, 28, 42},     {74, 81, 88, 95},
    {75, 82, 89, 96},     {98, 101, 104, 107}, {99, 102, 105, 108},
};

bool IsTextureFormat(int32_t format) { return format >= 0 && format < kTextureFormatCount; }

// A colour space other than SRGB reads the linear column. The result may be VK_FORMAT_UNDEFINED,
// which callers have to test for.
VkFormat ColumnOf(const TextureFormatRow& row, VulkanColorSpace colorSpace)
{
    return static_cast<VkFormat>(colorSpace == VulkanColorSpace::SRGB ? row.srgb : row.linear);
}
} // namespace

const VulkanFormatInfo& GetVulkanFormatInfo(VkFormat format)
{
    return format >= 0 && format < kVulkanFormatCount ? s_Formats[format] : kNoFormat;
}

VkFormatFeatureFlags SetVulkanFormatOptimalFeaturesForTesting(VkFormat format, VkFormatFeatureFlags features)
{
    // Format 0 is refused as well, so the undefined format never gains features.
    if (format <= 0 || format >= kVulkanFormatCount)
        return 0;
    const VkFormatFeatureFlags previous = s_Formats[format].optimalFeatures;
    s_Formats[format].optimalFeatures = features;
    return previous;
}

VulkanFormatPropertiesState SaveVulkanFormatPropertiesForTesting()
{
    VulkanFormatPropertiesState state;
    for (int format = 0; format < kVulkanFormatCount; ++format)
    {
        state.linear[format] = s_Formats[format].linearFeatures;
        state.optimal[format] = s_Formats[format].optimalFeatures;
        state.buffer[format] = s_Formats[format].bufferFeatures;
    }
    // The one render-texture row that InitVulkanFormatProperties can change, so the only one that
    // needs saving.
    state.renderTexture2101010[0] = s_RenderTextureFormats[kRTFormatARGB2101010Index].linear;
    state.renderTexture2101010[1] = s_RenderTextureFormats[kRTFormatARGB2101010Index].srgb;
    state.filled = s_FormatPropertiesDone;
    return state;
}

void RestoreVulkanFormatPropertiesForTesting(const VulkanFormatPropertiesState& state)
{
    for (int format = 0; format < kVulkanFormatCount; ++format)
    {
        s_Formats[format].linearFeatures = state.linear[format];
        s_Formats[format].optimalFeatures = state.optimal[format];
        s_Formats[format].bufferFeatures = state.buffer[format];
    }
    s_RenderTextureFormats[kRTFormatARGB2101010Index] = {state.renderTexture2101010[0], state.renderTexture2101010[1]};
    // Restoring false makes the next InitVulkanFormatProperties query its device again; restoring
    // true keeps the features put back above.
    s_FormatPropertiesDone = state.filled;
}

void InitVulkanFormatProperties(VkPhysicalDevice physicalDevice)
{
    if (s_FormatPropertiesDone)
        return;
    s_FormatPropertiesDone = true;
    // Starts at 1 because 0 is VK_FORMAT_UNDEFINED, which has no properties to query; its features
    // stay zero.
    for (int format = 1; format < kVulkanFormatCount; ++format)
    {
        VkFormatProperties properties = {};
        g_Vulkan.vkGetPhysicalDeviceFormatProperties(physicalDevice, static_cast<VkFormat>(format), &properties);
        s_Formats[format].linearFeatures = properties.linearTilingFeatures;
        s_Formats[format].optimalFeatures = properties.optimalTilingFeatures;
        s_Formats[format].bufferFeatures = properties.bufferFeatures;
    }
    VkPhysicalDeviceProperties device = {};
    g_Vulkan.vkGetPhysicalDeviceProperties(physicalDevice, &device);
    // Has to come after the loop, whose assignment would overwrite the added bit. The bit is added
    // whatever the driver reported.
    if (device.vendorID == 0x13B5)
        s_Formats[VK_FORMAT_B10G11R11_UFLOAT_PACK32].optimalFeatures |= VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
    constexpr VkFormatFeatureFlags kSampledAttachment = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    // Both bits must be present, hence the comparison with the whole mask: a device that can
    // sample A2R10G10B10 but not render to it takes the other format if that one has both. When
    // neither has both, the row keeps A2R10G10B10.
    if ((s_Formats[VK_FORMAT_A2R10G10B10_UNORM_PACK32].optimalFeatures & kSampledAttachment) != kSampledAttachment &&
        (s_Formats[VK_FORMAT_A2B10G10R10_UNORM_PACK32].optimalFeatures & kSampledAttachment) == kSampledAttachment)
        s_RenderTextureFormats[kRTFormatARGB2101010Index] = {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_A2B10G10R10_UNORM_PACK32};
}

VkFormat GraphicsFormatToVkFormat(GraphicsFormat graphicsFormat)
{
    return graphicsFormat >= 0 && graphicsFormat < kGraphicsFormatCount ? kGraphicsFormats[graphicsFormat].vkFormat : VK_FORMAT_UNDEFINED;
}

// The format and the mapping belong together: engine format 5 in linear gives R8G8B8A8_UNORM with
// {G, B, A, R}, and an image view made without that mapping would show the channels shifted.
VulkanTextureFormat GetVulkanTextureFormat(int32_t textureFormat, VulkanColorSpace colorSpace)
{
    if (!IsTextureFormat(textureFormat))
        return {VK_FORMAT_UNDEFINED, kIdentity};
    const TextureFormatRow& row = kTextureFormats[textureFormat];
    const bool swizzled = row.swizzle != kNoSwizzle && textureFormat != 0;
    return {ColumnOf(row, colorSpace), swizzled ? kSwizzles[row.swizzle] : kIdentity};
}

// For uses where no component mapping can be applied. VK_FORMAT_UNDEFINED therefore means an
// unknown number, a format that needs a swizzle, or one without a variant in this colour space.
VkFormat GetUnswizzledVulkanFormat(int32_t textureFormat, VulkanColorSpace colorSpace)
{
    if (!IsTextureFormat(textureFormat) || kTextureFormats[textureFormat].swizzle != kNoSwizzle)
        return VK_FORMAT_UNDEFINED;
    return ColumnOf(kTextureFormats[textureFormat], colorSpace);
}

bool FormatSupportsFeatures(VkFormat format, VkImageTiling tiling, VkFormatFeatureFlags required)
{
    const VulkanFormatInfo& info = GetVulkanFormatInfo(format);
    const VkFormatFeatureFlags features = tiling == VK_IMAGE_TILING_LINEAR ? info.linearFeatures : info.optimalFeatures;
    // All required bits must be there, not just some. With required 0 the answer is true even for
    // a format outside the table.
    return (features & required) == required;
}

// The result is an engine format number, to be turned into a VkFormat with the same colour space.
// A linear request for format 9 that may use swizzles tries 9, 18, 15, 16 and 17 (VkFormats 70,
// 100, 76, 83 and 97), then reaches 0 and fails. An sRGB request for format 1 passes over it,
// since its sRGB column is 0, and tries format 4 as VkFormat 43.
int32_t FindSupportedTextureFormat(int32_t textureFormat, VulkanColorSpace colorSpace, VkImageTiling tiling, VkFormatFeatureFlags required,
                                   bool allowSwizzled)
{
    int32_t format = textureFormat;
    // Each format is tried once: the chains end at 0, and a format met again ends the walk.
    for (int steps = 0; steps < kTextureFormatCount && format != 0 && IsTextureFormat(format); ++steps)
    {
        const TextureFormatRow& row = kTextureFormats[format];
        const VkFormat vkFormat = ColumnOf(row, colorSpace);
        // The undefined format is tested separately because a request with no required features
        // would otherwise accept it.
        if ((allowSwizzled || row.swizzle == kNoSwizzle) && vkFormat != VK_FORMAT_UNDEFINED && FormatSupportsFeatures(vkFormat, tiling, required))
            return format;
        format = row.fallback;
    }
    return 0;
}

VkFormat GetRenderTextureVulkanFormat(int32_t renderTextureFormat, VulkanColorSpace colorSpace)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRTFormatCount)
        return VK_FORMAT_UNDEFINED;
    // Decided before the table is read, because the depth row there holds only zeros. The colour
    // space plays no part.
    if (renderTextureFormat == kRTFormatDepth)
        return static_cast<VkFormat>(GraphicsCapabilitiesInstance().vkDepthStencilFormat);
    const RenderTextureFormatRow& row = s_RenderTextureFormats[renderTextureFormat];
    return static_cast<VkFormat>(colorSpace == VulkanColorSpace::SRGB ? row.srgb : row.linear);
}

VkFormat GetDepthVulkanFormat(int32_t depthCode, bool sampleable)
{
    if (depthCode == 0)
        return VK_FORMAT_UNDEFINED;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // For example, code 2 on a device without hasStencilInDepthTexture gives D16_UNORM when
    // sampleable, losing the stencil, and the capabilities' depth-stencil format when not.
    if (depthCode == 1 || (sampleable && !caps.hasStencilInDepthTexture))
        return VK_FORMAT_D16_UNORM;
    return static_cast<VkFormat>(caps.vkDepthStencilFormat);
}

VkFormat VertexFormatToVkFormat(int32_t vertexFormat, int32_t componentCount)
{
    if (vertexFormat < 0 || vertexFormat >= kVertexFormatCount || componentCount < 1 || componentCount > 4)
        return VK_FORMAT_UNDEFINED;
    // The row is the vertex format and the column the component count less one: format 0 with 3
    // components gives 106, R32G32B32_SFLOAT.
    return static_cast<VkFormat>(kVertexFormats[vertexFormat][componentCount - 1]);
}

uint32_t GetFormatBlockBytes(VkFormat format) { return GetVulkanFormatInfo(format).bytesPerBlock; }

// Gives 0 by 0 for a format outside the table, so check before dividing by it.
VkExtent2D GetFormatBlockSize(VkFormat format)
{
    const VulkanFormatInfo& info = GetVulkanFormatInfo(format);
    return {info.blockWidth, info.blockHeight};
}

// A combined depth-stencil format answers true here and in IsStencilFormat. An unknown format has
// kind 0, Color, and answers false in both.
bool IsDepthFormat(VkFormat format)
{
    const VulkanFormatKind kind = GetVulkanFormatInfo(format).kind;
    return kind == VulkanFormatKind::Depth || kind == VulkanFormatKind::DepthStencil;
}

bool IsStencilFormat(VkFormat format)
{
    const VulkanFormatKind kind = GetVulkanFormatInfo(format).kind;
    return kind == VulkanFormatKind::Stencil || kind == VulkanFormatKind::DepthStencil;
}

// The result is raised to at least one block but not rounded to whole blocks. With 4 by 4 blocks,
// a 16 by 16 image at mip 3 shifts to 2 by 2 and becomes 4 by 4, while a 20 wide image at mip 1
// stays 10 wide. GetRegionByteSize does the rounding.
VkExtent3D GetMipExtent(VkExtent3D extent, VkFormat format, uint32_t mip)
{
    const VulkanFormatInfo& info = GetVulkanFormatInfo(format);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so larger mips are held at 31.
    const uint32_t shift = mip < 32 ? mip : 31;
    const uint32_t width = extent.width >> shift;
    const uint32_t height = extent.height >> shift;
    const uint32_t depth = extent.depth >> shift;
    const uint32_t blockWidth = info.blockWidth > 0 ? info.blockWidth : 1u;
    const uint32_t blockHeight = info.blockHeight > 0 ? info.blockHeight : 1u;
    return {width > blockWidth ? width : blockWidth, height > blockHeight ? height : blockHeight, depth > 1 ? depth : 1u};
}

uint64_t GetRegionByteSize(VkExtent3D extent, VkFormat format)
{
    const VulkanFormatInfo& info = GetVulkanFormatInfo(format);
    if (info.blockWidth == 0 || info.blockHeight == 0)
        return 0;
    // Partly covered blocks count as whole ones: 10 by 10 texels in 4 by 4 blocks of 8 bytes are 3
    // by 3 blocks, 72 bytes. Widening before the addition keeps an extent near the 32-bit limit
    // from wrapping to a small number.
    const uint64_t across = (static_cast<uint64_t>(extent.width) + info.blockWidth - 1) / info.blockWidth;
    const uint64_t down = (static_cast<uint64_t>(extent.height) + info.blockHeight - 1) / info.blockHeight;
    return static_cast<uint64_t>(info.bytesPerBlock) * extent.depth * across * down;
}
} // namespace morix
