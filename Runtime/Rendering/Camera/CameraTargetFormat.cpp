/*
 * Tries the candidate formats in a fixed order of preference and returns the first that fits. The
 * HDR and wide-colour candidates are returned only if the device capabilities list them, while the
 * eye texture's format and the default are taken without that check.
 */
#include "Runtime/Rendering/Camera/CameraTargetFormat.h"

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
constexpr int32_t kCameraTargetHalfFormat = 2;
constexpr int32_t kCameraTargetWideFormat = 8;
constexpr int32_t kCameraTargetPackedHDRFormat = 22;

// The range test comes before the lookup, so a number outside the table never indexes it.
bool CameraTargetFormatSupported(int32_t format)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    return format >= 0 && format < kRTFormatCount && caps.supportsRenderTextureFormat[format];
}
} // namespace

int32_t GetCameraTargetColorFormat(bool allowHDR, bool avoidHDROnES2, bool noWideColour)
{
    const TierGraphicsSettings& tier = GetGraphicsSettings().GetTierSettings();
    const GfxDevice* device = CurrentGfxDevice();
    const bool es2 = device != nullptr && device->GetRenderer() == GfxDeviceRenderer::OpenGLES20;
    if (allowHDR && tier.useHDR && !(es2 && avoidHDROnES2))
    {
        if (tier.hdrMode == 1 && CameraTargetFormatSupported(kCameraTargetHalfFormat))
            return kCameraTargetHalfFormat;
        // A tier mode whose format is unsupported falls through to the half format: with mode 2,
        // if 22 is unsupported and 2 is supported, the answer is 2.
        if (tier.hdrMode == 2 && CameraTargetFormatSupported(kCameraTargetPackedHDRFormat))
            return kCameraTargetPackedHDRFormat;
        if (CameraTargetFormatSupported(kCameraTargetHalfFormat))
            return kCameraTargetHalfFormat;
    }
    if (!noWideColour && CameraTargetFormatSupported(kCameraTargetWideFormat))
        return kCameraTargetWideFormat;
    if (const CameraStackVRDevice* vr = GetCameraStackVRDevice(); vr != nullptr && vr->GetEyeTextureDesc != nullptr)
        return vr->GetEyeTextureDesc().colorFormat;
    return kRTFormatDefault;
}
} // namespace morix
