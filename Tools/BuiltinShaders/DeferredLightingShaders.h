#pragma once
// The hidden shaders of the legacy deferred lighting path:
// - "Hidden/Internal-PrePassLighting" (the graphics settings' legacy deferred entry): the
//   light of one light per pixel into the light buffer. Pass 0 for LDR cameras multiplies
//   exp2(-light) into a buffer cleared to white (so that the final pass reads the sum back as
//   -log2 of what is stored), pass 1 for HDR cameras adds the light into a buffer cleared to
//   black. Both reconstruct the pixel's world position from "_CameraDepthTexture" along the
//   ray through the drawn shape (a quad at the near plane gives its world point as the vertex
//   normal) and read the world normal from "_CameraNormalsTexture" (n * 0.5 + 0.5). The light
//   term is colour * max(0, n . l) * atten with, for point and spot lights, the shared falloff
//   of Tools/BuiltinShaders/LightFalloffShaderPart.h: atten = max(0, 1 - q), q = |p - pos|² /
//   r², a spot light's times its smooth edge between the cone of "morix_WorldToLight" and the
//   global "_SpotInnerAngle". Shadows: SHADOWS_SCREEN reads the screen-space mask at the pixel, SHADOWS_DEPTH
//   compares the spot light's map through "morix_WorldToShadow0", SHADOWS_CUBE the point
//   light's distance cube (the nearest caster's distance over the range, as OpenGL devices draw
//   it); "_LightShadowData".x is the light left in shadow.
// - "Hidden/Internal-StencilWrite": one pass writing nothing but the stencil state the caller
//   sets (the light volume test).
// Alpha of the light buffer carries no specular term (0, or 1 stored in the LDR buffer).
//
// Threads: any (pure text and asset building).

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
extern const char kPrePassLightingShaderName[];
extern const char kStencilWriteShaderName[];

ShaderAssetDesc MakePrePassLightingShaderAsset();
ShaderAssetDesc MakeStencilWriteShaderAsset();
} // namespace morix
