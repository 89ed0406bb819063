#pragma once
// The built-in terrain splat shaders, which games ship as assets: per family (Standard, Diffuse,
// Specular) a first-pass shader and its add-pass shader, and the Specular family's base-map
// shader. A terrain draws its surface in passes of four layers each: the pass reads the layers'
// weights from the four channels of "_Control" (the pass's alphamap, at texture coordinate 0) and
// blends "_Splat0".."_Splat3", each tiled by its own "_ST" over that coordinate:
//     albedo = sum over l of control[l] * texel(_Splat l)
// The first pass draws opaque in "Geometry-100"; the add passes add their share on top (blend one,
// one; depth tested equal or less, no depth writes), so the passes together light the weighted
// sum of all layers. Lighting ("ForwardBase"): the main directional light ("_WorldSpaceLightPos0",
// "_LightColor0") with Lambert's cosine, plus the flat ambient (twice "glstate_lightmodel_ambient",
// the sky colour), both times the albedo:
//     colour = albedo * (ambient + light * max(0, N . L))
// - Diffuse: exactly that.
// - Specular: adds light * "_SpecColor" * max(0, N . H)^("_Shininess" * 128) * gloss, gloss the
//   weighted alpha of the layer texels (H halfway to "_WorldSpaceCameraPos").
// - Standard: metallic m and smoothness s the weighted "_Metallic"l and "_Smoothness"l (the
//   smoothness times the texel's alpha); the diffuse share is albedo (1 - m), the specular share
//   mix(0.04, albedo, m) * light * max(0, N . L) * max(0, N . H)^(2^(10 s + 1)) * (2^(10 s + 1) + 2) / 8.
// The specular shares are scaled by the pass's total weight so that the add passes sum up.
// Under "_TERRAIN_NORMAL_MAP" the normal is the weighted sum of "_Normal0".."_Normal3" texels
// (xyz * 2 - 1), normalised, in the frame of the object's x axis
// (tangent, along u), the surface normal and their cross product T x N (along v). A layer without
// a normal map is bound no texture, which samples black: a texel whose z is below 0.25 (no
// outward normal has one) counts as the flat normal (0, 0, 1). That variant
// samples nine textures, one more than ES 2 promises; Mesa gives sixteen.
// Each first-pass shader names its "AddPassShader" and "BaseMapShader" dependencies; the
// Standard and Diffuse families draw far terrain with "Diffuse", the Specular family with
// "Hidden/TerrainEngine/Splatmap/Specular-Base": the pre-blended "_MainTex" (its alpha the gloss)
// lit as the Specular family lights one layer. One GLSL text per OpenGL family (core 3.2, ES 3.0,
// ES 2.0).
//
// Threads: any (pure text and asset building).

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
enum class TerrainShaderFamily : int32_t
{
    kStandard,
    kDiffuse,
    kSpecular,
};

inline constexpr const char* kTerrainSpecularBaseShaderName = "Hidden/TerrainEngine/Splatmap/Specular-Base";

// The names of the family's shaders.
const char* GetTerrainFirstPassShaderName(TerrainShaderFamily family);
const char* GetTerrainAddPassShaderName(TerrainShaderFamily family);
const char* GetTerrainBaseMapShaderName(TerrainShaderFamily family);

// The program text a splat pass's blob holds for one OpenGL device (OpenGLCore, OpenGLES3x,
// OpenGLES20), without or with the normal maps; empty for any other device. First and add
// passes share it.
std::string GetTerrainSplatProgramText(TerrainShaderFamily family, bool normalMaps, GfxDeviceRenderer renderer);
std::string GetTerrainSpecularBaseProgramText(GfxDeviceRenderer renderer);

ShaderAssetDesc MakeTerrainFirstPassShaderAsset(TerrainShaderFamily family);
ShaderAssetDesc MakeTerrainAddPassShaderAsset(TerrainShaderFamily family);
ShaderAssetDesc MakeTerrainSpecularBaseShaderAsset();
} // namespace morix
