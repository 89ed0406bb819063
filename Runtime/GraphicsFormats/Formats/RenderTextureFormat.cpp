#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"

namespace morix
{
bool IsDepthRenderTextureFormat(int32_t format) { return format == kRTFormatDepth || format == kRTFormatShadowmap; }
// ARGBHalf, RGHalf and RHalf.
bool IsHalfRenderTextureFormat(int32_t format) { return format == kRTFormatARGBHalf || format == 13 || format == 15; }
// ARGBFloat, RGFloat and RFloat.
bool IsFloatRenderTextureFormat(int32_t format) { return format == 11 || format == 12 || format == 14; }
// The half and float formats, ARGB64 between them and RGB111110Float.
bool IsHDRRenderTextureFormat(int32_t format) { return (format >= 11 && format <= 15) || format == kRTFormatARGBHalf || format == 22; }
} // namespace morix
