#pragma once
// The shaders the sample-game builder writes: the engine's two built-in shaders, which go into
// the built-in resources under the path IDs the built-in resource table gives their names, and
// the game's
// "Legacy Shaders/Diffuse", listed in its shader name map.
//
// Each carries one GLSL program text per OpenGL family (core 3.2, ES 3.0, ES 2.0: blob
// platforms 15, 9 and 5), holding every stage of the program; the sub-programs of the parsed
// form name blob entry 0 and leave the program type to the entry.
// - The error shader draws opaque magenta (1, 0, 1, 1), depth-tested and culling nothing.
// - The clear shader has eight passes: pass n writes colour when bit 0 of n is set, depth when
//   bit 1 is, and replaces the stencil with 0 when bit 2 is, always passing the depth test; the
//   colour written is the vertex colour, which the quad clear sets to the clear colour.
// - The diffuse shader lights "_MainTex" times "_Color" by the main directional light plus the
//   ambient colour.
// - "Sample/LitTextured", the drawn scene's shader, lights "_MainTex" times "_Color" by the main
//   directional light plus the ambient light of the scene's probe (its spherical harmonics
//   constants, "morix_SHAr" to "morix_SHC"). A node lit through a light probe proxy volume
//   ("morix_ProbeVolumeParams".x 1) adds the volume's linear terms at the fragment's world point
//   ("morix_ProbeVolumeSH", the red, green and blue slabs side by side in x, each
//   (x, y, z, constant) dotted with (N, 1)); the constants then hold only what is not the
//   probes' (ES 2 has no 3D textures and skips the volume). Its "FORWARDBASE" pass has a "SHADOWS_DEPTH"
//   variant that samples the light's one shadow map ("_ShadowMapTexture" through
//   "morix_WorldToShadow0", a shadowed point keeping "_LightShadowData".x of the light) and a
//   "SHADOWS_SCREEN" variant that scales the light's share by the screen-space mask
//   ("_ShadowMapTexture" at the fragment's pixel, "_ScreenParams" its size). Its "SHADOWCASTER"
//   pass writes the depth with the light's depth and normal biases, and under "SHADOWS_CUBE"
//   the point's distance to the light over the range ("_LightPositionRange") as its colour, which
//   a point light's float cube map keeps. Its "FORWARDADD" pass ("POINT" or "SPOT") adds one
//   point or spot light to what the base pass drew (blend one, one; no depth writes), alpha 0:
//       texel x "_Color" x "_LightColor0" x max(0, N . L) x atten,  L towards "_WorldSpaceLightPos0".xyz,
//       atten = max(0, 1 - q),  q = |lightCoord.xyz|^2,  lightCoord = "morix_WorldToLight" x p
//   (the offset from the light in its axes, over its range: q is d^2 / r^2), and for a spot light
//   atten times smoothstep(cos(outer / 2), cos(inner / 2), lightCoord.z / sqrt(q)), 0 behind the
//   light: outer its spot angle, the cotangent of whose half is 2 lightCoord.z / lightCoord.w
//   (the w row of the spot's matrix is its z row times 2 over that cotangent), inner the
//   material's "_SpotInnerAngle" (degrees, a full angle), smoothstep(e0, e1, x) = t^2 (3 - 2t)
//   with t = clamp((x - e0) / (e1 - e0), 0, 1); the falloff and the edge are the functions the
//   deferred paths' hidden shaders light with too (Tools/BuiltinShaders/LightFalloffShaderPart.h).
//   Its shadowed variants: "SPOT" with
//   "SHADOWS_DEPTH" (the spot's map, as the base pass's), "POINT" with "SHADOWS_CUBE" (a point
//   keeps "_LightShadowData".x of the light unless its own distance over the range, times
//   "_LightProjectionParams".w, is below the cube map's). Every pass has an "INSTANCING_ON"
//   variant (OpenGL core and ES 3): the world matrices are the instance's, from the
//   "MorixInstancing_PerDraw0" block. Its passes of the deferred paths, after those three:
//   "PREPASSBASE" writes the world normal as n * 0.5 + 0.5 (no specular); "PREPASSFINAL" draws
//   texel x "_Color" x (the probe's ambient + the light buffer "_LightBuffer" at the pixel, read
//   back as -log2 unless "MORIX_HDR_ON"); "DEFERRED" writes the G-buffer: the albedo, no
//   specular, the normal as n * 0.5 + 0.5 and texel x "_Color" x ambient as the light buffer's
//   start (exp2(-it) unless "MORIX_HDR_ON"). The deferred paths' hidden shaders add the lights.
// - "Skybox/Gradient", the scene's sky: one pass drawn on the sky sphere, whose texture
//   coordinates are the view direction d. With h = normalize(d).y the colour is
//       horizon + (top - horizon) * max(h, 0) + (bottom - horizon) * max(-h, 0)
//   of "_SkyTopColor", "_SkyHorizonColor" and "_SkyBottomColor", opaque; no depth writes, both
//   sides drawn.
// - "Sample/CubeSky", the cube sky of the "Cubemap" scene: the same sphere, its view direction
//   d looking up the cube texture "_Tex" (opaque).
//
// Threads: the builder's main thread.

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
constexpr const char kDiffuseShaderName[] = "Legacy Shaders/Diffuse";
constexpr const char kLitTexturedShaderName[] = "Sample/LitTextured";
constexpr const char kSkyboxShaderName[] = "Skybox/Gradient";
constexpr const char kCubeSkyShaderName[] = "Sample/CubeSky";

