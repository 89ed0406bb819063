#pragma once
// TextureSettings: a texture's sampler settings (filter mode, anisotropy, mip bias, three wrap
// modes), their clamping, the process-wide anisotropy limits and the one step that turns them
// into the device's sampling parameters, with the fallbacks for non-power-of-two textures and
// devices without mirror-once wrapping.
//
// Threads: Apply and ApplyToDevice run on the main thread or on a thread that owns a device;
// the anisotropy limits are plain process-wide integers without a lock.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
class GfxDevice;

// Stored as "GLTextureSettings": "m_FilterMode", "m_Aniso", "m_MipBias", "m_WrapU", "m_WrapV",
// "m_WrapW", in this order (version 2; version 1 stored one "m_WrapMode" for all three).
struct TextureSettings
{
    static constexpr const char* kTypeName = "GLTextureSettings";

    int32_t filterMode = kTexFilterBilinear;
    int32_t aniso = 1;
    float mipBias = 0.0f;
    int32_t wrapU = kTexWrapRepeat;
    int32_t wrapV = kTexWrapRepeat;
    int32_t wrapW = kTexWrapRepeat;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset();
    // Filter mode into 0..2 and wrap modes into 0..3; anisotropy and mip bias stay as they are.
    void Clamp();
    int32_t GetEffectiveAniso() const;

    // Point sampling where the device cannot filter the format.
    void RestrictFilterForRenderTextureFormat(int32_t renderTextureFormat);
    void RestrictFilterForTextureFormat(TextureFormat textureFormat);

    // value1 and value2 reach the device unchanged.
    void ApplyToDevice(GfxDevice& device, TextureID textureId, TextureDimension dimension, bool hasMipMaps, int32_t value1,
                       int32_t value2, bool isNonPowerOfTwo) const;
    // The same on the calling thread's device.
    void Apply(TextureID textureId, TextureDimension dimension, bool hasMipMaps, int32_t value1, int32_t value2,
               bool isNonPowerOfTwo) const;
};

// The limits every effective anisotropy is held to (1 and 16 at start). Out-of-range values are
// reported and stored anyway.
void SetAnisoLimits(int32_t minAniso, int32_t maxAniso);
void GetAnisoLimits(int32_t& minAniso, int32_t& maxAniso);
} // namespace morix
