#pragma once
// The hidden shader of the deferred shading path, "Hidden/Internal-DeferredShading" (the
// graphics settings' deferred shading entry):
// - Pass 0 adds the light of one light over the G-buffer pixels into the light buffer, blended
//   by the material's "_SrcBlend" and "_DstBlend" (the path sets one/one for HDR cameras and
//   destination colour/zero for LDR ones). It reconstructs the pixel's world position from
//   "_CameraDepthTexture" along the ray through the drawn shape (a quad at the near plane gives
//   its world point as the vertex normal), reads the albedo from "_CameraGBufferTexture0" and
//   the world normal from "_CameraGBufferTexture2" (n * 0.5 + 0.5), and writes
//       albedo * colour * max(0, n . l) * atten
//   with, for point and spot lights, the shared falloff of
//   Tools/BuiltinShaders/LightFalloffShaderPart.h: atten = max(0, 1 - q), q = |p - pos|² / r², a
//   spot light's times its smooth edge between the cone of "morix_WorldToLight" and the global
//   "_SpotInnerAngle". Under "MORIX_HDR_ON" the term is written
//   as it is (alpha 0); otherwise as exp2(-term) with alpha 1, so that the LDR buffer multiplies
//   the lights up. Shadows: SHADOWS_SCREEN reads the screen-space mask at the pixel,
//   SHADOWS_DEPTH compares the spot light's map through "morix_WorldToShadow0", SHADOWS_CUBE the
//   point light's distance cube; "_LightShadowData".x is the light left in shadow.
// - Pass 1 (LDR cameras' final pass) blits -log2 of "_LightBuffer" over the camera target where
//   the stencil holds a deferred object (reference "_StencilNonBackground", read mask 128), so
//   the cleared background stays.
// A G-buffer pass that writes exp2(-emission) (LDR) or the emission (HDR) into target 3 gets
// emission + the sum of the light terms.
//
// Threads: any (pure text and asset building).

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
extern const char kDeferredShadingShaderName[];

ShaderAssetDesc MakeDeferredShadingShaderAsset();
} // namespace morix
