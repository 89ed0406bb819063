#pragma once
// RenderTextureFormat: the colour layout of a render texture and its device surfaces, 0 to 27,
// stored in assets ("m_ColorFormat") and asked about by the capability tables (one entry per
// value). Four values have a role of their own; the rest only the device interprets. 28, one
// past the last, means none where a mapping has no render-texture format.
//
// Pure functions of their arguments: any thread.

#include <cstdint>

namespace morix
{
enum RenderTextureFormat : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowmap = 3,
    // Stand for the device's default colour and default HDR colour formats.
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatCount = 28,
};

// Depth and shadow map; half; float; any of the HDR formats.
bool IsDepthRenderTextureFormat(int32_t renderTextureFormat);
bool IsHalfRenderTextureFormat(int32_t renderTextureFormat);
bool IsFloatRenderTextureFormat(int32_t renderTextureFormat);
bool IsHDRRenderTextureFormat(int32_t renderTextureFormat);
} // namespace morix
