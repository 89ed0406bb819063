/*
 * Fills in the capability record's defaults, derives its deferred-rendering flags and answers
 * queries on it. The constructor sets values that can be read before a device has written its own.
 * OnCapsReady must run after the device has written shaderCaps, the render-texture formats and
 * maxMRTs, since it computes from them. The format queries all reduce to one bit test on
 * formatUsage, and those that accept a substitute walk the fallback chain in
 * FindFormatWithUsageBits.
 */
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Platform/PhysicalMemory.h"
#include "Foundation/Startup/StaticObjectHolder.h"

namespace morix
{
namespace
{
StaticObject<GraphicsCapabilities> s_Capabilities(kMemGfxDevice, "GraphicsCaps", "gGraphicsCaps");

// Deferred shading needs more memory than this (0 means the machine did not say).
constexpr int kDeferredShadingMemoryFloorMB = 449;
constexpr int kDeferredShadingMRTCount = 4;
} // namespace

GraphicsCapabilities::GraphicsCapabilities()
{
    // The stand-ins for the device's defaults, which every device renders to.
    supportsRenderTextureFormat[kRTFormatDefault] = true;
    supportsRenderTextureFormat[kRTFormatDefaultHDR] = true;
    for (int i = 0; i < kRTFormatCount; ++i)
    {
        supportsBlendingOnRenderTextureFormat[i] = true;
        supportsRandomWriteOnRenderTextureFormat[i] = true;
        // All 64 bits are set, so no sample count is ruled out before a device writes its own
        // masks.
        msaaSampleCountMask[i] = ~0ull;
        msaaSampleCountMaskSRGB[i] = ~0ull;
    }
    for (uint64_t& mask : msaaSampleCountMaskDepth)
        mask = ~0ull;
}

bool GraphicsCapabilities::SupportsShaderRequirements(uint32_t requirements) const
{
    // Every requested bit must be present, not just one: with shaderCaps 0x10000, asking for
    // kShaderRequireTessellation (0x30000) leaves 0x10000, which differs, so the answer is false.
    if ((requirements & shaderCaps) != requirements)
        return false;
    return (requirements & kShaderRequireSparseTex) == 0 || sparseTextureSupport != 0;
}

void GraphicsCapabilities::OnCapsReady()
{
    const int memory = GetPhysicalMemoryMB();
    // A machine with 449 MB fails the memory test and one with 450 MB passes; an unknown size of 0
    // passes too.
    hasDeferredShading = (shaderCaps & kShaderRequireDeferredShading) != 0 && supportsRenderTextureFormat[kRTFormatDepth] &&
                         (memory == 0 || memory > kDeferredShadingMemoryFloorMB);
    hasDeferredShadingMRT4 = hasDeferredShading && maxMRTs >= kDeferredShadingMRTCount;
    // The light pre-pass needs one colour target beside the depth and stencil buffer, and a
    // depth texture its lights read the scene depth from.
    hasDeferredLighting = supportsRenderTextureFormat[kRTFormatDepth];
    // Listeners run last, so they see the derived flags already set.
    GetEngineCallbacks().graphicsCapsReady.Invoke();
}

void GraphicsCapabilities::ReleaseStrings()
{
    for (String* text : {&rendererString, &vendorString, &apiVersionString, &fixedVersionString, &driverVersionString})
        *text = String(kMemGfxDevice);
}

namespace
{
bool HasFormatUsageBits(const uint32_t* usage, GraphicsFormat format, uint32_t bits)
{
    // The unsigned cast turns a negative format into a huge number, so one comparison guards both
    // ends of formatUsage before the read. One shared bit is enough when bits holds several.
    return static_cast<uint32_t>(format) < static_cast<uint32_t>(kGraphicsFormatCount) && (usage[format] & bits) != 0;
}

uint32_t IndexedFormatUsageBit(int usage)
{
    // Usage 0 gives 1 << 4 = 0x10, the render bit, and usage 3 gives 0x80; the range test also
    // keeps the shift count valid.
    return usage >= 0 && usage < kFormatUsageIndexedCount ? 1u << (kFormatUsageFirstIndexedBit + usage) : 0u;
}
} // namespace

GraphicsFormat GraphicsCapabilities::FindFormatWithUsageBits(GraphicsFormat format, uint32_t bits) const
{
    // A chain longer than the format count has a cycle: the walk stops there rather than spin.
    for (int step = 0; step <= kGraphicsFormatCount && format != kFormatNone; ++step)
    {
        if (HasFormatUsageBits(formatUsage, format, bits))
            return format;
        // The format itself was tested first, so a substitute is taken only when it lacks the
        // usage, and the nearest one in the chain wins.
        format = GetGraphicsFormatDesc(format).fallbackFormat;
    }
    return kFormatNone;
}

bool GraphicsCapabilities::IsFormatSupportedWithUsageBits(GraphicsFormat format, uint32_t bits, FormatFallbackMode fallbackMode) const
{
    if (HasFormatUsageBits(formatUsage, format, bits))
        return true;
    return fallbackMode == kFormatWithFallback && FindFormatWithUsageBits(format, bits) != kFormatNone;
}

GraphicsFormat GraphicsCapabilities::FindSupportedSampleFormat(GraphicsFormat format) const
{
    return FindFormatWithUsageBits(format, kFormatUsageSample);
}

GraphicsFormat GraphicsCapabilities::FindSupportedRenderFormat(GraphicsFormat format) const
{
    return FindFormatWithUsageBits(format, kFormatUsageRender);
}

GraphicsFormat GraphicsCapabilities::FindFormatForUsage(GraphicsFormat format, int usage) const
{
    const uint32_t bit = IndexedFormatUsageBit(usage);
    return bit != 0 ? FindFormatWithUsageBits(format, bit) : kFormatNone;
}

bool GraphicsCapabilities::IsFormatSupportedForSampling(GraphicsFormat format, FormatFallbackMode fallbackMode) const
{
    return IsFormatSupportedWithUsageBits(format, kFormatUsageSample, fallbackMode);
}

bool GraphicsCapabilities::IsFormatSupportedForRender(GraphicsFormat format, FormatFallbackMode fallbackMode) const
{
    return IsFormatSupportedWithUsageBits(format, kFormatUsageRender, fallbackMode);
}

bool GraphicsCapabilities::IsFormatSupportedForThirdUsage(GraphicsFormat format, FormatFallbackMode fallbackMode) const
{
    return IsFormatSupportedWithUsageBits(format, kFormatUsageBlend, fallbackMode);
}

bool GraphicsCapabilities::IsFormatSupportedForUsage(GraphicsFormat format, int usage, FormatFallbackMode fallbackMode) const
{
    const uint32_t bit = IndexedFormatUsageBit(usage);
    return bit != 0 && IsFormatSupportedWithUsageBits(format, bit, fallbackMode);
}

GraphicsCapabilities& GraphicsCapabilitiesInstance() { return s_Capabilities.GetOrCreate(); }

bool IsGpuProgramTypeSupported(const GraphicsCapabilities& caps, int32_t type)
{
    // A count above the array's size is cut to 10, so the loop can't read past the end; a zero or
    // negative count finds nothing.
    const int32_t count = caps.supportedGpuProgramTypeCount < GraphicsCapabilities::kMaxSupportedGpuProgramTypes
                              ? caps.supportedGpuProgramTypeCount
                              : GraphicsCapabilities::kMaxSupportedGpuProgramTypes;
    for (int32_t i = 0; i < count; ++i)
        if (caps.supportedGpuProgramTypes[i] == type)
            return true;
    return false;
}
} // namespace morix