enum class SampleShader
{
    kError,
    kClear,
    kDiffuse,
    kLitTextured,
    // Its "FORWARDBASE" variant under "SHADOWS_DEPTH", and its "SHADOWCASTER" pass.
    kLitTexturedShadowed,
    kShadowCaster,
    // Its further variants: "FORWARDBASE" under "SHADOWS_SCREEN" and "INSTANCING_ON";
    // "FORWARDADD" under "POINT" or "SPOT", shadowed ("SHADOWS_CUBE", "SHADOWS_DEPTH"),
    // instanced or both; "SHADOWCASTER" under "SHADOWS_CUBE", "INSTANCING_ON" or both.
    kLitTexturedScreenShadowed,
    kLitTexturedInstanced,
    kForwardAddPoint,
    kForwardAddSpot,
    kForwardAddPointShadowed,
    kForwardAddSpotShadowed,
    kForwardAddPointInstanced,
    kForwardAddSpotInstanced,
    kForwardAddPointShadowedInstanced,
    kForwardAddSpotShadowedInstanced,
    kShadowCasterCube,
    kShadowCasterInstanced,
    kShadowCasterCubeInstanced,
    // The deferred paths' passes: "PREPASSBASE", "PREPASSFINAL" and "DEFERRED", the last two
    // also under "MORIX_HDR_ON", each also under "INSTANCING_ON".
    kLitPrepassBase,
    kLitPrepassBaseInstanced,
    kLitPrepassFinal,
    kLitPrepassFinalHDR,
    kLitPrepassFinalInstanced,
    kLitPrepassFinalHDRInstanced,
    kLitDeferred,
    kLitDeferredHDR,
    kLitDeferredInstanced,
    kLitDeferredHDRInstanced,
    // The realtime GI's "META" pass: vertices at their lightmap uv, the albedo (texel x colour)
    // or the emission colour as the GI's controls ask.
    kLitMeta,
    kSkybox,
    kCubeSky,
};

// The program text a shader's blob holds for one OpenGL device (OpenGLCore, OpenGLES3x,
// OpenGLES20); empty for any other device.
std::string GetSampleShaderProgramText(SampleShader shader, GfxDeviceRenderer renderer);

ShaderAssetDesc MakeErrorShaderAsset();
ShaderAssetDesc MakeClearShaderAsset();
ShaderAssetDesc MakeDiffuseShaderAsset();
ShaderAssetDesc MakeLitTexturedShaderAsset();
ShaderAssetDesc MakeSkyboxShaderAsset();
ShaderAssetDesc MakeCubeSkyShaderAsset();
} // namespace morix
