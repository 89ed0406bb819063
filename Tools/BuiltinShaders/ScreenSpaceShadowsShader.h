#pragma once
// The engine's screen-space shadow collection shader, "Hidden/Internal-ScreenSpaceShadows": the
// shader the graphics settings' "m_ScreenSpaceShadows" entry names. It draws one full-screen
// quad into the shadow mask of a directional light with cascades and writes, per pixel, how much
// of the light reaches the scene point behind it.
//
// Inputs: texture coordinate 0 is the pixel's place on the screen (0..1), texture coordinate 1
// the view ray of the corner (camera space, +z forward, ending at the far plane); the camera's
// depth texture ("_CameraDepthTexture", window depth 0..1) and the shadow map
// ("_ShadowMapTexture", cascades in tiles), "_ZBufferParams", "_ProjectionParams",
// "morix_OrthoParams", "morix_CameraToWorld" (camera space with +z forward), the cascade
// built-ins ("morix_WorldToShadow0" to 3 with their tiles folded in, "_LightSplitsNear",
// "_LightSplitsFar", the split spheres and their squared radii), "_LightShadowData" (x: 1 - the
// shadow strength; z, w: the fade's scale and offset), "morix_ShadowFadeCenterAndType" and, for
// the soft variants, "_ShadowOffsets0" to 3 (half-texel offsets of the map).
//
// The point: view position = ray x linear depth (orthographic cameras: the ray's x and y at the
// depth between near and far), or, in the variants that force it, the inverse of
// "morix_CameraInvProjection" applied to the pixel's clip position; then world position through
// "morix_CameraToWorld". The cascade: under "SHADOWS_SPLIT_SPHERES" the first split sphere that
// holds the world point, else the one whose [near, far) split holds the view depth; none: lit.
// The map is compared at that cascade's shadow coordinate (one tap, or four at the half-texel
// offsets averaged in the soft variants), giving attenuation mix(1 - strength, 1, lit). The
// fade: distance = view depth, or the distance to the fade centre when its type (w) is 1;
// fade = clamp(distance x z + w, 0, 1); the mask holds mix(attenuation, 1, fade) in every
// channel.
//
// Sub-shaders, chosen by their "ShadowmapFilter" tag: 0 hard (no tag), 1 "PCF_SOFT", 2
// "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", 3 "HardShadow_FORCE_INV_PROJECTION_IN_PS"; each has one
// pass (depth test always, no depth writes, no culling) with a plain and a
// "SHADOWS_SPLIT_SPHERES" variant, one GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0:
// blob platforms 15, 9 and 5). ES 2 has no compare sampler: the map's first channel holds the
// depth and is compared in the program.
//
// Threads: any (pure text and asset building).

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
constexpr const char kScreenSpaceShadowsShaderName[] = "Hidden/Internal-ScreenSpaceShadows";

enum class ScreenSpaceShadowFilter
{
    kHard,
    kSoft,
    kSoftInverseProjection,
    kHardInverseProjection,
};
constexpr int kScreenSpaceShadowFilterCount = 4;

// The "ShadowmapFilter" tag value of a filter's sub-shader; null for the hard one (sub-shader 0).
const char* GetScreenSpaceShadowFilterTag(ScreenSpaceShadowFilter filter);

// The program text of one variant for an OpenGL device (OpenGLCore, OpenGLES3x, OpenGLES20);
// empty for any other device. The text holds both stages (VERTEX, FRAGMENT).
std::string GetScreenSpaceShadowsProgramText(ScreenSpaceShadowFilter filter, bool splitSpheres, GfxDeviceRenderer renderer);

// The shader as an asset: its parsed form and the packed programs of the three families.
ShaderAssetDesc MakeScreenSpaceShadowsShaderAsset();
} // namespace morix
