/*
 * Turns a render texture's descriptor and format numbers into figures the rest of the engine can
 * use: byte sizes, a memory estimate and a sample count the device accepts. The memory estimate
 * combines the two per-pixel lookups with the descriptor's extent, dimension and mip flag, and
 * takes its formats as they stand, without resolving the default values first. No state is kept
 * here; beyond the arguments, results depend only on the current device and the graphics
 * capabilities.
 */
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// By format value 0..27.
constexpr int8_t kColorBytesPerPixel[kRTFormatCount] = {
    4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4,
};
} // namespace

int32_t GetRenderTextureColorBytesPerPixel(int32_t format)
{
    return format >= 0 && format < kRTFormatCount ? kColorBytesPerPixel[format] : 0;
}

int32_t GetDepthBufferBytesPerPixel(int32_t depthFormat)
{
    switch (depthFormat)
    {
    case kDepthFormat16: return 2;
    case kDepthFormat24: return 4;
    default: return 0;
    }
}

int32_t ResolveRenderTextureFormat(int32_t format)
{
    // Without a device the default values still resolve, to fixed formats.
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (format == kRTFormatDefault)
        return device != nullptr ? device->GetDefaultRTFormat() : kRTFormatARGB32;
    if (format == kRTFormatDefaultHDR)
        return device != nullptr ? device->GetDefaultHDRRTFormat() : kRTFormatARGBHalf;
    return format;
}

int64_t CalculateRenderTextureMemorySize(const RenderTextureDesc& desc)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const int64_t pixels = int64_t(desc.width) * int64_t(desc.height);
    int64_t color = pixels * GetRenderTextureColorBytesPerPixel(desc.colorFormat);
    // A depth or shadow map format with native support is counted through the depth term alone.
    if ((desc.colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) || (desc.colorFormat == kRTFormatShadowmap && caps.hasNativeShadowMap))
        color = 0;
    if (desc.dimension == kTexDim3D || desc.dimension == kTexDim2DArray || desc.dimension == kTexDimCubeArray)
        color *= desc.volumeDepth;
    else if (desc.dimension == kTexDimCube)
        color *= 6;
    // Mip levels below the first add 1/4 + 1/16 + ..., about a third: 256 x 256 at 4 bytes is
    // 262144, plus 87381 gives 349525.
    if (desc.HasFlag(kRTFlagMipMap) && caps.hasMipMappedRenderTextures)
        color += color / 3;
    // Depth is counted once; slices, faces and mips do not multiply it.
    const int64_t depth = pixels * GetDepthBufferBytesPerPixel(desc.depthFormat);
    return color + depth;
}

void ValidateMSAASampleCount(int32_t& samples, bool sRGB, int32_t colorFormat, int32_t depthFormat, TextureDimension dimension)
{
    samples = samples < 1 ? 1 : samples > 32 ? 32 : samples;
    if (depthFormat == kDepthFormatNone)
        return;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const bool multisampled = caps.hasMultiSample && (dimension == kTexDim2D || (dimension == kTexDim2DArray && caps.hasMultiSampleOnArrayTargets));
    if (!multisampled)
    {
        samples = 1;
        return;
    }
    const bool validColor = colorFormat >= 0 && colorFormat < kRTFormatCount;
    // An out-of-range format must not index the mask arrays; its mask of 0 shares no bit, so the
    // count ends at 1.
    const uint64_t colorMask = !validColor ? 0 : sRGB ? caps.msaaSampleCountMaskSRGB[colorFormat] : caps.msaaSampleCountMask[colorFormat];
    const uint64_t depthMask = depthFormat > 0 && depthFormat < kDepthBufferChoiceCount ? caps.msaaSampleCountMaskDepth[depthFormat] : 0;
    const uint64_t both = colorMask & depthMask;
    // Bit n stands for n samples: if bits 1, 2 and 4 are shared, a request for 8 steps down
    // through 7, 6 and 5 to 4.
    while (samples > 1 && (both & (uint64_t(1) << samples)) == 0)
        --samples;
}
} // namespace morix
