/*
 * Loads and stores a texture's sampler fields and builds from them the parameters a device
 * receives. Stored values may be out of range: wrap modes are clamped again while the parameters
 * are built, but the filter mode passes as it stands unless Clamp ran before. Anisotropy is
 * resolved against two process-wide limits at the moment of the call, so settings applied earlier
 * do not follow a later change of the limits. The Restrict functions overwrite filterMode itself,
 * so they belong before ApplyToDevice, and the earlier mode is lost.
 */
#include "Runtime/GraphicsAssets/Textures/TextureSettings.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
int32_t gUserMinAniso = 1;
int32_t gUserMaxAniso = 16;

// Holds a wrap mode to the range of the enum: a negative value becomes repeat and 7 becomes
// mirror-once.
int32_t ClampWrapMode(int32_t wrap) { return std::clamp<int32_t>(wrap, kTexWrapRepeat, kTexWrapMirrorOnce); }
} // namespace

template<class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(filterMode, "m_FilterMode");
    transfer.Transfer(aniso, "m_Aniso");
    transfer.Transfer(mipBias, "m_MipBias");
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            // Starting from wrapU and copying only after a successful read leaves the three axes
            // alone when the old field is absent. The return keeps the per-axis names from being
            // looked up in data that never had them.
            int32_t wrapMode = wrapU;
            transfer.Transfer(wrapMode, "m_WrapMode");
            if (transfer.DidReadLastField())
                wrapU = wrapV = wrapW = wrapMode;
            return;
        }
    }
    transfer.Transfer(wrapU, "m_WrapU");
    transfer.Transfer(wrapV, "m_WrapV");
    transfer.Transfer(wrapW, "m_WrapW");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(TextureSettings);

void TextureSettings::Reset() { *this = TextureSettings{}; }

void TextureSettings::Clamp()
{
    filterMode = std::clamp<int32_t>(filterMode, kTexFilterNearest, kTexFilterTrilinear);
    wrapU = ClampWrapMode(wrapU);
    wrapV = ClampWrapMode(wrapV);
    wrapW = ClampWrapMode(wrapW);
}

int32_t TextureSettings::GetEffectiveAniso() const
{
    // This test comes before the limits, so a raised minimum cannot force anisotropy on point
    // sampling or on a texture that turned it off. With limits 4 and 16, an aniso of 1 gives 4, 32
    // gives 16 and 0 gives 1.
    if (aniso == 0 || filterMode == kTexFilterNearest)
        return 1;
    if (aniso < gUserMinAniso)
        return gUserMinAniso;
    return std::min(aniso, gUserMaxAniso);
}

void TextureSettings::RestrictFilterForRenderTextureFormat(int32_t renderTextureFormat)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    if ((IsHalfRenderTextureFormat(renderTextureFormat) && !caps.hasHalfTextureFiltering) ||
        (IsFloatRenderTextureFormat(renderTextureFormat) && !caps.hasFloatTextureFiltering) ||
        (renderTextureFormat == kRTFormatDepth && !caps.hasDepthTextureFiltering))
        filterMode = kTexFilterNearest;
}

void TextureSettings::RestrictFilterForTextureFormat(TextureFormat textureFormat)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    if ((IsHalfTextureFormat(textureFormat) && !caps.hasHalfTextureFiltering) ||
        (IsFloatTextureFormat(textureFormat) && !caps.hasFloatTextureFiltering))
        filterMode = kTexFilterNearest;
}

void TextureSettings::ApplyToDevice(GfxDevice& device, TextureID textureId, TextureDimension dimension, bool hasMipMaps,
                                    int32_t value1, int32_t value2, bool isNonPowerOfTwo) const
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    GfxTextureParams params;
    params.dimension = dimension;
    params.wrapU = ClampWrapMode(wrapU);
    params.wrapV = ClampWrapMode(wrapV);
    params.wrapW = ClampWrapMode(wrapW);

    // Runs ahead of the mirror-once check, so an axis forced to clamp here cannot set off that
    // warning.
    if (isNonPowerOfTwo && caps.npotSupport <= 1 && dimension == kTexDim2D)
        params.wrapU = params.wrapV = params.wrapW = kTexWrapClamp;

    if (!caps.hasMirrorOnce)
    {
        const bool mirrorOnceUV = params.wrapU == kTexWrapMirrorOnce || params.wrapV == kTexWrapMirrorOnce;
        if (mirrorOnceUV || params.wrapW == kTexWrapMirrorOnce)
        {
            MORIX_LOG_WARNING("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode "
                              "instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
            // Only the axes that asked for mirror-once change, and one warning covers them
            // together.
            for (int32_t* wrap : {&params.wrapU, &params.wrapV, &params.wrapW})
                if (*wrap == kTexWrapMirrorOnce)
                    *wrap = kTexWrapMirror;
        }
    }

    // Trilinear filtering blends between mip levels; without mips there is nothing to blend, so
    // bilinear goes to the device while the stored mode stays.
    params.filterMode = filterMode == kTexFilterTrilinear && !hasMipMaps ? kTexFilterBilinear : filterMode;
    params.anisoLevel = GetEffectiveAniso();
    params.mipBias = mipBias;
    params.hasMipMaps = hasMipMaps;
    params.value1 = value1;
    params.value2 = value2;
    device.SetTextureParams(textureId, params);
}

void TextureSettings::Apply(TextureID textureId, TextureDimension dimension, bool hasMipMaps, int32_t value1, int32_t value2,
                            bool isNonPowerOfTwo) const
{
    // Without a device on this thread the call does nothing, and the settings have to be applied
    // again later.
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        ApplyToDevice(*device, textureId, dimension, hasMipMaps, value1, value2, isNonPowerOfTwo);
}

void SetAnisoLimits(int32_t minAniso, int32_t maxAniso)
{
    gUserMinAniso = minAniso;
    gUserMaxAniso = maxAniso;
    if (gUserMinAniso < 1)
        MORIX_LOG_ERROR("gUserMinAniso < 1");
    if (gUserMaxAniso > 16)
        MORIX_LOG_ERROR("gUserMaxAniso > 16");
}

void GetAnisoLimits(int32_t& minAniso, int32_t& maxAniso)
{
    minAniso = gUserMinAniso;
    maxAniso = gUserMaxAniso;
}
} // namespace morix
