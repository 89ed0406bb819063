#pragma once
// The three built-in shaders of the cube passes reflection probes run ("Hidden/CubeBlend",
// "Hidden/CubeCopy", "Hidden/CubeBlur", in the order of the cube filter material kinds), found
// by name when the passes make their materials.
//
// Each has one sub-shader with one pass (depth test always, no depth write, no culling) drawing
// the face quad: position through "morix_ObjectToWorld" and "morix_MatrixVP", the quad corner's
// cube direction as the three-component texture coordinate 0. All three sample their cubes at
// mip "_Level":
// - the blend writes mix("_TexA", "_TexB", "_value");
// - the copy writes "_MainTex";
// - the blur writes a Gaussian average of "_MainTex" over a grid of taps across the face
//   (spilling over onto the neighbouring faces at the edges): tap (a, b), a and b half-integers
//   up to 2.5 in size with |a| and |b| at most "_Radius", lies at the direction scaled to the
//   face's plane plus (a U + b V) "_Texel" "_Scale", U and V the face's two axes, and weighs
//   exp(-(a^2 + b^2) / (2 sigma^2)) with sigma = "_Radius" / 2. With "_Texel" 1 / s for a level
//   of s texels drawn from the level of 2s above it, the taps sit on that level's texel centres.
// One GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0); ES 2 samples a mip through
// GL_EXT_shader_texture_lod where the driver has it, else level 0.
//
// Threads: any (pure text and asset building).

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
constexpr int kBuiltinCubeFilterShaderCount = kCubeFilterMaterialCount;

// The program text of the kind for an OpenGL device; empty for any other device or kind.
std::string GetBuiltinCubeFilterProgramText(CubeFilterMaterialKind kind, GfxDeviceRenderer renderer);

// The kind as an asset: its parsed form and the packed programs of the three families.
ShaderAssetDesc MakeBuiltinCubeFilterShaderAsset(CubeFilterMaterialKind kind);
} // namespace morix
