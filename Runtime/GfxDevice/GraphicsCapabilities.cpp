/*
 * Keeps the one shared record of what the graphics device can do and answers questions about it.
 * The constructor presets permissive defaults, device creation overwrites fields, and OnCapsReady
 * then derives the deferred-shading flags and notifies listeners. CheckGraphicsCapsForStartup
 * reads the filled record together with the current device and the colour space, and returns the
 * message for the first requirement that fails.
 */
#include "Runtime/GfxDevice/GraphicsCapabilities.h"

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Platform/PhysicalMemory.h"
#include "Runtime/Foundation/Startup/StaticObjectHolder.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"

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
    // Only these two formats are marked as supported here. The loop below presets blending, random
    // write and sample counts for every format, so those answers matter only once the format
    // itself is supported.
    supportsRenderTextureFormat[kRenderTextureFormatShadowMap] = true;
    supportsRenderTextureFormat[kRenderTextureFormatDefaultHDR] = true;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        supportsBlendingOnRenderTextureFormat[i] = true;
        supportsRandomWriteOnRenderTextureFormat[i] = true;
        // All bits set rules out no sample count until device set-up narrows the mask.
        msaaSampleCountMask[i] = ~0ull;
        msaaSampleCountMaskSRGB[i] = ~0ull;
    }
    for (uint64_t& mask : msaaSampleCountMaskDepth)
        mask = ~0ull;
}

// Every requested bit must be in shaderCaps: a request of binary 101 against caps of 001 leaves
// 001, which differs, so the answer is false. A request of 0 passes.
bool GraphicsCapabilities::SupportsShaderRequirements(uint32_t requirements) const
{
    if ((requirements & shaderCaps) != requirements)
        return false;
    // The sparse-texture bit in shaderCaps is not enough by itself; sparseTextureSupport must be
    // non-zero too.
    return (requirements & kShaderRequireSparseTex) == 0 || sparseTextureSupport != 0;
}

// Call this after shaderCaps, the format table and maxMRTs have their final values, because both
// flags are computed from them here and do not follow later changes.
void GraphicsCapabilities::OnCapsReady()
{
    const int memory = GetPhysicalMemoryMB();
    // A reported 449 MB is refused and 450 MB passes, while an unknown size (0) does not count
    // against the machine.
    hasDeferredShading = (shaderCaps & kShaderRequireDeferredShading) != 0 && supportsRenderTextureFormat[kRenderTextureFormatDepth] &&
                         (memory == 0 || memory > kDeferredShadingMemoryFloorMB);
    hasDeferredShadingMRT4 = hasDeferredShading && maxMRTs >= kDeferredShadingMRTCount;
    // Runs last so that listeners already see both deferred-shading flags.
    GetEngineCallbacks().graphicsCapsReady.Invoke();
}

void GraphicsCapabilities::ReleaseStrings()
{
    for (String* text : {&rendererString, &vendorString, &apiVersionString, &fixedVersionString, &driverVersionString})
        *text = String(kMemGfxDevice);
}

GraphicsCapabilities& GraphicsCapabilitiesInstance() { return s_Capabilities.GetOrCreate(); }

bool SupportsMotionVectors() { return GraphicsCapabilitiesInstance().hasMotionVectors; }

String CheckGraphicsCapsForStartup()
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const GfxDevice* device = CurrentGfxDevice();
    const GfxDeviceRenderer kind = device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::None;
    // Packs the version into one number for the comparisons below: 3.1 becomes 31 and 3.2 becomes
    // 32. This orders versions correctly as long as the minor number stays below 10.
    const int version = caps.glMajorVersion * 10 + caps.glMinorVersion;
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    const char* renderer = caps.rendererString.c_str();
    // The null device is exempt, since it draws nothing. With no current device the kind is None,
    // and this is the only check that can fail.
    if (!caps.hasSRGBReadWrite && linear && kind != GfxDeviceRenderer::Null)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", renderer);
    if (kind == GfxDeviceRenderer::OpenGLES20 || kind == GfxDeviceRenderer::OpenGLES3x)
    {
        if (caps.glesLevel == 1 && version < 20)
            return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer,
                                caps.glMajorVersion, caps.glMinorVersion);
        // Tested before the next check, which 0 would also fail, so that an unknown version does
        // not produce a message about OpenGL 0.0.
        if (caps.glesLevel == 2 && version == 0)
            return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", renderer);
        if (caps.glesLevel == 2 && version < 30)
            return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer,
                                caps.glMajorVersion, caps.glMinorVersion);
        // Levels 3 and 4 share one floor: 3.0 packs to 30 and is refused, 3.1 packs to 31 and
        // passes.
        if ((caps.glesLevel == 3 || caps.glesLevel == 4) && version <= 30)
            return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer,
                                caps.glMajorVersion, caps.glMinorVersion);
    }
    if (kind == GfxDeviceRenderer::OpenGLCore && version < 32)
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", renderer,
                            caps.glMajorVersion, caps.glMinorVersion);
    // No message text means that every check passed.
    return String(kMemGfxDevice);
}
} // namespace morix
